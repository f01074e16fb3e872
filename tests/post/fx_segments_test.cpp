// fx_segments_test.cpp - layer-type table, segment slots, and the "demo.segments" reader and writer.
// Each test writes its files into its own temp directory, which becomes the asset base path (no archive).
#include "post/fx_segments.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <typeinfo>

#include "core/data.h"
#include "core/random.h"
#include "platform/plat_sys.h"
#include "post/fx_params.h"
#include "tests/support/log_capture.h"
#include "tweak/sync.h"

namespace fs = std::filesystem;

namespace {

// The default layer list as the timeline has always had it.
const FxLayerKind kDefaults[15] = {
    FX_LAYER_BACKGROUND,   FX_LAYER_EFFECT,       FX_LAYER_BLUR,    FX_LAYER_EDGE_DETECT,  FX_LAYER_ABERRATION,
    FX_LAYER_GLOW,         FX_LAYER_PIXELIZE,     FX_LAYER_GLITCH,  FX_LAYER_FRONT_IMAGE1, FX_LAYER_FRONT_IMAGE2,
    FX_LAYER_FRONT_IMAGE3, FX_LAYER_FRONT_IMAGE4, FX_LAYER_TONEMAP, FX_LAYER_RENDER_SETUP, FX_LAYER_DOF,
};

// Turns the type pointer of a slot back into its code by its distance from the start of
// fx_layer_types: a pointer to entry 8 gives 8. It holds for pointers into that table alone. An
// empty slot gives -1, because 0 is already the code of FX_LAYER_NONE.
int codeOf(const FxSegment& seg, int slot) { return seg.types[slot] ? (int)(seg.types[slot] - fx_layer_types) : -1; }

// Fixture for the tests that touch files or slots. The segment tables, the dirty flag and the
// asset base path are global, so SetUp puts them into a known state and TearDown gives the base
// path back. The tests then work through relative names such as "demo.segments".
class FxSegmentsTest : public ::testing::Test {
protected:
    fs::path dir;
    // Holds the global base path from before the test, so that TearDown can restore it for tests
    // outside this fixture.
    std::string oldBase;

    void SetUp() override
    {
        // Must come before dataSetBasePath below, or the old path is lost.
        oldBase = dataBasePath();
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name and the thread id go into the directory name, so two tests do not share
        // files. A directory of the same name left by an earlier run is removed first.
        dir = fs::temp_directory_path() /
              ("fx_segments_" + std::string(info->name()) + "_" + std::to_string(platCurrentThreadId()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        LogCapture quiet;
        // The base path is handed over with its closing slash, as the bundled-timeline test at the
        // end also does.
        dataSetBasePath((dir.string() + "/").c_str());
        // Brings the tables back to the default layers, so what an earlier test did to the slots
        // does not show in this one.
        fx_segments_setup();
    }
    void TearDown() override
    {
        LogCapture quiet;
        // The path goes back before the directory is deleted, so the base path does not name a
        // directory that is gone.
        dataSetBasePath(oldBase.c_str());
        fs::remove_all(dir);
    }
    void write(const std::string& name, const std::string& text)
    {
        // Binary mode keeps "\n" and "\r\n" exactly as the test spells them. The unnamed stream
        // closes at the end of the statement, so the text is on disk before the reader opens the
        // file.
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    std::string read(const std::string& name)
    {
        // Binary again, so comparisons see the bytes as written. A file that cannot be opened
        // gives an empty string, the same result as an empty file.
        std::ifstream in(dir / name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Setup + load, as fx_segments_init does without the exit registration.
    void loadText(const std::string& text)
    {
        write("demo.segments", text);
        // Setup runs before the load because the reader leaves unmentioned slots alone: without
        // it, slots from an earlier loadText in the same test would mix with the new text.
        fx_segments_setup();
        fx_segments_load("demo.segments");
    }
    void saveAs(const std::string& name)
    {
        // fx_segments_save writes nothing while the flag is 0 (see SaveOnlyWhenDirty), so the flag
        // is raised here to force a file.
        fx_segments_dirty = 1;
        fx_segments_save(name.c_str());
    }
};

// Checks the type table as data: code, name and class of prototype for each type. It needs no
// files, so it runs without the fixture and calls the setup itself.
TEST(FxLayerTypes, Table)
{
    fx_segments_setup();
    struct Row {
        FxLayerKind code;
        const char* name;
        const std::type_info& proto;
    } rows[] = {
        {FX_LAYER_NONE, "None", typeid(FxLayerDummyParams)},
        {FX_LAYER_CLEAR, "Clear", typeid(FxLayerDummyParams)},
        {FX_LAYER_BACKGROUND, "Background", typeid(FxLayerDummyParams)},
        {FX_LAYER_FRONT_IMAGE1, "Front image1", typeid(FxLayerDummyParams)},
        {FX_LAYER_FRONT_IMAGE2, "Front image2", typeid(FxLayerDummyParams)},
        {FX_LAYER_EFFECT, "Effect", typeid(FxLayerDummyParams)},
        {FX_LAYER_EDGE_DETECT, "EdgeDetect", typeid(FxLayerDummyParams)},
        {FX_LAYER_BLUR, "Blur", typeid(FxLayerDummyParams)},
        {FX_LAYER_GLOW, "Glow", typeid(FxLayerGlowParams)},
        {FX_LAYER_GLITCH, "Glitch", typeid(FxLayerDummyParams)},
        {FX_LAYER_PIXELIZE, "Pixelize", typeid(FxLayerDummyParams)},
        {FX_LAYER_ABERRATION, "Aberration", typeid(FxLayerAberrationParams)},
        {FX_LAYER_FRONT_IMAGE3, "Front image3", typeid(FxLayerDummyParams)},
        {FX_LAYER_FRONT_IMAGE4, "Front image4", typeid(FxLayerDummyParams)},
        {FX_LAYER_FXAA, "FXAA", typeid(FxLayerDummyParams)},
        {FX_LAYER_TONEMAP, "Tonemap", typeid(FxLayerTonemapParams)},
        {FX_LAYER_RENDER_SETUP, "RenderSetup", typeid(FxLayerRenderSetupParams)},
        {FX_LAYER_DOF, "DOF", typeid(FxLayerDOFParams)},
    };
    // The codes are those of the file's history: 0..17 in this order.
    ASSERT_EQ(sizeof rows / sizeof rows[0], (size_t)FX_LAYER_KINDS);
    // The maximum is the highest valid code, not a count: 18 kinds give 17.
    EXPECT_EQ(fx_layer_type_max, 17);
    for (const Row& r : rows) {
        // r is a reference into rows, so its distance from the start is the row index. A type
        // inserted in the middle would shift the codes after it and fail here.
        EXPECT_EQ((int)r.code, (int)(&r - rows)) << r.name;
        EXPECT_STREQ(fx_layer_types[r.code].name, r.name);
        // A hard stop, because typeid on a dereferenced null pointer in the next check would
        // throw.
        ASSERT_NE(fx_layer_types[r.code].prototype, nullptr) << r.name;
        EXPECT_EQ(typeid(*fx_layer_types[r.code].prototype), r.proto) << r.name;
        // A zero block prints only zeros, dots, commas and spaces, so any other character means a
        // non-zero field: "1.000000" would stop the search at its 1. The empty text of a dummy
        // block passes too.
        EXPECT_EQ(fx_layer_types[r.code].prototype->toString().find_first_not_of("0., "), std::string::npos)
            << r.name << " prototype is zero-valued";
    }
    // Entries past the last kind have an empty name and no prototype, so there is nothing to clone
    // for such a code.
    for (int code = 18; code < FX_LAYER_TYPES; code++) {
        EXPECT_STREQ(fx_layer_types[code].name, "") << code;
        EXPECT_EQ(fx_layer_types[code].prototype, nullptr) << code;
    }
    // Parameterless types share one prototype; each parameter type has its own.
    for (int code = 0; code <= 17; code++) {
        bool own = code == FX_LAYER_GLOW || code == FX_LAYER_ABERRATION || code == FX_LAYER_TONEMAP ||
                   code == FX_LAYER_RENDER_SETUP || code == FX_LAYER_DOF;
        if (own)
            EXPECT_NE(fx_layer_types[code].prototype, fx_layer_types[0].prototype) << code;
        else
            EXPECT_EQ(fx_layer_types[code].prototype, fx_layer_types[0].prototype) << code;
    }
}

// A failed load must leave the state that setup built: default names, the 15 default layers
// enabled, the remaining slots empty and the dirty flag still set.
TEST_F(FxSegmentsTest, InitStateWithoutFile)
{
    LogCapture log;
    fx_segments_load("missing.segments");
    EXPECT_TRUE(log.contains("LoadFile: Failed to find a file: missing.segments"));
    EXPECT_EQ(fx_segments_dirty, 1);
    for (int s = 0; s < FX_SEGMENTS; s++) {
        const FxSegment& seg = fx_segments[s];
        EXPECT_EQ(seg.name, "Segment " + std::to_string(s));
        for (int slot = 0; slot < 15; slot++) {
            ASSERT_EQ(codeOf(seg, slot), (int)kDefaults[slot]) << s << "/" << slot;
            EXPECT_EQ(seg.enabled[slot], 1);
            ASSERT_NE(seg.params[slot], nullptr);
            // fromString writes into the block of the slot. If a slot held the prototype itself,
            // reading params for one layer would change the starting values of later layers of
            // that type.
            EXPECT_NE(seg.params[slot], seg.types[slot]->prototype) << "a clone, not the prototype";
            EXPECT_EQ(typeid(*seg.params[slot]), typeid(*seg.types[slot]->prototype));
            // The default layers start from the zero values of the prototype, not from the
            // defaults that fromString fills in for absent pieces.
            EXPECT_EQ(seg.params[slot]->toString(), seg.types[slot]->prototype->toString());
        }
        for (int slot = 15; slot < FX_SEGMENT_LAYERS; slot++) {
            EXPECT_EQ(seg.types[slot], nullptr);
            EXPECT_EQ(seg.params[slot], nullptr);
            EXPECT_EQ(seg.enabled[slot], 0);
        }
    }
}

// Walks one slot through the outcomes of fx_layer_set_type in order. Each step builds on the slot
// left by the step before, and the dirty flag is cleared by hand where the next check depends on
// it.
TEST_F(FxSegmentsTest, SetTypeCases)
{
    FxSegment& seg = fx_segments[3];
    // Empty slot -> new block, enabled, dirty.
    fx_segments_dirty = 0;
    // Slot 20 lies past the 15 default layers, so it starts out empty.
    fx_layer_set_type(3, 20, FX_LAYER_GLOW);
    EXPECT_EQ(codeOf(seg, 20), FX_LAYER_GLOW);
    EXPECT_EQ(seg.enabled[20], 1);
    ASSERT_NE(seg.params[20], nullptr);
    EXPECT_EQ(typeid(*seg.params[20]), typeid(FxLayerGlowParams));
    EXPECT_EQ(fx_segments_dirty, 1);

    // Same type while enabled -> nothing changes, not even the dirty flag.
    seg.params[20]->fromString("0.5");
    // Kept to compare addresses: an equal pointer proves that the block was kept and not replaced
    // by an equal one. The pointer is not used after the change to DOF, which gives the slot a new
    // block.
    FxLayerParams* block = seg.params[20];
    fx_segments_dirty = 0;
    fx_layer_set_type(3, 20, FX_LAYER_GLOW);
    EXPECT_EQ(seg.params[20], block);
    EXPECT_EQ(fx_segments_dirty, 0);

    // Same type while disabled -> enabled again, same block and values.
    seg.enabled[20] = 0;
    fx_layer_set_type(3, 20, FX_LAYER_GLOW);
    EXPECT_EQ(seg.enabled[20], 1);
    EXPECT_EQ(seg.params[20], block);
    // The 0.5 set earlier must survive being disabled and enabled again, so switching a layer off
    // does not cost its parameters.
    EXPECT_FLOAT_EQ(static_cast<FxLayerGlowParams*>(block)->threshold[0], 0.5f);
    EXPECT_EQ(fx_segments_dirty, 1);

    // Another type -> a new zero block of that type, enabled.
    seg.enabled[20] = 0;
    fx_layer_set_type(3, 20, FX_LAYER_DOF);
    EXPECT_EQ(codeOf(seg, 20), FX_LAYER_DOF);
    EXPECT_EQ(seg.enabled[20], 1);
    EXPECT_EQ(seg.params[20]->toString(), "0.000000 0.000000, 0.000000 0.000000");

    // Out of range -> logged, nothing touched.
    LogCapture log;
    // Each call puts one argument just past its limit: segments run 0..31, slots 0..23 and types
    // 0..17. The other arguments are valid, so each limit is tried alone.
    fx_layer_set_type(32, 0, FX_LAYER_CLEAR);
    fx_layer_set_type(0, 24, FX_LAYER_CLEAR);
    fx_layer_set_type(0, 0, 18);
    EXPECT_TRUE(log.contains("Layer out of range: segment 32, slot 0, type 1"));
    // The call with type 18 aimed at this slot, so it must still hold its default type.
    EXPECT_EQ(codeOf(fx_segments[0], 0), FX_LAYER_BACKGROUND);
}

TEST_F(FxSegmentsTest, LayerView)
{
    FxSegment& seg = fx_segments[1];
    // 256 is 0x100, whose low byte is 0. The slot itself holds a non-zero value, yet the view
    // reports it as disabled.
    seg.enabled[4] = 256;  // only the low byte shows
    FxLayerView* v = fx_segment_get_layers(1);
    EXPECT_EQ(v[0].type, 2);
    EXPECT_EQ(v[0].enabled, 1);
    // The view hands out the pointer of the slot itself, so a reader of the view sees later edits
    // to that block.
    EXPECT_EQ(v[0].params, seg.params[0]);
    EXPECT_EQ(v[4].type, 11);
    EXPECT_EQ(v[4].enabled, 0);
    for (int slot = 15; slot < FX_SEGMENT_LAYERS; slot++) {
        // An empty slot shows type 0, which is also the code of None. The null params pointer
        // tells the two apart, since a slot of type None has a block.
        EXPECT_EQ(v[slot].type, 0);
        EXPECT_EQ(v[slot].enabled, 0);
        EXPECT_EQ(v[slot].params, nullptr);
    }
    // One static array, refilled on every call; an index out of range gives an all-empty view.
    EXPECT_EQ(fx_segment_get_layers(40), v);
    for (int slot = 0; slot < FX_SEGMENT_LAYERS; slot++) EXPECT_EQ(v[slot].params, nullptr);
}

// Feeds the block reader one text that mixes valid layers, odd keys and odd order. Segment 2 comes
// before segment 0 and layer 4 after layer 20, so indexes in the file, not positions, decide where
// things go.
TEST_F(FxSegmentsTest, ReadsBlockForm)
{
    LogCapture log;
    loadText("VERSIONX:9\r\n"  // any first field containing VERSION selects the block form
             "SEGMENT:2\r\n"
             "NAME:Intro: the start\r\n"  // cut at the first ':'
             "LAYER:0\r\n"
             "ENABLED:0\r\n"
             "NAME:Clear\r\n"
             "LAYER_END\r\n"
             "LAYER:3.9\r\n"   // slot 3
             "PARAMS:9 9\r\n"  // before NAME: goes to the old block, which NAME then replaces
             "NAME:Aberration\r\n"
             "ENABLED:1\r\n"
             "LAYER_END\r\n"
             "LAYER:5\r\n"
             "NAME:Glow\r\n"
             "PARAMS:0.5 0.5 0.5 0 1 1 1 1 8 16\r\n"
             "SOMETHING:else\r\n"  // unknown keys are ignored
             "LAYER_END\r\n"
             "LAYER:20\r\n"
             "ENABLED:1\r\n"
             "NAME:DOF\r\n"
             "PARAMS:0.900000 3.000000, 1.000000 1000.000000\r\n"
             "LAYER_END\r\n"
             "LAYER:4\r\n"
             "NAME:Bogus\r\n"  // unknown type: logged, the slot keeps type and block
             "PARAMS:3 4\r\n"  // ...and its PARAMS go to that block
             "LAYER_END\r\n"
             "SEGMENT_END\r\n"
             "SEGMENT:0\n"
             "NAME:First\n"
             "SEGMENT_END\n");
    const FxSegment& s2 = fx_segments[2];
    EXPECT_EQ(s2.name, "Intro");
    EXPECT_EQ(codeOf(s2, 0), FX_LAYER_CLEAR);
    // Giving a slot another type enables it (see SetTypeCases), and in the text ENABLED:0 stands
    // before NAME:Clear. The 0 must survive the type change.
    EXPECT_EQ(s2.enabled[0], 0);
    EXPECT_EQ(codeOf(s2, 3), FX_LAYER_ABERRATION);
    // Shows that "9 9" was lost with the old block: the new Aberration block is still zero.
    EXPECT_EQ(s2.params[3]->toString(), "0.000000 0.000000");
    EXPECT_EQ(codeOf(s2, 5), FX_LAYER_GLOW);
    EXPECT_EQ(s2.params[5]->toString(), "0.500000 0.500000 0.500000 0.000000 1.000000 1.000000 1.000000 1.000000 8 16");
    EXPECT_EQ(codeOf(s2, 20), FX_LAYER_DOF);
    EXPECT_EQ(s2.enabled[20], 1);
    EXPECT_EQ(s2.params[20]->toString(), "0.900000 3.000000, 1.000000 1000.000000");
    // Aberration is the default type of slot 4, so the type stayed when Bogus was refused, and the
    // two values 3 and 4 fit its two fields.
    EXPECT_EQ(codeOf(s2, 4), FX_LAYER_ABERRATION);
    EXPECT_EQ(s2.params[4]->toString(), "3.000000 4.000000");
    // Highest slot read plus one, 20 + 1, and not the number of LAYER blocks, which is five. The
    // last block read, LAYER:4, does not lower it.
    EXPECT_EQ(s2.layerCount, 21);
    // Slots the file does not mention keep their defaults.
    EXPECT_EQ(codeOf(s2, 1), FX_LAYER_EFFECT);
    EXPECT_EQ(codeOf(s2, 14), FX_LAYER_DOF);
    // Slots between the defaults and layer 20 stay empty, so a segment can have gaps below its
    // layerCount.
    EXPECT_EQ(codeOf(s2, 19), -1);
    EXPECT_EQ(fx_segments[0].name, "First");
    EXPECT_EQ(fx_segments[1].name, "Segment 1");
    EXPECT_EQ(codeOf(fx_segments[1], 3), FX_LAYER_EDGE_DETECT);

    // The doubled backslash in the literal means that the log shows a backslash and an n here, not
    // a line break.
    size_t first = log.text.find("Failed to setup layer name. Ignoring:Bogus\\n");
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(log.text.find("Failed to setup layer name", first + 1), std::string::npos) << "logged once";
    // The prefix is matched as plain text, with its spacing and number, so a change to it in the
    // reader shows up here.
    EXPECT_TRUE(log.contains("[load_layer :  359]"));
}

// Loads the same timeline with both kinds of line ending and compares what is saved from each,
// which covers every segment at once instead of chosen fields.
TEST_F(FxSegmentsTest, CrlfEqualsLf)
{
    std::string lf = "VERSION:2\nSEGMENT:1\nNAME:A b\nLAYER:2\nENABLED:1\nNAME:Tonemap\n"
                     "PARAMS:0 0 0 1 1 1 1 1 2 2 2 2 1 1 1 1 1.5 0.5\nLAYER_END\nSEGMENT_END\n";
    std::string crlf;
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    loadText(lf);
    saveAs("lf.out");
    loadText(crlf);
    saveAs("crlf.out");
    EXPECT_EQ(read("lf.out"), read("crlf.out"));
    // Two failed reads would also save equal files, so this proves the text was taken in. It also
    // shows that no "\r" stays at the end of the name.
    EXPECT_EQ(fx_segments[1].name, "A b");
}

// A legacy line is segment:enabled:type:params, without a slot number. Layers take the next slot
// of their own segment in file order, and refused lines use up no slot.
TEST_F(FxSegmentsTest, ReadsLegacyForm)
{
    LogCapture log;
    loadText("3:1:Glow\n"  // the first line is itself a layer
             "0:1:Effect\n"
             "0:0:Glow:0.5 0.5 0.5 0 1 1 1 1 8 16\n"
             "0:1\n"  // fewer than three fields: ignored
             "0:1:Nope:1 2\n"
             "0:1:RenderSetup:\n"  // empty params: the zero block stays
             "3:1:Clear\n");
    const FxSegment& s0 = fx_segments[0];
    EXPECT_EQ(codeOf(s0, 0), FX_LAYER_EFFECT);
    EXPECT_EQ(codeOf(s0, 1), FX_LAYER_GLOW);
    EXPECT_EQ(s0.enabled[1], 0);
    EXPECT_EQ(s0.params[1]->toString(), "0.500000 0.500000 0.500000 0.000000 1.000000 1.000000 1.000000 1.000000 8 16");
    // Slot 2, straight after Glow: neither the short line nor the unknown type in between took a
    // slot.
    EXPECT_EQ(codeOf(s0, 2), FX_LAYER_RENDER_SETUP);
    // Passing an empty text to fromString would fill in the non-zero defaults of this class. The
    // zeros show that an empty params field leaves the block alone.
    EXPECT_EQ(s0.params[2]->toString(), "0.000000 0.000000 0.000000 0 0");
    EXPECT_EQ(codeOf(s0, 3), FX_LAYER_EDGE_DETECT);  // beyond the filled slots the defaults stay
    EXPECT_EQ(s0.layerCount, 3);
    // The two lines for segment 3 are the first and the last of the file, with lines for segment 0
    // between them, yet they land in slots 0 and 1: the count of filled slots is kept per segment.
    EXPECT_EQ(codeOf(fx_segments[3], 0), FX_LAYER_GLOW);
    EXPECT_EQ(codeOf(fx_segments[3], 1), FX_LAYER_CLEAR);
    EXPECT_EQ(codeOf(fx_segments[1], 0), FX_LAYER_BACKGROUND);
    EXPECT_EQ(fx_segments[3].name, "Segment 3");
    EXPECT_TRUE(log.contains("[fx_segments_load_legacy :  306]\"Failed to setup layer name. Ignoring:Nope\\n\""));
}

TEST_F(FxSegmentsTest, LegacySavedAsBlockForm)
{
    // "0.5" sets the first Glow field, and fromString fills the rest with its text defaults, which
    // is why the saved line below has strengths of 1 and passes 8 and 16.
    loadText("0:1:Effect\n0:1:Glow:0.5\n");
    {
        LogCapture log;
        saveAs("demo.segments");
        // The quote directly after the name shows that the message ends there: the log tells the
        // relative name, and the next check makes sure the temp directory is absent.
        EXPECT_TRUE(log.contains("Saved segments definition to demo.segments\""));
        EXPECT_FALSE(log.contains(dir.string()));
    }
    std::string saved = read("demo.segments");
    // Effect and Blur get no PARAMS line, as their blocks have no fields. Blur in slot 2 is a
    // default that the legacy text never mentioned, yet it is written out: saving covers the
    // filled slots, not just those read.
    std::string head =
        "VERSION:2\nSEGMENT:0\nNAME:Segment 0\n"
        "LAYER:0\nENABLED:1\nNAME:Effect\nLAYER_END\n"
        "LAYER:1\nENABLED:1\nNAME:Glow\n"
        "PARAMS:0.500000 0.000000 0.000000 0.000000 1.000000 1.000000 1.000000 1.000000 8 16\nLAYER_END\n"
        "LAYER:2\nENABLED:1\nNAME:Blur\nLAYER_END\n";
    EXPECT_EQ(saved.substr(0, head.size()), head);
    // The save goes through this temp file, which must be gone once the real file is in place.
    EXPECT_FALSE(fs::exists(dir / "demo.segments.tmp"));
    // The block form reads back into the same slots.
    fx_segments_setup();
    fx_segments_load("demo.segments");
    EXPECT_EQ(codeOf(fx_segments[0], 1), FX_LAYER_GLOW);
    saveAs("again.segments");
    EXPECT_EQ(read("again.segments"), saved);
}

// Random types, flags, names and params: save, reset, load and save again gives the same bytes.
TEST_F(FxSegmentsTest, BlockFormRoundTripsByteForByte)
{
    // A fixed seed gives the same data on each run, so a failure can be repeated.
    crtSrand(7);
    for (int s = 0; s < FX_SEGMENTS; s++) {
        // Every fifth name, from segment 0 on, ends in a space, which the reader must not trim.
        fx_segments[s].name = "Scene " + std::to_string(crtRand()) + (s % 5 == 0 ? " " : "");
        for (int k = 0; k < 6; k++) {
            uint32_t slot = (uint32_t)(crtRand() % FX_SEGMENT_LAYERS);
            // Codes 0..17 all have a prototype, so the slot has a block afterwards and
            // params[slot] can be used below without a null check.
            fx_layer_set_type(s, slot, (uint32_t)(crtRand() % 18));
            FxSegment& seg = fx_segments[s];
            // The type change has just enabled the slot, so the flag is set after it. The 256
            // checks that the file keeps the whole number and not only the low byte that the layer
            // view shows.
            seg.enabled[slot] = crtRand() % 3 == 0 ? 0 : (crtRand() % 7 == 0 ? 256 : 1);
            std::string text;
            // 18 values are enough for the largest class, and smaller ones ignore the surplus. A
            // crtRand() of 0 gives "-164.948454", 12 characters with its space; 18 of those take
            // 216, under the 255-character cut of the parameter text.
            for (int i = 0; i < 18; i++) text += std::to_string((crtRand() - 16000) / 97.0) + " ";
            seg.params[slot]->fromString(text);
        }
    }
    saveAs("demo.segments");
    std::string first = read("demo.segments");
    // Only the five parameter types carry PARAMS lines.
    std::istringstream lines(first);
    std::string line, lastName;
    int params = 0;
    while (std::getline(lines, line)) {
        // Segment names pass through here too, but a layer's own NAME comes before its PARAMS, so
        // at a PARAMS line lastName is the layer type.
        if (line.rfind("NAME:", 0) == 0) lastName = line.substr(5);
        if (line.rfind("PARAMS:", 0) == 0) {
            params++;
            EXPECT_TRUE(lastName == "Glow" || lastName == "Aberration" || lastName == "Tonemap" ||
                        lastName == "RenderSetup" || lastName == "DOF")
                << lastName;
        }
    }
    // The default list has five parameter layers per segment, 160 in all. The random changes both
    // add and remove some, so the total depends on the seed.
    EXPECT_GT(params, 32 * 5);

    // Keep the state to compare slot by slot after the reload.
    std::vector<std::string> before;
    // The state is kept as text because the reload creates new blocks and pointers would differ.
    // The flag of an empty slot is recorded as 0, since such a slot is not compared by it, and "-"
    // marks a missing block as against the empty text of a dummy block.
    for (const FxSegment& seg : fx_segments)
        for (int slot = 0; slot < FX_SEGMENT_LAYERS; slot++)
            before.push_back(seg.name + "|" + std::to_string(codeOf(seg, slot)) + "|" +
                             std::to_string(seg.types[slot] ? seg.enabled[slot] : 0) + "|" +
                             (seg.params[slot] ? seg.params[slot]->toString() : "-"));

    // Without this reset the reload would find the old state still in the tables and the
    // comparison would prove nothing.
    fx_segments_setup();
    fx_segments_load("demo.segments");
    std::vector<std::string> after;
    for (const FxSegment& seg : fx_segments)
        for (int slot = 0; slot < FX_SEGMENT_LAYERS; slot++)
            after.push_back(seg.name + "|" + std::to_string(codeOf(seg, slot)) + "|" +
                            std::to_string(seg.types[slot] ? seg.enabled[slot] : 0) + "|" +
                            (seg.params[slot] ? seg.params[slot]->toString() : "-"));
    EXPECT_EQ(after, before);
    saveAs("demo.segments");
    EXPECT_EQ(read("demo.segments"), first);
}

// Whatever a read leaves out is told once more, by the file's name, so a damaged timeline is found in the log.
TEST_F(FxSegmentsTest, DroppedLinesAreToldByTheFileName)
{
    // The cuts below count characters of this text. The first 45 end right after "ENABLED:1\n", a
    // clean line end, so nothing is dropped. The first 50 add a bare "NAME:", an empty type, which
    // counts as one dropped line. Removing the last 4 leaves "SEGMENT_", an unknown key, which
    // also counts as one.
    const std::string good = "VERSION:2\nSEGMENT:0\nNAME:A\nLAYER:0\nENABLED:1\nNAME:Glow\nPARAMS:1 2\nLAYER_END\n"
                             "SEGMENT_END\n\nSEGMENT:1\nNAME:B\nSEGMENT_END\n";
    struct Case {
        const char* what;
        std::string text;
        int dropped;  // lines told as not understood (0: no such line)
        bool cut;     // told as ending inside a block
    } cases[] = {
        {"a whole file", good, 0, false},
        {"a legacy file", "0:1:Clear\n1:0:DOF:1 2 3 4\n\n", 0, false},
        {"cut after a layer's ENABLED", good.substr(0, 45), 0, true},
        {"cut inside a layer's NAME", good.substr(0, 50), 1, true},
        {"cut inside a segment", good.substr(0, good.size() - 4), 1, true},
        {"garbage between the segments", "VERSION:2\n\x01\xfe garbage\nSEGMENT:0\nSEGMENT_END\nxyz\n", 2, false},
        {"unknown keys in the blocks", "VERSION:2\nSEGMENT:0\nCOLOR:1\nLAYER:0\nSIZE:3\nzz\nLAYER_END\nSEGMENT_END\n",
         3, false},
        {"an unknown layer and a segment out of range",
         "VERSION:2\nSEGMENT:0\nLAYER:0\nNAME:Sparkle\nLAYER_END\nSEGMENT_END\nSEGMENT:50\nSEGMENT_END\n", 2, false},
        {"garbage in the legacy form", "0:1:Clear\n\x02\x80\xff\n7:1:Nope\n99:1:Clear\n", 3, false},
    };
    for (const Case& c : cases) {
        LogCapture log;
        loadText(c.text);
        const std::string dropped =
            "Segments file demo.segments: " + std::to_string(c.dropped) + " lines were not understood, ignored";
        // With an expected count, the full message with that number must appear. With 0, the bare
        // phrase is searched for instead, so a message with whatever count fails the case.
        EXPECT_EQ(log.contains(c.dropped ? dropped : "lines were not understood"), c.dropped != 0) << c.what << ":\n"
                                                                                                   << log.text;
        EXPECT_EQ(log.contains("Segments file demo.segments ends inside a block"), c.cut) << c.what << ":\n"
                                                                                          << log.text;
    }
}

// fx_segments_init reads the file and registers the save at exit: a process that edits nothing and exits
// still rewrites the timeline, in the block form, under the base path.
TEST_F(FxSegmentsTest, InitSavesAtExit)
{
    write("demo.segments", "2:0:Glow:0.25\n");
    // The statement runs in a child process, so its tables and its exit leave this process alone;
    // the file on disk is what both share. exit() runs the registered handlers, which the save
    // relies on. Code 3 says that the block was read as 0.25, code 4 that it was not.
    EXPECT_EXIT(
        {
            fx_segments_init("demo.segments");
            exit(fx_segments[2].params[0]->toString().rfind("0.250000", 0) == 0 ? 3 : 4);
        },
        ::testing::ExitedWithCode(3), "");
    std::string saved = read("demo.segments");
    EXPECT_EQ(saved.rfind("VERSION:2\nSEGMENT:0\n", 0), 0u);
    // The layer comes back as disabled and with its value, now in block form, so the rewrite lost
    // nothing of the legacy line.
    EXPECT_NE(saved.find("SEGMENT:2\nNAME:Segment 2\nLAYER:0\nENABLED:0\nNAME:Glow\nPARAMS:0.250000 "),
              std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "demo.segments.tmp"));
}

TEST_F(FxSegmentsTest, SaveOnlyWhenDirty)
{
    // "old" is no timeline at all, so even a save of unchanged tables would show as a different
    // file.
    write("demo.segments", "old");
    fx_segments_dirty = 0;
    fx_segments_save("demo.segments");
    EXPECT_EQ(read("demo.segments"), "old");
    // Setup leaves the flag set, so a save right after start-up always writes.
    fx_segments_setup();
    EXPECT_EQ(fx_segments_dirty, 1);
    fx_segments_save("demo.segments");
    EXPECT_EQ(read("demo.segments").rfind("VERSION:2\n", 0), 0u);
    EXPECT_EQ(fx_segments_dirty, 0);
}

// A save that cannot be completed leaves the previous file whole and says so.
TEST_F(FxSegmentsTest, FailedSaveKeepsPreviousFile)
{
    const std::string previous = "VERSION:2\nSEGMENT:0\nNAME:Keep me\nSEGMENT_END\n";
    // Both cases put an obstacle where the temp file belongs. A directory of that name makes the
    // open fail. A link to /dev/full opens normally, but the device reports a full disk on
    // writing, so the failure comes later.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> prepare;
        const char* message;
    } cases[] = {
        {"temp file cannot be opened", [](const fs::path& d) { fs::create_directory(d / "demo.segments.tmp"); },
         "Failed to open"},
        {"write fails (disk full)", [](const fs::path& d) { fs::create_symlink("/dev/full", d / "demo.segments.tmp"); },
         "Failed to write"},
    };
    for (const Case& c : cases) {
        // Clears the obstacle of the case before. remove_all deletes a symbolic link itself and
        // does not follow it, so /dev/full is untouched.
        fs::remove_all(dir / "demo.segments.tmp");
        write("demo.segments", previous);
        c.prepare(dir);
        LogCapture log;
        saveAs("demo.segments");
        EXPECT_EQ(read("demo.segments"), previous) << c.what;
        EXPECT_TRUE(log.contains(c.message)) << c.what << ": " << log.text;
        EXPECT_FALSE(log.contains("Saved segments definition")) << c.what;
        // The flag is cleared although nothing was saved, so another save writes only after
        // something has set the flag again.
        EXPECT_EQ(fx_segments_dirty, 0);
    }
    // The target itself cannot be replaced (a directory stands there): logged, no temp file left behind.
    fs::remove_all(dir / "demo.segments.tmp");
    fs::remove_all(dir / "demo.segments");
    // The inner directory makes the target non-empty and serves as a marker: if it is still there
    // afterwards, the save did not clear the target away.
    fs::create_directories(dir / "demo.segments" / "inner");
    LogCapture log;
    saveAs("demo.segments");
    EXPECT_TRUE(log.contains("demo.segments is a directory")) << log.text;
    EXPECT_FALSE(fs::exists(dir / "demo.segments.tmp"));
    EXPECT_TRUE(fs::is_directory(dir / "demo.segments" / "inner"));
}

// Bad input: each case logs a clear line, crashes nothing and writes nothing outside the tables.
TEST_F(FxSegmentsTest, BadInputTable)
{
    // Longer than one read of a line takes in, for the overlong case at the end of the table.
    std::string longName(600, 'n');
    std::string legacy30;
    // 30 layers for 24 slots: the first 24 fill the segment and the last six are refused.
    for (int i = 0; i < 30; i++) legacy30 += "1:1:Clear\n";
    // Each case pairs a text with a part of the expected log line and a check of the tables. The
    // check shows that the bad part was left out while the good parts around it were still read.
    struct Case {
        const char* what;
        std::string text;
        const char* message;  // null: nothing to report
        std::function<void()> check;
    } cases[] = {
        {"segment index too large",
         "VERSION:2\nSEGMENT:40\nNAME:Bad\nLAYER:0\nNAME:Clear\nLAYER_END\nSEGMENT_END\nSEGMENT:1\nNAME:Good\n"
         "SEGMENT_END\n",
         "Segment index 40 out of range 0..31. Ignoring its block",
         [] {
             // Two sides of skipping a block: the segment after it is read normally, and the Clear
             // layer inside it landed in no segment.
             EXPECT_EQ(fx_segments[1].name, "Good");
             for (const FxSegment& seg : fx_segments) EXPECT_NE(codeOf(seg, 0), FX_LAYER_CLEAR);
         }},
        {"negative segment index", "VERSION:2\nSEGMENT:-1\nNAME:Bad\nSEGMENT_END\n", "Segment index -1 out of range",
         [] { EXPECT_EQ(fx_segments[0].name, "Segment 0"); }},
        {"negative layer index", "VERSION:2\nSEGMENT:0\nLAYER:-1\nENABLED:0\nNAME:Glow\nLAYER_END\nSEGMENT_END\n",
         "Layer index out of range 0..23 in segment 0. Ignoring:-1",
         [] {
             EXPECT_EQ(fx_segments[0].name, "Segment 0");  // the layer's NAME is not the segment's
             EXPECT_EQ(codeOf(fx_segments[0], 0), FX_LAYER_BACKGROUND);
         }},
        {"layer index too large", "VERSION:2\nSEGMENT:0\nLAYER:99\nNAME:Glow\nLAYER_END\nNAME:Kept\nSEGMENT_END\n",
         "Ignoring:99", [] { EXPECT_EQ(fx_segments[0].name, "Kept"); }},
        {"layer index 24", "VERSION:2\nSEGMENT:0\nLAYER:24\nNAME:Glow\nLAYER_END\nSEGMENT_END\n", "Ignoring:24",
         [] { EXPECT_EQ(fx_segments[0].layerCount, 0); }},
        {"huge layer index", "VERSION:2\nSEGMENT:0\nLAYER:1e300\nLAYER_END\nSEGMENT_END\n", "Ignoring:1e300", [] {}},
        {"NaN layer index", "VERSION:2\nSEGMENT:0\nLAYER:nan\nLAYER_END\nSEGMENT_END\n", "Ignoring:nan", [] {}},
        {"unknown layer type", "VERSION:2\nSEGMENT:0\nLAYER:0\nNAME:Sparkle\nLAYER_END\nSEGMENT_END\n",
         "Failed to setup layer name. Ignoring:Sparkle\\n",
         [] { EXPECT_EQ(codeOf(fx_segments[0], 0), FX_LAYER_BACKGROUND); }},
        {"empty layer type", "VERSION:2\nSEGMENT:0\nLAYER:0\nNAME:\nLAYER_END\nSEGMENT_END\n",
         "Failed to setup layer name. Ignoring:\\n", [] {}},
        {"truncated inside a layer", "VERSION:2\nSEGMENT:0\nNAME:Cut\nLAYER:0\nENABLED:0\nNAME:Clear",
         "Layer 0 of segment 0 ends without LAYER_END",
         [] {
             // What was read before the cut stays in force, including the last line, which has no
             // line end.
             EXPECT_EQ(fx_segments[0].name, "Cut");
             EXPECT_EQ(codeOf(fx_segments[0], 0), FX_LAYER_CLEAR);
             EXPECT_EQ(fx_segments[0].enabled[0], 0);
         }},
        {"truncated segment", "VERSION:2\nSEGMENT:3\nNAME:Cut\n", "Segment 3 ends without SEGMENT_END",
         [] { EXPECT_EQ(fx_segments[3].name, "Cut"); }},
        {"garbage parameters", "VERSION:2\nSEGMENT:0\nLAYER:4\nPARAMS:abc 2 ,x\nLAYER_END\nSEGMENT_END\n",
         "Layer params are not all numbers, non-numbers read as 0:abc 2 ,x",
         [] { EXPECT_EQ(fx_segments[0].params[4]->toString(), "0.000000 2.000000"); }},
        {"garbage legacy parameters", "0:1:DOF:1 zz\n", "non-numbers read as 0:1 zz",
         [] { EXPECT_EQ(fx_segments[0].params[0]->toString(), "1.000000 0.000000, 1.000000 1000.000000"); }},
        {"empty file", "", "Segments file demo.segments is empty, keeping the default layers",
         [] { EXPECT_EQ(codeOf(fx_segments[0], 0), FX_LAYER_BACKGROUND); }},
        {"legacy segment out of range", "40:1:Clear\n-2:1:Clear\n", "Segment index -2 out of range 0..31",
         [] { EXPECT_EQ(codeOf(fx_segments[0], 0), FX_LAYER_BACKGROUND); }},
        {"legacy with 30 layers in one segment", legacy30, "Segment 1 has no free layer slot (24). Ignoring:Clear",
         [] {
             // Slots 0..14 held default layers before, so this also shows that legacy layers
             // replace the defaults instead of being added after them.
             for (int slot = 0; slot < FX_SEGMENT_LAYERS; slot++)
                 EXPECT_EQ(codeOf(fx_segments[1], slot), FX_LAYER_CLEAR) << slot;
             EXPECT_EQ(fx_segments[1].layerCount, 24);
         }},
        // 600 characters come back as two reads of the line: the name is cut, the tail is an unknown key.
        {"overlong line", "VERSION:2\nSEGMENT:0\nNAME:" + longName + "\nSEGMENT_END\n", nullptr,
         [] { EXPECT_EQ(fx_segments[0].name.size(), 505u); }},
    };
    for (const Case& c : cases) {
        LogCapture log;
        // loadText starts from fresh defaults, so a check sees the effect of its own text and not
        // that of earlier cases.
        loadText(c.text);
        c.check();
        if (c.message) {
            EXPECT_TRUE(log.contains(c.message)) << c.what << ":\n" << log.text;
        }
    }
}

// The bundled timeline: the switches of the last enabled RenderSetup slot of every segment that the "fx_idx"
// track reaches (as the frame render applies them) turn ambient occlusion on somewhere, and reflections too,
// so that neither pass is left out of the demo.
TEST(BundledTimeline, OcclusionAndReflectionsRunInSegmentsTheTrackReaches)
{
    // This test has no fixture, so it saves the base path itself and restores it at the end.
    const std::string oldBase = dataBasePath();
    LogCapture quiet;
    dataSetBasePath(DEMO_ASSETS_DIR "/");
    fx_segments_setup();
    fx_segments_load("demo.segments");
    SyncDevice* device = syncCreateDevice("sync");
    ASSERT_NE(device, nullptr);
    const SyncTrack* idx = syncFindOrLoadTrack("fx:idx");
    ASSERT_TRUE(idx && idx->keyCount > 0) << "the fx_idx track did not load";
    int hbaoSegments = 0, ssrSegments = 0;
    // Goes through the values at the keys only; values between two keys are not looked at. A
    // segment named by two keys counts twice, which does no harm as the totals are only compared
    // with 0.
    for (int k = 0; k < idx->keyCount; k++) {
        // The cast drops the fraction, so a key value of 3.7 means segment 3.
        const int segment = (int)idx->keys[k].value;
        ASSERT_TRUE(segment >= 0 && segment < FX_SEGMENTS) << idx->keys[k].value;
        // The view is one static array that the next call refills, so it is used up within this
        // round of the loop.
        const FxLayerView* layers = fx_segment_get_layers((uint32_t)segment);
        // Start at 0 for each key, so a segment without an enabled RenderSetup layer counts as
        // having both off. Each later match overwrites these, which is how the last enabled slot
        // wins: a slot with 1 followed by a slot with 0 gives 0.
        uint8_t hbao = 0, ssr = 0;
        for (int slot = 0; slot <= fx_layer_type_max; slot++) {
            if (!layers[slot].enabled || layers[slot].type != FX_LAYER_RENDER_SETUP || !layers[slot].params) continue;
            // static_cast does not check the class. The type test in the line above is what makes
            // it valid, because a RenderSetup slot holds a block cloned from the RenderSetup
            // prototype.
            const FxLayerRenderSetupParams* p = static_cast<const FxLayerRenderSetupParams*>(layers[slot].params);
            hbao = p->hbao;
            ssr = p->ssr;
        }
        // The switches are read from text as 0 or 1, so adding them counts the keys that have the
        // pass on.
        hbaoSegments += hbao;
        ssrSegments += ssr;
    }
    EXPECT_GT(hbaoSegments, 0);
    EXPECT_GT(ssrSegments, 0);
    syncDestroyDevice(device);
    dataSetBasePath(oldBase.c_str());
}

}  // namespace
