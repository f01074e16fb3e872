// fx_params_test.cpp - the layer parameter blocks: splitter, text defaults, round trips, clones, edit widgets.
// Everything here runs without GL; the edit UI runs one off-screen Dear ImGui frame.
#include "post/fx_params.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <math.h>

#include <functional>
#include <memory>
#include <typeinfo>

#include "core/random.h"

namespace {

using Factory = std::function<FxLayerParams*()>;

struct ClassCase {
    const char* name;
    Factory make;
    int floats;  // float pieces first, then ints
    int ints;
    bool intsAreFlags;  // read as 1 when non-zero
};

// The text order of every class: its float pieces, then its integer pieces.
const ClassCase kClasses[] = {
    {"Glow", [] { return new FxLayerGlowParams(); }, 8, 2, false},
    {"Aberration", [] { return new FxLayerAberrationParams(); }, 2, 0, false},
    {"RenderSetup", [] { return new FxLayerRenderSetupParams(); }, 3, 2, true},
    {"Tonemap", [] { return new FxLayerTonemapParams(); }, 18, 0, false},
    {"DOF", [] { return new FxLayerDOFParams(); }, 4, 0, false},
    {"Dummy", [] { return new FxLayerDummyParams(); }, 0, 0, false},
};

TEST(FxParamsSplit, Table)
{
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    } cases[] = {
        {"1 2", {"1", "2"}},
        {"1  2", {"1", "2"}},
        {" 5", {"5"}},
        {"1 2 ", {"1", "2", ""}},
        {"", {""}},
        {"  ", {""}},
        {"a\tb,c", {"a\tb,c"}},
        {"0.9 3.0, 1 1000", {"0.9", "3.0,", "1", "1000"}},
    };
    for (const Case& c : cases) EXPECT_EQ(fx_params_split(c.text), c.pieces) << "text <" << c.text << ">";
}

TEST(FxParamsSplit, CountBadPieces)
{
    EXPECT_EQ(fx_params_count_bad("1 2.5 -3 4e2"), 0);
    EXPECT_EQ(fx_params_count_bad("0.900000 3.000000, 1.000000 1000.000000"), 0);
    EXPECT_EQ(fx_params_count_bad("1 2 "), 0);  // the empty tail piece is not garbage
    EXPECT_EQ(fx_params_count_bad("x 1 ,2 y"), 3);
}

// fromString, then toString: shows every field in text order, defaults included.
TEST(FxParamsText, FromStringTable)
{
    struct Case {
        int cls;  // index into kClasses
        const char* text;
        const char* expected;
    } cases[] = {
        {0, "0.5", "0.500000 0.000000 0.000000 0.000000 1.000000 1.000000 1.000000 1.000000 8 16"},
        {0, "", "0.000000 0.000000 0.000000 0.000000 1.000000 1.000000 1.000000 1.000000 8 16"},
        // The trailing space gives an empty fifth piece: strength r reads 0, not its default 1.
        {0, "0 0 0 0 ", "0.000000 0.000000 0.000000 0.000000 0.000000 1.000000 1.000000 1.000000 8 16"},
        {0, "1 2 3 4 5 6 7 8 9 10 11 12",
         "1.000000 2.000000 3.000000 4.000000 5.000000 6.000000 7.000000 8.000000 9 10"},
        {0, "x y", "0.000000 0.000000 0.000000 0.000000 1.000000 1.000000 1.000000 1.000000 8 16"},
        {1, "1 2 ", "1.000000 2.000000"},
        {1, "x", "0.000000 1.000000"},
        {1, "", "0.000000 1.000000"},
        {1, "2.5", "2.500000 1.000000"},
        {2, "2 0.25 8 0 1", "2.000000 0.250000 8.000000 0 1"},
        {2, "2 0.25 8 5", "2.000000 0.250000 8.000000 1 0"},
        {2, "3", "3.000000 0.500000 10.000000 1 0"},
        {2, "1 1 1 -7 x", "1.000000 1.000000 1.000000 1 0"},
        {3, "0.1 0.2 0.3 0.4",
         "0.100000 0.200000 0.300000 0.400000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 "
         "1.000000 1.000000 1.000000 1.000000 1.000000 1.000000 1.000000"},
        {4, "0.900000 3.000000, 1.000000 1000.000000", "0.900000 3.000000, 1.000000 1000.000000"},
        {4, "0.5", "0.500000 3.000000, 1.000000 1000.000000"},
        {4, "1 2, 3 4", "1.000000 2.000000, 3.000000 4.000000"},
        {5, "1 2 3", ""},
    };
    for (const Case& c : cases) {
        std::unique_ptr<FxLayerParams> p(kClasses[c.cls].make());
        p->fromString(c.text);
        EXPECT_EQ(p->toString(), c.expected) << kClasses[c.cls].name << " <" << c.text << ">";
    }
}

// The field order differs from the text order: check that pieces land in the named fields.
TEST(FxParamsText, PiecesLandInNamedFields)
{
    FxLayerRenderSetupParams rs;
    rs.fromString("2 0.25 8 0 1");
    EXPECT_FLOAT_EQ(rs.aoIntensity, 2.0f);
    EXPECT_FLOAT_EQ(rs.aoBias, 0.25f);
    EXPECT_FLOAT_EQ(rs.aoRadius, 8.0f);
    EXPECT_EQ(rs.hbao, 0);
    EXPECT_EQ(rs.ssr, 1);

    FxLayerTonemapParams tm;
    tm.fromString("0.1 0.2 0.3 0.4");
    EXPECT_FLOAT_EQ(tm.lift[0], 0.1f);
    EXPECT_FLOAT_EQ(tm.lift[3], 0.4f);
    for (int i = 0; i < 4; i++) {
        EXPECT_FLOAT_EQ(tm.gain[i], 1.0f);
        EXPECT_FLOAT_EQ(tm.gamma[i], 1.0f);
        EXPECT_FLOAT_EQ(tm.contrast[i], 1.0f);
    }
    tm.fromString("");
    EXPECT_FLOAT_EQ(tm.lift[3], 1.0f);  // lift defaults to (0, 0, 0, 1)

    FxLayerDOFParams dof;
    dof.fromString("0.25 2, 3 500");
    EXPECT_FLOAT_EQ(dof.farPlane, 0.25f);
    EXPECT_FLOAT_EQ(dof.size, 2.0f);
    EXPECT_FLOAT_EQ(dof.steepness, 3.0f);
    EXPECT_FLOAT_EQ(dof.farDistance, 500.0f);

    FxLayerGlowParams glow;
    glow.fromString("0.1 0.2 0.3 0.4 2 3 4 5 6 7");
    EXPECT_FLOAT_EQ(glow.threshold[2], 0.3f);
    EXPECT_FLOAT_EQ(glow.strength[3], 5.0f);
    EXPECT_EQ(glow.passes1, 6);
    EXPECT_EQ(glow.passes2, 7);
}

// A fresh block (the prototype state) is all zero; the timeline writes this for slots typed without text.
TEST(FxParamsText, FreshBlocksAreZero)
{
    const char* expected[] = {
        "0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0 0",
        "0.000000 0.000000",
        "0.000000 0.000000 0.000000 0 0",
        "0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 "
        "0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000",
        "0.000000 0.000000, 0.000000 0.000000",
        "",
    };
    for (size_t i = 0; i < sizeof kClasses / sizeof kClasses[0]; i++) {
        std::unique_ptr<FxLayerParams> p(kClasses[i].make());
        EXPECT_EQ(p->toString(), expected[i]) << kClasses[i].name;
    }
}

// The text goes through a 256-byte buffer: 18 wide values are cut at 255 characters (the tail fields are lost).
TEST(FxParamsText, LongTextIsCutAt255)
{
    FxLayerTonemapParams tm;
    std::string wide;
    for (int i = 0; i < 18; i++) wide += "-1234567.5 ";
    tm.fromString(wide);
    std::string written = tm.toString();
    EXPECT_EQ(written.size(), 255u);
    EXPECT_EQ(written.rfind("-1234567.500000 -1234567.500000", 0), 0u);
}

// Random values in the class's text order (floats, then ints); at most 12 characters each, so 18 of them
// stay under the 255-character cut of toString.
std::vector<double> randomValues(const ClassCase& c)
{
    std::vector<double> v;
    for (int i = 0; i < c.floats; i++) {
        double scale = crtRand() % 3 == 0 ? 1e-5 : 0.03;
        v.push_back((crtRand() - CRT_RAND_MAX / 2) * scale);
    }
    for (int i = 0; i < c.ints; i++) v.push_back(crtRand() % 2 == 0 ? crtRand() % 2 : crtRand() - 16000);
    return v;
}

std::string joinValues(const ClassCase& c, const std::vector<double>& v)
{
    std::string text;
    char piece[64];
    for (size_t i = 0; i < v.size(); i++) {
        if ((int)i < c.floats)
            snprintf(piece, sizeof piece, "%.9g", v[i]);
        else
            snprintf(piece, sizeof piece, "%d", (int)v[i]);
        text += (i ? " " : "") + std::string(piece);
    }
    return text;
}

// Text -> block -> text reproduces every field to six decimals, and the written text is a fixed point
// (what the timeline writes reads back to the very same text).
TEST(FxParamsText, RandomRoundTrip)
{
    crtSrand(1234);
    for (const ClassCase& c : kClasses) {
        for (int round = 0; round < 200; round++) {
            std::vector<double> values = randomValues(c);
            std::unique_ptr<FxLayerParams> a(c.make());
            a->fromString(joinValues(c, values));
            std::string written = a->toString();

            std::vector<std::string> pieces = fx_params_split(written);
            if (values.empty()) {
                EXPECT_EQ(written, "");
                continue;
            }
            ASSERT_EQ(pieces.size(), values.size()) << c.name << ": " << written;
            for (size_t i = 0; i < values.size(); i++) {
                double got = atof(pieces[i].c_str());
                double want = values[i];
                if ((int)i >= c.floats && c.intsAreFlags) want = want != 0 ? 1 : 0;
                EXPECT_NEAR(got, want, 1e-6 + fabs(want) * 1e-6) << c.name << " piece " << i << ": " << written;
            }

            std::unique_ptr<FxLayerParams> b(c.make());
            b->fromString(written);
            EXPECT_EQ(b->toString(), written) << c.name;
        }
    }
}

TEST(FxParamsClone, SameClassSameValuesIndependent)
{
    crtSrand(99);
    for (const ClassCase& c : kClasses) {
        std::unique_ptr<FxLayerParams> original(c.make());
        original->fromString(joinValues(c, randomValues(c)));
        std::string before = original->toString();

        std::unique_ptr<FxLayerParams> copy(original->clone());
        ASSERT_NE(copy.get(), original.get()) << c.name;
        EXPECT_EQ(typeid(*copy), typeid(*original)) << c.name;
        EXPECT_EQ(copy->toString(), before) << c.name;

        // Changing the copy leaves the original as it was (and the other way round).
        copy->fromString("7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7");
        EXPECT_EQ(original->toString(), before) << c.name;
        std::string copied = copy->toString();
        original->fromString("");
        EXPECT_EQ(copy->toString(), copied) << c.name;
    }
}

// One off-screen UI frame: no renderer, only the font atlas. Without input nothing changes, except the
// strength-copy rule of the glow panel.
TEST(FxParamsEditUI, RunsOneFrameOffScreen)
{
    ImGuiContext* ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1280, 720);
    io.DeltaTime = 1.0f / 60.0f;
    io.IniFilename = nullptr;  // no imgui.ini next to the test
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ASSERT_NE(pixels, nullptr);

    std::vector<std::unique_ptr<FxLayerParams>> blocks;
    std::vector<std::string> before;
    for (const ClassCase& c : kClasses) {
        blocks.emplace_back(c.make());
        blocks.back()->fromString("0.5 2 1.5 0.25 3 0 4 1 9 20 1 1 1 1 1 1 1 1");
        before.push_back(blocks.back()->toString());
    }
    // A pass count beyond float precision must not be rewritten while nobody touches the slider.
    auto* glow = static_cast<FxLayerGlowParams*>(blocks[0].get());
    glow->passes2 = 2147483647;

    // A new window stays hidden on its first frame while it sizes itself, so draw two.
    for (int frame = 0; frame < 2; frame++) {
        ImGui::NewFrame();
        ImGui::SetNextWindowSize(ImVec2(600, 700));
        ImGui::Begin("Layers");
        for (size_t i = 0; i < blocks.size(); i++) {
            ImGui::PushID((int)i);
            blocks[i]->editUI();
            ImGui::PopID();
        }
        ImGui::End();
        ImGui::Render();
    }
    EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 0);

    EXPECT_FLOAT_EQ(glow->strength[0], 3.0f);
    for (int k = 1; k < 4; k++) EXPECT_FLOAT_EQ(glow->strength[k], 3.0f) << "strength " << k << " follows strength r";
    EXPECT_EQ(glow->passes1, 9);
    EXPECT_EQ(glow->passes2, 2147483647);
    for (size_t i = 1; i < blocks.size(); i++) EXPECT_EQ(blocks[i]->toString(), before[i]) << kClasses[i].name;
    ImGui::DestroyContext(ctx);
}

}  // namespace
