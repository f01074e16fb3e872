// sync_test.cpp - track names, track lookup (archive, base path, "tracks/"), key evaluation, damaged track
// files, and variables bound to tracks. Track files are built by the test in its own temp directory.
#include "tweak/sync.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <deque>
#include <string>
#include <vector>

#include "core/data.h"
#include "core/ptrarray.h"
#include "tests/support/archive_writer.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"
#include "tweak/cvar.h"

namespace {

// The tests check the sync layer from the bottom up: first the clock, name escaping and key
// evaluation on tracks held in memory, then loading from disk and binding to variables. The byte
// helpers build track files that the fixture puts under a temp base path. From there a bound
// variable gets its track names, each name is loaded or found in the device, and
// CvarUpdateFromSync writes the track's value into the variable. The device keeps a track once it
// has been asked for, so a test that needs a fresh read uses a new name or a new device. The
// variable registry, archive list, base path and device are global and have to be put back after
// each test.
std::string le32(int32_t v)
{
    // Going through unsigned gives negative values defined bytes: -1 becomes four 0xFF bytes,
    // which the negative-count case relies on.
    uint32_t u = (uint32_t)v;
    return std::string{(char)(u & 255), (char)(u >> 8 & 255), (char)(u >> 16 & 255), (char)(u >> 24)};
}

// One key takes 9 bytes: a 4-byte row, the 4 raw bits of the float, and one signed byte for the
// interpolation. The sizes matter to the damaged-file cases, which cut a key after 5 of its 9
// bytes.
std::string keyBytes(const SyncKey& k)
{
    uint32_t bits;
    memcpy(&bits, &k.value, 4);
    return le32(k.row) + le32((int32_t)bits) + std::string(1, (char)(int8_t)k.interpolation);
}

// A track file; count < 0 keeps the real key count.
std::string trackBytes(const std::vector<SyncKey>& keys, int64_t count = -1)
{
    std::string out = le32(count < 0 ? (int32_t)keys.size() : (int32_t)count);
    for (const SyncKey& k : keys) out += keyBytes(k);
    return out;
}

// The track borrows the vector's storage, so the vector must outlive it and must not grow while
// the track is in use. An empty vector gives a null key pointer with count 0.
SyncTrack track(std::vector<SyncKey>& keys)
{
    SyncTrack t;
    t.name = (char*)"t";
    t.keys = keys.empty() ? nullptr : keys.data();
    t.keyCount = (int)keys.size();
    return t;
}

TEST(SyncRowClock, SecondsToRows)
{
    // The clock runs at 52 rows per 3 seconds with a constant 0.001 row added, so 3 s gives
    // 52.001. The small offset keeps a time that falls on a row from rounding down to the row
    // before.
    EXPECT_DOUBLE_EQ(syncRowFromSeconds(0.0), 0.001);
    EXPECT_NEAR(syncRowFromSeconds(3.0), 52.001, 1e-9);
    EXPECT_NEAR(syncRowFromSeconds(177.23077), 3072.0, 0.01);  // the end of the bundled track
}

TEST(SyncNames, Escape)
{
    // Letters, digits, '.' and '_' pass unchanged; other bytes become '-' and two upper-case hex
    // digits. The '-' is escaped as well, otherwise a literal "-3A" and an escaped ':' would share
    // one file name. Escaping goes byte by byte, so a two-byte UTF-8 character yields two escapes.
    struct Case {
        const char* name;
        const char* escaped;
    } cases[] = {{"fx:idx", "fx-3Aidx"}, {"a b", "a-20b"}, {"x/y", "x-2Fy"}, {"\xC3\xA9", "-C3-A9"},
                 {"._Az09", "._Az09"},   {"", ""},         {"-", "-2D"},     {"fx:cam_idx", "fx-3Acam_idx"}};
    for (const Case& c : cases) EXPECT_STREQ(syncEscapeName(c.name), c.escaped) << c.name;
    EXPECT_STREQ(syncTrackFilePath("sync", "fx:idx"), "sync_fx-3Aidx.track");
    // Bounded: 259 characters at most.
    std::string many(400, ':');
    // Each ':' takes 3 characters, and an 87th escape would need 261, so the result stops at 258
    // instead of ending in half an escape.
    EXPECT_EQ(strlen(syncEscapeName(many.c_str())), 258u);  // 86 whole escapes
    // Prefix, escaped name and extension would come to 5 + 258 + 6 = 269 characters, so the path
    // is cut at its limit of 259.
    EXPECT_EQ(strlen(syncTrackFilePath("sync", many.c_str())), 259u);
}

TEST(SyncValue, KeyEvaluation)
{
    // The left key of a span chooses the curve, so only the first key takes the mode under test.
    // The last key's mode has no span to act on.
    auto keysWith = [](int interp) { return std::vector<SyncKey>{{0, 10.0f, interp}, {10, 20.0f, SYNC_INTERP_STEP}}; };
    // With t as the fraction of the span, smoothstep is t*t*(3-2t): row 2.5 gives t = 0.25, weight
    // 0.15625 and value 11.5625. Quadratic is t*t, so row 5 gives 12.5. Rows outside the keys hold
    // the nearest end value. An unknown mode gives 0 inside its span, yet row 10 still gives 20
    // because the last key is returned without looking at a mode.
    struct Case {
        int interp;
        double row;
        double expected;
    } cases[] = {
        {SYNC_INTERP_LINEAR, 5.0, 15.0},
        {SYNC_INTERP_LINEAR, 10.0, 20.0},
        {SYNC_INTERP_LINEAR, 12.5, 20.0},
        {SYNC_INTERP_LINEAR, -3.0, 10.0},
        {SYNC_INTERP_LINEAR, 0.0, 10.0},
        {SYNC_INTERP_STEP, 0.0, 10.0},
        {SYNC_INTERP_STEP, 9.99, 10.0},
        {SYNC_INTERP_STEP, -1.0, 10.0},
        {SYNC_INTERP_STEP, 11.0, 20.0},
        {SYNC_INTERP_SMOOTHSTEP, 2.5, 11.5625},
        {SYNC_INTERP_SMOOTHSTEP, 5.0, 15.0},
        {SYNC_INTERP_SMOOTHSTEP, 0.0, 10.0},
        {SYNC_INTERP_SMOOTHSTEP, 20.0, 20.0},
        {SYNC_INTERP_QUADRATIC, 5.0, 12.5},
        {SYNC_INTERP_QUADRATIC, 0.0, 10.0},
        {SYNC_INTERP_QUADRATIC, -5.0, 10.0},
        {SYNC_INTERP_QUADRATIC, 10.0, 20.0},
        {9, 5.0, 0.0},
        {9, 0.0, 0.0},
        {9, 10.0, 20.0},
        {-1, 3.0, 0.0},
    };
    for (const Case& c : cases) {
        std::vector<SyncKey> keys = keysWith(c.interp);
        SyncTrack t = track(keys);
        EXPECT_NEAR(syncTrackValue(&t, c.row), c.expected, 1e-9) << "interp " << c.interp << " row " << c.row;
    }
}

TEST(SyncValue, EdgesOfTheSearch)
{
    std::vector<SyncKey> none;
    SyncTrack empty = track(none);
    EXPECT_EQ(syncTrackValue(&empty, 3.0), 0.0);
    EXPECT_EQ(syncTrackValue(nullptr, 3.0), 0.0);

    std::vector<SyncKey> one = {{5, 7.0f, SYNC_INTERP_LINEAR}};
    SyncTrack single = track(one);
    // A lone key has no span to interpolate over, so its value holds before, on and after its row.
    for (double row : {-10.0, 5.0, 100.0}) EXPECT_EQ(syncTrackValue(&single, row), 7.0);

    // The search uses the floor of the row; the fraction enters t only.
    std::vector<SyncKey> near = {{4, 1.0f, SYNC_INTERP_LINEAR}, {5, 2.0f, SYNC_INTERP_LINEAR}};
    SyncTrack n = track(near);
    EXPECT_NEAR(syncTrackValue(&n, 4.9999), 1.9999, 1e-9);

    std::vector<SyncKey> many;
    // Nine keys at rows 0 to 80 have value = row / 10, so a search that picks a neighbouring span
    // shows up at once, both on the keys and halfway between them.
    for (int i = 0; i < 9; i++) many.push_back({i * 10, (float)i, SYNC_INTERP_LINEAR});
    SyncTrack m = track(many);
    for (int i = 0; i < 8; i++) {
        EXPECT_NEAR(syncTrackValue(&m, i * 10.0), i, 1e-9);
        EXPECT_NEAR(syncTrackValue(&m, i * 10.0 + 5.0), i + 0.5, 1e-9);
    }

    // Rows beyond the int range, NaN and keys sharing a row (made in memory) stay finite.
    for (double row : {1e300, -1e300, (double)NAN, (double)INFINITY, -(double)INFINITY})
        EXPECT_TRUE(isfinite(syncTrackValue(&m, row)));
    // Keys on one row make a span of zero length, where dividing by the row difference would give
    // infinity or NaN. The loader removes such duplicates, so only a track built in memory can
    // reach this case.
    std::vector<SyncKey> same = {{0, 0.0f, 1}, {3, 1.0f, 1}, {3, 2.0f, 1}, {3, 5.0f, 1}};
    SyncTrack s = track(same);
    for (double row : {3.0, 3.5, 2.9}) EXPECT_TRUE(isfinite(syncTrackValue(&s, row))) << row;
    // The two values differ by 6e38, more than a float can hold, so the difference has to be taken
    // in double. The tolerance of 1e30 is tiny beside the 3e38 endpoints.
    std::vector<SyncKey> wide = {{0, -3e38f, 1}, {10, 3e38f, 1}};
    SyncTrack w = track(wide);
    EXPECT_NEAR(syncTrackValue(&w, 5.0), 0.0, 1e30);
    EXPECT_TRUE(isfinite(syncTrackValue(&w, 9.9)));
}

class SyncFileTest : public ::testing::Test {
protected:
    TempDir dir;
    LogCapture log;
    // The registry keeps pointers to these records. A deque leaves existing elements in place when
    // it grows at the end, whereas a vector could move them and leave the registry with dangling
    // pointers.
    std::deque<Cvar> records;

    void SetUp() override
    {
        dataSetBasePath((dir.path + "/").c_str());
        CvarRegistryReset();
        syncSetUiState(nullptr);
        ASSERT_NE(syncCreateDevice("sync"), nullptr);
        // Messages from the setup itself are discarded, so each test sees only what it caused.
        log.text.clear();
    }
    void TearDown() override
    {
        while (dataArchives()->count) dataArchiveClose((DataArchive*)dataArchives()->items[0]);
        syncDestroyDevice(g_syncDevice);
        // The registry is emptied here while the records still exist; the fixture's members are
        // destroyed only after TearDown.
        CvarRegistryReset();
        dataSetBasePath("");
    }
    Cvar* addFloat(const char* name, float def = 0.0f)
    {
        records.emplace_back();
        memset(&records.back(), 0, sizeof(Cvar));
        CvarRegisterFloat(&records.back(), name, def, 0.0f, 1.0f);
        return &records.back();
    }
    // Fills the record by hand for types that addFloat does not cover. The text starts as an empty
    // string, not null.
    Cvar* add(const char* name, int type)
    {
        records.emplace_back();
        Cvar* c = &records.back();
        memset(c, 0, sizeof(Cvar));
        c->name = (char*)name;
        c->type = type;
        c->valueText = (char*)"";
        CvarRegister(c);
        return c;
    }
    static int misses(const std::string& text, const std::string& name)
    {
        // The name must follow the prefix directly and end at the log's closing quote. A miss for
        // "tracks/x" is therefore not counted as a miss for "x", and the two lookup steps can be
        // told apart.
        std::string needle = "LoadFile: Failed to find a file: " + name + "\"";
        int count = 0;
        for (size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) count++;
        return count;
    }
};

// Linear from 10 to 20 over ten rows, so row 5 reads 15.
const std::vector<SyncKey> kRamp = {{0, 10.0f, SYNC_INTERP_LINEAR}, {10, 20.0f, SYNC_INTERP_STEP}};

TEST_F(SyncFileTest, LookupOrderArchiveBaseThenTracks)
{
    const std::string file = "sync_fx-3Aidx.track";
    struct Case {
        bool archive, base, tracks;
        float expected;  // first key's value tells which copy was read
        int missesRoot, missesTracks;
    } cases[] = {
        {false, false, true, 3.0f, 1, 0},
        {false, true, true, 2.0f, 0, 0},
        {true, true, true, 1.0f, 0, 0},
        {false, false, false, 0.0f, 1, 1},
    };
    for (const Case& c : cases) {
        // A new device forgets the track of the previous case; otherwise "fx:idx" would come from
        // memory and the disk would not be searched again.
        syncDestroyDevice(g_syncDevice);
        syncCreateDevice("sync");
        while (dataArchives()->count) dataArchiveClose((DataArchive*)dataArchives()->items[0]);
        TempDir caseDir;
        dataSetBasePath((caseDir.path + "/").c_str());
        if (c.archive) {
            std::string path = caseDir.file("demo.dat");
            ASSERT_TRUE(archiveWrite(path, {{file, trackBytes({{0, 1.0f, 0}})}}));
            ASSERT_NE(dataArchiveMount(path.c_str()), nullptr);
        }
        if (c.base) caseDir.write(file, trackBytes({{0, 2.0f, 0}}));
        if (c.tracks) caseDir.write("tracks/" + file, trackBytes({{0, 3.0f, 0}}));
        log.text.clear();
        // The default 7 matches none of the expected values, so a variable that was never updated
        // cannot pass, not even in the case without files, which expects 0.
        Cvar* idx = addFloat(":fx_idx", 7.0f);
        CvarBindToSync(idx);
        // The leading ':' is dropped and the '_' becomes ':', which the file name then carries as
        // "-3A".
        EXPECT_STREQ(idx->trackNames[0], "fx:idx");
        ASSERT_NE(idx->tracks[0], nullptr);
        EXPECT_EQ(idx->syncEnabled, 1);
        CvarUpdateFromSync(0.5);
        EXPECT_EQ(idx->value, c.expected);
        EXPECT_EQ(misses(log.text, file), c.missesRoot) << log.text;
        EXPECT_EQ(misses(log.text, "tracks/" + file), c.missesTracks) << log.text;
        // The registry lets go of the records before they are destroyed; the reverse order would
        // leave it pointing at freed memory.
        CvarRegistryReset();
        records.clear();
        while (dataArchives()->count) dataArchiveClose((DataArchive*)dataArchives()->items[0]);
        // The case's directory disappears at the end of this pass, so the base path returns to the
        // fixture's directory.
        dataSetBasePath((dir.path + "/").c_str());
    }
}

TEST_F(SyncFileTest, TrackLoadedOnceAndShared)
{
    dir.write("sync_a-3Ab.track", trackBytes(kRamp));
    SyncTrack* t = syncFindOrLoadTrack("a:b");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->keyCount, 2);
    EXPECT_EQ(syncFindOrLoadTrack("a:b"), t);
    SyncTrack* missing = syncFindOrLoadTrack("nope");
    // A missing file still yields a track, with no keys. Keeping it in the device is what spares
    // later calls the disk search and the repeated log message.
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->keyCount, 0);
    log.text.clear();
    EXPECT_EQ(syncFindOrLoadTrack("nope"), missing);  // no second lookup on disk
    EXPECT_EQ(log.text, "");
    EXPECT_EQ(g_syncDevice->count, 2u);
}

TEST_F(SyncFileTest, DamagedFilesGiveCompleteKeysOnly)
{
    // Two complete keys, reused behind counts that disagree with them: a count of -1 reads none, a
    // count of 1 reads the first and ignores the rest.
    const std::string two = keyBytes({0, 1.0f, 1}) + keyBytes({10, 2.0f, 1});
    struct Case {
        const char* what;
        std::string bytes;
        int keys;
        const char* message;
    } cases[] = {
        {"empty", "", 0, "is empty or shorter than its key count"},
        {"short count", "\x02\x00", 0, "is empty or shorter than its key count"},
        {"zero count", le32(0), 0, nullptr},
        {"negative count", le32(-1) + two, 0, "negative key count -1"},
        {"huge count", le32(0x7FFFFFFF) + keyBytes({0, 1.0f, 1}), 1, "truncated: 1 of 2147483647 keys read"},
        {"truncated key", le32(2) + keyBytes({0, 1.0f, 1}) + keyBytes({10, 2.0f, 1}).substr(0, 5), 1,
         "truncated: 1 of 2 keys read"},
        {"extra bytes", le32(1) + two, 1, nullptr},
        {"out of order", trackBytes({{10, 2.0f, 1}, {0, 1.0f, 1}, {5, 3.0f, 1}}), 3, "rows out of order"},
        {"same row", trackBytes({{0, 1.0f, 1}, {3, 2.0f, 1}, {3, 5.0f, 1}, {6, 0.0f, 1}}), 3, "rows out of order"},
        {"nan value", trackBytes({{0, NAN, 1}, {3, INFINITY, 1}, {6, 1.0f, 1}}), 1, "not a number dropped"},
    };
    int i = 0;
    for (const Case& c : cases) {
        // Names follow the position in the table: "t7" is the out-of-order case and "t8" the
        // shared-row case, both looked up again below. A case inserted before them shifts those
        // names.
        std::string name = "t" + std::to_string(i++);
        dir.write(std::string("sync_") + name + ".track", c.bytes);
        log.text.clear();
        SyncTrack* t = syncFindOrLoadTrack(name.c_str());
        ASSERT_NE(t, nullptr) << c.what;
        EXPECT_EQ(t->keyCount, c.keys) << c.what;
        if (c.message) {
            EXPECT_TRUE(log.contains(c.message)) << c.what << log.text;
        }
        // Strictly rising rows are what the key search depends on, so this must hold after any
        // repair the loader makes.
        for (int k = 1; k < t->keyCount; k++) EXPECT_GT(t->keys[k].row, t->keys[k - 1].row) << c.what;
        // Quarter rows from -2 to 13.75 cover the time before the first key, every span and the
        // time past the last key, as no case has a key beyond row 10.
        for (double row = -2.0; row < 14.0; row += 0.25)
            EXPECT_TRUE(isfinite(syncTrackValue(t, row))) << c.what << " row " << row;
    }
    // Sorted, and the later key of a shared row wins.
    SyncTrack* sorted = syncFindOrLoadTrack("t7");
    EXPECT_EQ(sorted->keys[0].row, 0);
    EXPECT_EQ(sorted->keys[2].row, 10);
    SyncTrack* same = syncFindOrLoadTrack("t8");
    EXPECT_EQ(same->keys[1].value, 5.0f);
}

TEST_F(SyncFileTest, ColourAndVectorBindOneTrackPerComponent)
{
    // Colour tracks hold values on a 0 to 255 scale and the update divides by 255: 127.5 becomes
    // 0.5 and 51 becomes 0.2.
    dir.write("sync_a-3Ab_r.track", trackBytes({{0, 255.0f, 0}}));
    dir.write("sync_a-3Ab_g.track", trackBytes({{0, 127.5f, 0}}));
    dir.write("sync_a-3Ab_b.track", trackBytes({{0, 0.0f, 0}}));
    dir.write("sync_a-3Ab_a.track", trackBytes({{0, 51.0f, 0}}));
    // Vectors are divided by 255 too and are not clamped, so 510 gives 2. Only the y file exists,
    // which leaves x to show the missing-file result.
    dir.write("sync_v-3Aw_y.track", trackBytes({{0, 510.0f, 0}}));
    Cvar* colour = add("a_b", CVAR_COLOR);
    Cvar* vec = add("v_w", CVAR_VEC3);
    Cvar* plain = add("zoom", CVAR_FLOAT);
    CvarBindToSync(colour);
    CvarBindToSync(vec);
    CvarBindToSync(plain);
    const char* colourNames[4] = {"a:b_r", "a:b_g", "a:b_b", "a:b_a"};
    for (int i = 0; i < 4; i++) EXPECT_STREQ(colour->trackNames[i], colourNames[i]);
    EXPECT_STREQ(vec->trackNames[2], "v:w_z");
    EXPECT_EQ(vec->tracks[3], nullptr);
    EXPECT_STREQ(plain->trackNames[0], "zoom");  // no '_' to replace
    CvarUpdateFromSync(3.0);
    EXPECT_FLOAT_EQ(colour->components[0], 1.0f);
    EXPECT_FLOAT_EQ(colour->components[1], 0.5f);
    EXPECT_FLOAT_EQ(colour->components[2], 0.0f);
    EXPECT_FLOAT_EQ(colour->components[3], 0.2f);
    EXPECT_FLOAT_EQ(vec->components[0], 0.0f);  // missing file: held at 0
    EXPECT_FLOAT_EQ(vec->components[1], 2.0f);
}

// The callback takes no arguments, so the count has to live outside the test.
int g_calls;
void onChange() { g_calls++; }

TEST_F(SyncFileTest, UpdateSetsOnlyTheValue)
{
    dir.write("sync_fx-3Aidx.track", trackBytes(kRamp));
    Cvar* idx = addFloat("fx_idx", 1.0f);
    Cvar* held = addFloat("fx_gtime", 1.0f);
    Cvar* unbound = addFloat("fx_other", 1.0f);
    CvarBindToSync(idx);
    CvarBindToSync(held);
    idx->onChange = onChange;
    char* source = (char*)"default.vars";
    idx->source = &source;
    CvarSet("fx_gtime", "7");
    g_calls = 0;
    CvarUpdateFromSync(5.0);
    EXPECT_FLOAT_EQ(idx->value, 15.0f);
    // The text still shows the registered default although the value is now 15: a sync update
    // leaves text, source and callback alone.
    EXPECT_STREQ(idx->valueText, "1.00000");
    EXPECT_EQ(idx->source, &source);
    EXPECT_EQ(g_calls, 0);
    // A bound variable without a track file is held at 0 whatever was set.
    EXPECT_FLOAT_EQ(held->value, 0.0f);
    EXPECT_FLOAT_EQ(unbound->value, 1.0f);
    // Row 0 of the ramp would give 10, so a value that stays at 15 shows that the disabled
    // variable was skipped.
    idx->syncEnabled = 0;
    CvarUpdateFromSync(0.0);
    EXPECT_FLOAT_EQ(idx->value, 15.0f);
}

TEST_F(SyncFileTest, LongNamesAreBounded)
{
    std::string name(300, 'n');
    name[10] = '_';
    Cvar* c = add(name.c_str(), CVAR_COLOR);
    CvarBindToSync(c);
    // The size includes the terminating zero, hence strictly less. The component suffix has to fit
    // within the same limit.
    for (int i = 0; i < 4; i++) EXPECT_LT(strlen(c->trackNames[i]), (size_t)CVAR_TRACK_NAME_SIZE);
    EXPECT_TRUE(log.contains("cut to"));
}

// Uses no fixture, because the fixture's SetUp would create the device that must be absent here.
TEST(SyncNoDevice, BindingIsRefused)
{
    LogCapture log;
    syncDestroyDevice(g_syncDevice);
    Cvar c;
    memset(&c, 0, sizeof(c));
    c.name = (char*)"fx_idx";
    CvarBindToSync(&c);
    EXPECT_EQ(c.syncEnabled, 0);
    EXPECT_TRUE(log.contains("No sync device"));
}

}  // namespace
