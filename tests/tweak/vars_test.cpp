// vars_test.cpp - the vars files: each line form read, each type written, round trips, bad lines, failed saves.
// Every test writes its files into its own temp directory, which is the asset base path (no archive).
#include "tweak/vars.h"

#include <gtest/gtest.h>
#include <string.h>

#include <deque>
#include <string>

#include "core/data.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"
#include "tweak/cvar.h"
#include "tweak/sync.h"

namespace {

class VarsTest : public ::testing::Test {
protected:
    TempDir dir;
    LogCapture log;
    std::deque<Cvar> records;

    void SetUp() override
    {
        dataSetBasePath((dir.path + "/").c_str());
        CvarRegistryReset();
        CvarClearVarsFiles();
        log.text.clear();
    }
    void TearDown() override
    {
        CvarRegistryReset();
        CvarClearVarsFiles();
        dataSetBasePath("");
    }
    Cvar* fresh()
    {
        records.emplace_back();
        memset(&records.back(), 0, sizeof(Cvar));
        return &records.back();
    }
    Cvar* addFloat(const char* name, float def)
    {
        Cvar* c = fresh();
        CvarRegisterFloat(c, name, def, 0.0f, 1.0f);
        return c;
    }
    Cvar* addColor(const char* name, float r, float g, float b, float a)
    {
        const float rgba[4] = {r, g, b, a};
        Cvar* c = fresh();
        CvarRegisterColor(c, name, rgba);
        return c;
    }
    // Loads one file as the only listed vars file.
    void loadOne(const std::string& text)
    {
        dir.write("default.vars", text);
        CvarAddVarsFile("default.vars");
        CvarLoad();
    }
    char** slot(int i) { return &g_varsFiles.names[i]; }
};

TEST_F(VarsTest, ReadEachLineForm)
{
    Cvar* idx = addFloat("fx_idx", 0.0f);
    Cvar* col = addColor("col", 0, 0, 0, 0);
    Cvar* col2 = addColor("col2", 0.25f, 0.25f, 0.25f, 0.25f);
    loadOne("fx_idx 3\n"
            "newvar 2.5\n"
            "col 1 0.5 0 1\n"
            "col2 a b\n"
            "cust CUSTOM hello world\n");
    EXPECT_TRUE(log.contains("[CvarLoad :  525]\"Loading variables for source file <default.vars>\\n\""));

    EXPECT_STREQ(idx->valueText, "3");
    EXPECT_FLOAT_EQ(idx->value, 3.0f);
    EXPECT_EQ(idx->source, slot(0));

    Cvar* nv = CvarFind("newvar");
    ASSERT_NE(nv, nullptr);
    EXPECT_EQ(nv->type, CVAR_FLOAT);
    EXPECT_FLOAT_EQ(nv->value, 2.5f);
    EXPECT_FLOAT_EQ(nv->min, 2.5f);
    EXPECT_FLOAT_EQ(nv->max, 2.5f);
    EXPECT_STREQ(nv->valueText, "2.5");
    EXPECT_EQ(nv->source, slot(0));
    EXPECT_TRUE(log.contains("Variable newvar is not registered by code, kept from file default.vars"));

    const float rgba[4] = {1, 0.5f, 0, 1};
    EXPECT_EQ(memcmp(col->components, rgba, sizeof(rgba)), 0);
    EXPECT_STREQ(col->valueText, "");
    EXPECT_EQ(col->source, slot(0));

    // Three or four tokens set a colour's text only.
    EXPECT_STREQ(col2->valueText, "a b\n");
    EXPECT_FLOAT_EQ(col2->components[0], 0.25f);

    Cvar* cust = CvarFind("cust");
    ASSERT_NE(cust, nullptr);
    EXPECT_EQ(cust->type, CVAR_CUSTOM);
    EXPECT_EQ(cust->createdFromFile, 1);
    EXPECT_STREQ(cust->customText, "hello world\n");
    EXPECT_EQ(cust->source, slot(0));
}

// A colour line whose variable no code registered this run (its scene did not load) survives the rewrite, as a
// leftover float line does; one with a value out of range is still refused.
TEST_F(VarsTest, UnregisteredColourIsKeptAndWrittenBack)
{
    addFloat("fx_idx", 0.0f);
    loadOne("fx_idx 1.000000\n"
            "sRoom_ambient 0.300000 0.300000 0.300000 1.000000\n"
            "sRoom_bad 1 2 inf 4\n");
    EXPECT_TRUE(log.contains("Colour sRoom_ambient is not registered by code, kept from file default.vars"));
    EXPECT_TRUE(log.contains("Value out of range in file:sRoom_bad 1 2 inf 4"));
    EXPECT_EQ(CvarFind("sRoom_bad"), nullptr);
    Cvar* kept = CvarFind("sRoom_ambient");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->type, CVAR_COLOR);
    EXPECT_EQ(kept->source, slot(0));
    CvarSave();
    EXPECT_EQ(dir.read("default.vars"), "fx_idx 1.000000\nsRoom_ambient 0.300000 0.300000 0.300000 1.000000\n");
}

TEST_F(VarsTest, InvalidLinesAreReportedOneByOne)
{
    Cvar* idx = addFloat("fx_idx", 0.5f);
    addColor("col", 0, 0, 0, 0);
    struct Case {
        const char* line;
        const char* message;
    } cases[] = {
        {"\n", "Invalid variable in file:\n, source:default.vars\\n"},
        {"lonely\n", "Invalid variable in file:lonely\n, source:default.vars\\n"},
        {"fx_idx 1 2 3 4\n", "Invalid variable in file:fx_idx 1 2 3 4\n"},  // five tokens on a float
        {"ghost 1 2\n", "Invalid variable in file:ghost 1 2\n"},            // three tokens, no such colour
        {"fx_idx 1e39\n", "Value out of range in file:fx_idx 1e39\n"},
        {"fx_idx nan\n", "Value out of range in file:fx_idx nan\n"},
        {"fx_idx -inf\n", "Value out of range in file:fx_idx -inf\n"},
        {"col 1 2 inf 4\n", "Value out of range in file:col 1 2 inf 4\n"},
        {"newbad 1e400\n", "Value out of range in file:newbad 1e400\n"},
    };
    for (const Case& c : cases) {
        CvarRegistryReset();
        CvarClearVarsFiles();
        records.clear();
        idx = addFloat("fx_idx", 0.5f);
        addColor("col", 0, 0, 0, 0);
        log.text.clear();
        loadOne(c.line);
        EXPECT_TRUE(log.contains(c.message)) << c.line << log.text;
        EXPECT_FLOAT_EQ(idx->value, 0.5f) << c.line;
        EXPECT_EQ(CvarFind("newbad"), nullptr);
        EXPECT_EQ(CvarFind("ghost"), nullptr);
    }
}

// A value that is not (wholly) a number reads as the C conversion gives it, as a comma-decimal "0,75" does
// (0): the line says so with its number, and the value is written back as read.
TEST_F(VarsTest, NonNumbersReadAsTheConversionGivesAndAreLogged)
{
    struct Case {
        const char* text;
        const char* name;
        float value;
        const char* written;
    } cases[] = {
        {"fx_gtime 1\nfx_idx abc\n", "fx_idx", 0.0f, "fx_idx 0.000000\n"},
        {"fx_gtime 1\nfx_idx 0,75\n", "fx_idx", 0.0f, "fx_idx 0.000000\n"},
        {"fx_gtime 1\nfx_idx 2.5x\n", "fx_idx", 2.5f, "fx_idx 2.500000\n"},
        {"fx_gtime 1\nnewvar 0,5\n", "newvar", 0.0f, "newvar 0.000000\n"},
    };
    for (const Case& c : cases) {
        CvarRegistryReset();
        CvarClearVarsFiles();
        records.clear();
        addFloat("fx_idx", 0.5f);
        log.text.clear();
        loadOne(c.text);
        Cvar* v = CvarFind(c.name);
        ASSERT_NE(v, nullptr) << c.text;
        EXPECT_FLOAT_EQ(v->value, c.value) << c.text;
        EXPECT_EQ(v->source, slot(0)) << c.text;
        EXPECT_TRUE(log.contains("\x1b[31m[CvarReadVariables :  446]\"Value is not a number in file:")) << log.text;
        EXPECT_TRUE(log.contains(", source:default.vars, line 2: read as")) << log.text;
        CvarSave();
        EXPECT_NE(dir.read("default.vars").find(c.written), std::string::npos) << dir.read("default.vars");
    }
    // In a colour, each component likewise.
    CvarRegistryReset();
    CvarClearVarsFiles();
    records.clear();
    Cvar* col = addColor("col", 0, 0, 0, 0);
    log.text.clear();
    loadOne("col 1 0,5 0 1\n");
    EXPECT_FLOAT_EQ(col->components[0], 1.0f);
    EXPECT_FLOAT_EQ(col->components[1], 0.0f);
    EXPECT_FLOAT_EQ(col->components[3], 1.0f);
    EXPECT_TRUE(log.contains("Value is not a number in file:col 1 0,5 0 1\n, source:default.vars, line 1")) << log.text;
}

// Lines the reader drops are not written back: each says so at start-up, with its line number.
TEST_F(VarsTest, DroppedLinesAreAnnouncedWithTheirNumbers)
{
    addFloat("fx_idx", 0.5f);
    loadOne("fx_idx 1\nlonely\n" + std::string(300, 'x') + "\nghost nan\nfx_idx inf\n");
    EXPECT_TRUE(log.contains("\"Line 2 of default.vars is dropped: the exit rewrites the file without it\""));
    EXPECT_TRUE(log.contains("\"Line 3 of default.vars is dropped: the exit rewrites the file without it\""));
    EXPECT_TRUE(log.contains("source:default.vars, line 4: refused, the line is dropped at exit")) << log.text;
    EXPECT_TRUE(log.contains("source:default.vars, line 5: refused, the exit writes the value the variable has"));
    EXPECT_FALSE(log.contains("Line 1 of")) << log.text;
}

TEST_F(VarsTest, RejectedValueKeepsItsHomeFile)
{
    Cvar* idx = addFloat("fx_idx", 0.5f);
    dir.write("default.vars", "");
    dir.write("other.vars", "fx_idx nan\n");
    CvarAddVarsFile("default.vars");
    CvarAddVarsFile("other.vars");
    CvarLoad();
    EXPECT_EQ(idx->source, slot(1));
    CvarSave();
    EXPECT_EQ(dir.read("other.vars"), "fx_idx 0.500000\n");
}

TEST_F(VarsTest, OverlongLineIsSkippedWhole)
{
    Cvar* idx = addFloat("fx_idx", 0.5f);
    // The tail past 255 characters would read as "fx_idx 7" if it were taken for a line of its own.
    std::string longLine = "cust CUSTOM " + std::string(243, 'x') + "fx_idx 7\n";
    loadOne(longLine + "fx_idx 2\n");
    EXPECT_TRUE(log.contains("Line longer than 255 characters in file:default.vars"));
    EXPECT_FLOAT_EQ(idx->value, 2.0f);
    EXPECT_EQ(CvarFind("cust"), nullptr);

    // At the limit: 255 characters before the break still make a line; one more does not.
    struct Case {
        std::string line;
        bool read;
    } cases[] = {{"fx_idx 3" + std::string(247, ' ') + "\n", true},
                 {"fx_idx 3" + std::string(247, ' ') + "\r\n", true},
                 {"fx_idx 3" + std::string(248, ' ') + "\n", false}};
    for (const Case& c : cases) {
        CvarRegistryReset();
        CvarClearVarsFiles();
        records.clear();
        idx = addFloat("fx_idx", 0.5f);
        log.text.clear();
        loadOne(c.line + "fx_gtime 1\n");
        EXPECT_FLOAT_EQ(idx->value, c.read ? 3.0f : 0.5f) << c.line.size();
        EXPECT_EQ(log.contains("Line longer than"), !c.read) << c.line.size();
        EXPECT_FALSE(log.contains("Invalid variable")) << log.text;
        EXPECT_NE(CvarFind("fx_gtime"), nullptr);
    }
}

TEST_F(VarsTest, LastLineWithoutBreakAndCustomEdges)
{
    loadOne("a CUSTOM\n"
            "xCUSTOMy CUSTOM text\n"
            "b 1.5");
    Cvar* a = CvarFind("a");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->customText, "");
    Cvar* x = CvarFind("xCUSTOMy");
    ASSERT_NE(x, nullptr);
    // After the second token, not after the first "CUSTOM" inside the name.
    EXPECT_STREQ(x->customText, "text\n");
    ASSERT_NE(CvarFind("b"), nullptr);
    EXPECT_FLOAT_EQ(CvarFind("b")->value, 1.5f);
}

TEST_F(VarsTest, WrittenFormOfEachType)
{
    Cvar* f = addFloat("a_float", 0.25f);
    Cvar* c = addColor("b_col", 1, 0.5f, 0, 1);
    Cvar* v = fresh();
    v->name = (char*)"c_vec";
    v->type = CVAR_VEC3;
    v->valueText = (char*)"";
    v->components[0] = -1.0f;
    v->components[1] = 2.0f;
    v->components[2] = 0.125f;
    CvarRegister(v);
    Cvar* alt = fresh();
    alt->name = (char*)"d_alt";
    alt->type = CVAR_FLOAT_ALT;
    alt->valueText = (char*)"7.5";
    CvarRegister(alt);
    CvarAddVarsFile("default.vars");
    loadOne("e_cust CUSTOM some free text\n");
    (void)f;
    (void)c;
    CvarSave();
    const std::string expected = "a_float 0.250000\n"
                                 "b_col 1.000000 0.500000 0.000000 1.000000\n"
                                 "c_vec -1.000000 2.000000 0.125000\n"
                                 "d_alt 7.500000\n"
                                 "e_cust CUSTOM some free text\n";
    EXPECT_EQ(dir.read("default.vars"), expected);
}

TEST_F(VarsTest, CommittedFilesRoundTripByteForByte)
{
    // The system's list: default.vars, then default_distort.vars twice.
    addFloat("distort_speed", 1.0f);
    addFloat("distort_zoom", 2.0f);
    addFloat("fx_idx", 0.0f);
    addColor("post_tint", 1, 1, 1, 1);
    addFloat("post_glow", 0.5f);
    const std::string defaults = "fx_idx 3.000000\n"
                                 "leftover 0.333333\n"
                                 "post_tint 1.000000 0.500000 0.000000 1.000000\n"
                                 "post_glow 0.500000\n"
                                 "zcust CUSTOM keep this text\n";
    const std::string distort = "distort_speed 12345.678711\n"
                                "distort_zoom -0.000001\n";
    dir.write("default.vars", defaults);
    dir.write("default_distort.vars", distort);
    CvarAddVarsFile("default.vars");
    CvarAddVarsFile("default_distort.vars");
    CvarAddVarsFile("default_distort.vars");
    CvarLoad();
    EXPECT_FALSE(log.contains("Invalid variable"));
    EXPECT_EQ(CvarFind("distort_speed")->source, slot(2));
    CvarSave();
    EXPECT_EQ(dir.read("default.vars"), defaults);
    EXPECT_EQ(dir.read("default_distort.vars"), distort);
    EXPECT_FALSE(dir.exists("default.vars.tmp"));
}

TEST_F(VarsTest, TrackDrivenValueIsNotSavedOverTheTunedOne)
{
    Cvar* idx = addFloat("fx_idx", 0.0f);
    loadOne("fx_idx 3.000000\n");
    SyncKey keys[2] = {{0, 7.0f, 1}, {100, 9.0f, 0}};
    SyncTrack track = {(char*)"fx:idx", keys, 2};
    idx->tracks[0] = &track;
    idx->syncEnabled = 1;
    CvarUpdateFromSync(50.0);
    EXPECT_FLOAT_EQ(idx->value, 8.0f);
    CvarSave();
    EXPECT_EQ(dir.read("default.vars"), "fx_idx 3.000000\n");
    // Off its tracks, the variable's own value is what the file gets.
    idx->syncEnabled = 0;
    idx->value = 5.0f;
    CvarSave();
    EXPECT_EQ(dir.read("default.vars"), "fx_idx 5.000000\n");
    idx->tracks[0] = nullptr;
}

// A renderer that drives another module's variable every frame leaves the file with the tuned value; the
// console's edits (which set the text) still reach it.
TEST_F(VarsTest, ValueDrivenByCodeIsNotSavedOverTheTunedOne)
{
    Cvar* dist = addFloat("landscape_lightdist", 0.0f);
    loadOne("landscape_lightdist 10.000000\n");
    dist->value = 0.5f;
    dist->drivenByCode = 1;
    CvarSave();
    EXPECT_EQ(dir.read("default.vars"), "landscape_lightdist 10.000000\n");
    CvarSet("landscape_lightdist", "12");
    dist->value = 0.25f;
    CvarSave();
    EXPECT_EQ(dir.read("default.vars"), "landscape_lightdist 12.000000\n");
}

TEST_F(VarsTest, AbsoluteNamesInFilesRoundTrip)
{
    // ":::x" resolves to "::x"; written back absolute it resolves to the same name again.
    const std::string text = ":::x 6.000000\n";
    loadOne(text);
    ASSERT_NE(CvarFind(":::x"), nullptr);
    EXPECT_STREQ(CvarFind(":::x")->name, "::x");
    CvarSave();
    EXPECT_EQ(dir.read("default.vars"), text);
}

TEST_F(VarsTest, VariableMissingFromFileKeepsDefaultAndGoesToFirstFile)
{
    Cvar* named = addFloat("fx_idx", 0.0f);
    Cvar* unnamed = addFloat("fx_speed", 0.75f);
    Cvar* other = addFloat("a_other", 0.1f);
    dir.write("second.vars", "a_other 0.2\n");
    CvarAddVarsFile("default.vars");
    CvarAddVarsFile("second.vars");
    loadOne("fx_idx 4\n");  // appends default.vars again: slots 0 and 2 are both default.vars
    EXPECT_FLOAT_EQ(unnamed->value, 0.75f);
    EXPECT_EQ(unnamed->source, nullptr);
    EXPECT_EQ(named->source, slot(2));
    EXPECT_EQ(other->source, slot(1));
    CvarSave();
    // Slot 0 writes the never-set variables, slot 2 (same file) its own, into one file.
    EXPECT_EQ(dir.read("default.vars"), "fx_speed 0.750000\nfx_idx 4.000000\n");
    EXPECT_EQ(dir.read("second.vars"), "a_other 0.200000\n");
}

TEST_F(VarsTest, MissingFileIsSkippedAfterItsLines)
{
    Cvar* idx = addFloat("fx_idx", 0.5f);
    dir.write("b.vars", "fx_idx 2\n");
    CvarAddVarsFile("a.vars");
    CvarAddVarsFile("b.vars");
    CvarLoad();
    EXPECT_TRUE(log.contains("LoadFile: Failed to find a file: a.vars"));
    EXPECT_TRUE(log.contains("Loading variables for source file <a.vars>"));
    EXPECT_FLOAT_EQ(idx->value, 2.0f);
}

TEST_F(VarsTest, FailedSaveKeepsThePreviousFile)
{
    addFloat("fx_idx", 0.5f);
    const std::string old = "fx_idx 9.000000\nother 1.000000\n";
    dir.write("default.vars", old);
    dir.write("second.vars", "");
    CvarAddVarsFile("default.vars");
    CvarAddVarsFile("second.vars");
    CvarLoad();
    // A directory where the temporary file must go makes the write fail before anything is replaced.
    dir.write("default.vars.tmp/blocker", "x");
    log.text.clear();
    CvarSave();
    EXPECT_TRUE(log.contains("[CvarSave :  510]\"failed to open file default.vars for cvar writing\\n\""));
    EXPECT_EQ(dir.read("default.vars"), old);
    EXPECT_TRUE(dir.exists("second.vars"));

    // An unwritable base path: every file reported, none lost, no crash.
    dataSetBasePath((dir.path + "/missing/dir/").c_str());
    log.text.clear();
    CvarSave();
    EXPECT_TRUE(log.contains("failed to open file default.vars"));
    EXPECT_TRUE(log.contains("failed to open file second.vars"));
}

TEST_F(VarsTest, ListIsCappedAt64)
{
    for (int i = 0; i < VARS_FILE_SLOTS + 2; i++) CvarAddVarsFile("x.vars");
    CvarAddVarsFile(nullptr);
    EXPECT_EQ(g_varsFiles.count, VARS_FILE_SLOTS);
    EXPECT_TRUE(log.contains("Too many vars files"));
}

}  // namespace
