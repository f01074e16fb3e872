// ui_state_test.cpp - "ui_state.ini" lines of each kind, bucket-order saving, bad lines, failed saves, and a
// "CVAR:" value of 0 holding a variable off its sync tracks. Files live in each test's temp directory.
#include "app/ui_state.h"

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/data.h"
#include "core/hashtable.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"
#include "tweak/cvar.h"
#include "tweak/sync.h"

namespace {

class UiStateTest : public ::testing::Test {
protected:
    TempDir dir;
    LogCapture log;

    void SetUp() override { dataSetBasePath((dir.path + "/").c_str()); }
    void TearDown() override
    {
        dir.write("ui_state.ini", "");
        ui_state_read();  // leave empty tables and filter behind
        dataSetBasePath("");
    }
    void load(const std::string& text)
    {
        dir.write("ui_state.ini", text);
        ui_state_read();
    }
};

TEST_F(UiStateTest, LinesOfEachKind)
{
    load("CVAR:fx_idx 0\n"
         "CVAR:fx_gtime 3\n"
         "CVAR:fx_gtime 4\n"  // a later line replaces the value
         "CVAR:novalue\n"
         "CVAR:word abc\n"
         "CVAR:huge 99999999999\n"
         "GROUP:fx 1\n"
         "GROUP:post -2\n"
         "UI:other x\n"
         "UI:filter foo\n"
         "\n"
         "hello there\n"
         "\x01\xff\x7f garbage\n");
    struct Case {
        const char* name;
        int has, value;
    } cvars[] = {{"fx_idx", 1, 0}, {"fx_gtime", 1, 4}, {"novalue", 0, 0},
                 {"word", 0, 0},   {"huge", 0, 0},     {"missing", 0, 0}};
    for (const Case& c : cvars) {
        EXPECT_EQ(ui_state_has_cvar(c.name), c.has) << c.name;
        EXPECT_EQ(ui_state_get_cvar(c.name), c.value) << c.name;
    }
    EXPECT_EQ(ui_state_get_group("fx"), 1);
    EXPECT_EQ(ui_state_get_group("post"), -2);
    EXPECT_STREQ(ui_state_filter(), "foo");
    for (int line : {4, 5, 6, 12, 13})
        EXPECT_TRUE(log.contains("ui_state.ini line " + std::to_string(line) + " is not understood, skipped"))
            << line << log.text;
    EXPECT_FALSE(log.contains("line 9 "));   // another UI key is simply ignored
    EXPECT_FALSE(log.contains("line 11 "));  // blank
}

TEST_F(UiStateTest, MissingFileGivesEmptyTablesSilently)
{
    load("CVAR:a 1\n");
    dir.write("ui_state.ini", "");
    std::remove(dir.file("ui_state.ini").c_str());
    log.text.clear();
    ui_state_read();
    EXPECT_TRUE(ui_state_loaded());
    EXPECT_EQ(ui_state_has_cvar("a"), 0);
    EXPECT_EQ(log.text, "");
}

// A file there that cannot be read (a looping link stands for any unreadable file, also as root) is said so,
// and the exit leaves it as it is instead of writing empty tables over it.
TEST_F(UiStateTest, UnreadableFileIsLoggedAndNotRewritten)
{
    std::filesystem::create_symlink("ui_state.ini", dir.file("ui_state.ini"));
    log.text.clear();
    ui_state_read();
    EXPECT_TRUE(ui_state_loaded());
    EXPECT_TRUE(log.contains("LoadFile: ui_state.ini cannot be read")) << log.text;
    EXPECT_TRUE(log.contains("ui_state.ini was not read; the file is kept as it is")) << log.text;
    log.text.clear();
    ui_state_save();
    EXPECT_TRUE(log.contains("ui_state.ini is not rewritten")) << log.text;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("ui_state.ini")));
    EXPECT_FALSE(dir.exists("ui_state.ini.tmp"));
    std::filesystem::remove(dir.file("ui_state.ini"));
    dataClearKeptFiles();
}

TEST_F(UiStateTest, SaveWritesBucketOrderThenGroupsThenFilter)
{
    std::vector<std::string> names = {"alpha", "beta", "delta", "edgedetect_factor", "fx_idx", "gamma", "zeta"};
    // Two names that share a bucket, so the order within a bucket is tested too.
    for (int i = 0;; i++) {
        std::string k = "k" + std::to_string(i);
        if (hashtableBucket(k.c_str()) == hashtableBucket("fx_idx")) {
            names.push_back(k);
            break;
        }
    }
    std::string text;
    for (const std::string& n : names) text += "CVAR:" + n + " 1\n";
    load(text + "GROUP:fx 2\n");
    ui_state_save();
    // Bucket 0 to 8191; within a bucket in reading order.
    std::vector<std::pair<uint32_t, int>> order;
    for (int i = 0; i < (int)names.size(); i++) order.push_back({hashtableBucket(names[i].c_str()), i});
    std::sort(order.begin(), order.end());
    std::string expected;
    for (auto& o : order) expected += "CVAR:" + names[o.second] + " 1\n";
    expected += "GROUP:fx 2\nUI:filter \n";
    EXPECT_EQ(dir.read("ui_state.ini"), expected);
    EXPECT_FALSE(dir.exists("ui_state.ini.tmp"));

    // Read and saved unchanged, the saved file comes back byte for byte.
    ui_state_read();
    EXPECT_STREQ(ui_state_filter(), "");
    ui_state_save();
    EXPECT_EQ(dir.read("ui_state.ini"), expected);
}

TEST_F(UiStateTest, FilterIsSavedBack)
{
    load("UI:filter word\n");
    ui_state_save();
    EXPECT_EQ(dir.read("ui_state.ini"), "UI:filter word\n");
}

TEST_F(UiStateTest, OverlongLineIsSkippedWithItsTail)
{
    // 255 characters fill the buffer exactly; with its break (LF or CR LF), or at the end of the file, the line is
    // whole, as in the vars files.
    std::string name(255 - 7, 'n');
    for (const char* end : {"\nCVAR:ok 1\n", "\r\nCVAR:ok 1\n", ""}) {
        log.text.clear();
        load("CVAR:" + name + " 7" + end);
        EXPECT_EQ(ui_state_get_cvar(name.c_str()), 7) << log.text;
        EXPECT_EQ(ui_state_has_cvar("ok"), end[0] ? 1 : 0);
        EXPECT_EQ(log.text, "");
    }

    load("CVAR:" + std::string(260, 'x') + " CVAR:tail 1\nCVAR:ok 1\n");
    EXPECT_TRUE(log.contains("ui_state.ini line 1 is longer than 255 characters, skipped"));
    EXPECT_EQ(ui_state_has_cvar("tail"), 0);
    EXPECT_EQ(ui_state_has_cvar("ok"), 1);
}

TEST_F(UiStateTest, FailedSaveKeepsThePreviousFile)
{
    const std::string old = "CVAR:fx_idx 0\nUI:filter a\n";
    load(old);
    dir.write("ui_state.ini.tmp/blocker", "x");
    log.text.clear();
    ui_state_save();
    EXPECT_TRUE(log.contains("Failed to open"));
    EXPECT_EQ(dir.read("ui_state.ini"), old);
}

TEST_F(UiStateTest, CvarZeroHoldsVariableOffItsTracks)
{
    // Tracks for both variables: one value at every row.
    std::string track = std::string("\x01\x00\x00\x00", 4) + std::string("\x00\x00\x00\x00", 4);
    float v = 42.0f;
    track.append((const char*)&v, 4);
    track.push_back('\0');
    dir.write("sync_fx-3Aidx.track", track);
    dir.write("sync_fx-3Agtime.track", track);
    dir.write("sync_fx-3Acam_idx.track", track);
    load("CVAR:fx_idx 0\nCVAR:fx_gtime 5\n");

    CvarRegistryReset();
    ASSERT_NE(syncCreateDevice("sync"), nullptr);
    Cvar vars[3];
    memset(vars, 0, sizeof(vars));
    CvarRegisterFloat(&vars[0], "fx_idx", 3.0f, 0, 31);
    CvarRegisterFloat(&vars[1], "fx_gtime", 3.0f, 0, 1);
    CvarRegisterFloat(&vars[2], "fx_cam_idx", 3.0f, 0, 1);
    for (Cvar& c : vars) CvarBindToSync(&c);
    EXPECT_EQ(vars[0].syncEnabled, 0);  // "CVAR:fx_idx 0"
    EXPECT_EQ(vars[1].syncEnabled, 1);  // non-zero
    EXPECT_EQ(vars[2].syncEnabled, 1);  // no entry
    CvarSet("fx_idx", "5");
    CvarUpdateFromSync(10.0);
    EXPECT_FLOAT_EQ(vars[0].value, 5.0f);
    EXPECT_FLOAT_EQ(vars[1].value, 42.0f);
    EXPECT_FLOAT_EQ(vars[2].value, 42.0f);
    CvarRegistryReset();
    syncDestroyDevice(g_syncDevice);
}

}  // namespace
