// font_test.cpp - character placement on the sheet and on screen, text drawn on llvmpipe compared with the
// shipped font image, and a missing image that leaves the font without a texture and draws nothing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include <string>

#include "core/data.h"
#include "engine/font.h"
#include "engine/image.h"
#include "engine/mox_framebuffer.h"
#include "engine/mox_shader.h"
#include "engine/mox_texture.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/log_capture.h"

namespace {

// The pen position is x + index * charWidth, for example 8 + 3 * 10 = 38 for the fourth character.
// The y position is passed through unchanged.
TEST(FontPlacement, CharactersStepByTheCharacterWidth)
{
    // Placement is plain arithmetic on the character size, 10 by 16, so the font's pointers can
    // stay null.
    Font font = {nullptr, nullptr, 10, 16};
    const float xs[5] = {8, 18, 28, 38, 48};
    for (int i = 0; i < 5; i++) {
        FontGlyphPlacement p = fontGlyphPlacement(&font, 'x', i, 8, 16);
        EXPECT_FLOAT_EQ(p.voffset[0], xs[i]);
        EXPECT_FLOAT_EQ(p.voffset[1], 16);
        EXPECT_FLOAT_EQ(p.voffset[2], 0);
    }
}

// The sheet is a grid of 16 by 16 cells with s = (c % 16) / 16 and t = (15 - c / 16) / 16. For
// 'A', code 65, the column is 1 and the row 4, which gives 0.0625 and 11 / 16 = 0.6875.
TEST(FontPlacement, CellOffsetsFollowTheSheetLayout)
{
    Font font = {nullptr, nullptr, 10, 16};
    struct Case {
        int c;
        float s, t;
    } cases[] = {
        {'A', 0.0625f, 0.6875f},
        {0, 0, 0.9375f},
        {' ', 0, 0.8125f},
        {'~', 0.875f, 0.5f},
        {255, 0, 0},
        // Bytes above 127 are negative chars: the remainder and quotient truncate toward zero (off the sheet).
        {0xC8, -0.5f, 1.125f},
    };
    for (const Case& c : cases) {
        FontGlyphPlacement p = fontGlyphPlacement(&font, c.c, 0, 0, 0);
        // The zeros in the table row for 255 are no expectations. As a signed char the code is -1,
        // and its offsets are checked here instead.
        if (c.c == 255) {
            EXPECT_FLOAT_EQ(p.toffset[0], -0.0625f);  // -1 % 16
            EXPECT_FLOAT_EQ(p.toffset[1], 0.9375f);   // 15 - (-1 / 16)
            continue;
        }
        EXPECT_FLOAT_EQ(p.toffset[0], c.s) << c.c;
        EXPECT_FLOAT_EQ(p.toffset[1], c.t) << c.c;
        EXPECT_FLOAT_EQ(p.toffset[2], 0);
    }
}

TEST(FontPlacement, PrintWithoutTextureDrawsNothing)
{
    Font font = {nullptr, nullptr, 10, 16};
    // The result is 0 here as it is for text that was drawn, so callers cannot tell the two apart
    // by it.
    EXPECT_EQ(fontPrintf(&font, 0, 0, "%s", "text"), 0);
    EXPECT_EQ(fontPrintf(nullptr, 0, 0, "x"), 0);
}

// Fixture with a 160x32 target cleared to zero, so that a non-zero red value read back later comes
// from drawn text.
class FontTest : public GlTest {
protected:
    enum { W = 160, H = 32 };
    Framebuffer* fb = nullptr;
    Texture* colour = nullptr;
    void SetUp() override
    {
        GlTest::SetUp();
        if (IsSkipped()) return;
        dataSetBasePath(DEMO_ASSETS_DIR "/");
        // The render size equals the target size, so a text position in pixels lands on the same
        // pixel of the target.
        glFixtureSetRenderSize(W, H);
        fb = glFixtureKeep(fbCreate("font_test"));
        colour = glFixtureKeep(txtCreate(W, H, IMG_RGBA8));
        fbAttachTexture(fb, FB_COLOR0, 0, colour);
        ASSERT_TRUE(fbSetCurrent(fb));
        glViewport(0, 0, W, H);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void TearDown() override
    {
        fbSetCurrent(nullptr);
        // The render size outlives the fixture, so it is set back for later tests.
        glFixtureSetRenderSize(1920, 1080);
        dataSetBasePath("");
    }
    // Red of the target at a pixel given with the origin top left.
    static uint8_t at(const std::vector<uint8_t>& px, int x, int y) { return px[((H - 1 - y) * W + x) * 4]; }
};

// Compares every pixel of five drawn characters with the sheet loaded separately from the same
// file, then checks that the rest of the target stayed black.
TEST_F(FontTest, TextShowsTheSheetGlyphsAtTheCharacterSize)
{
    Font* font = fontCreate("textures/font1.png");
    ASSERT_NE(font, nullptr);
    ASSERT_NE(font->texture, nullptr);
    ASSERT_NE(fontProgram, nullptr);
    EXPECT_EQ(font->charWidth, 10);
    EXPECT_EQ(font->charHeight, 16);
    const std::string text = "Hg!~0";
    // An origin that is no multiple of the character size. The text box covers x from 7 to 56 and
    // y from 9 to 24, well inside the target.
    const int x0 = 7, y0 = 9;
    EXPECT_EQ(fontPrintf(font, x0, y0, "%s", text.c_str()), 0);
    std::vector<uint8_t> px = glReadTextureRGBA8(colour->glName, GL_TEXTURE_2D, 0);

    // Loaded with one byte per pixel, which is why the index below is simply sy * 160 + sx.
    Image* sheet = imgLoadType("textures/font1.png", IMG_R8);
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->width, 160);
    ASSERT_EQ(sheet->height, 256);
    const uint8_t* file = (const uint8_t*)sheet->pixels;
    int lit = 0, mismatches = 0;
    for (int i = 0; i < (int)text.size(); i++) {
        int c = text[i];
        for (int dy = 0; dy < 16; dy++) {
            for (int dx = 0; dx < 10; dx++) {
                // The file holds the sheet upside down: cell row 0 at the bottom, each glyph turned over.
                int sx = (c % 16) * 10 + dx, sy = 255 - ((c / 16) * 16 + dy);
                // For 'H', code 72, the column is 8 and the row 4, so sx = 80 + dx and sy = 191 -
                // dy. A sheet value of 128 or more must come out as full white.
                bool want = file[sy * 160 + sx] >= 128;
                bool got = at(px, x0 + i * 10 + dx, y0 + dy) == 255;
                lit += got;
                // The counter rises only on a real mismatch, and the first five are reported so
                // that a wholly wrong picture does not flood the output.
                if (want != got && mismatches++ < 5)
                    ADD_FAILURE() << "char '" << (char)c << "' pixel " << dx << "," << dy << " want " << want;
            }
        }
    }
    // Guards against a hollow pass: if sheet and target were both blank, there would be no
    // mismatch at all.
    EXPECT_GT(lit, 60);
    // Nothing outside the text's box.
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            if (y < y0 || y >= y0 + 16 || x < x0 || x >= x0 + 10 * (int)text.size()) {
                ASSERT_EQ(at(px, x, y), 0);
            }
    imgFree(sheet);
    fontFree(font);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(FontTest, LongTextIsCutAtTheBufferAndDrawnSafely)
{
    Font* font = fontCreate("textures/font1.png");
    ASSERT_NE(font->texture, nullptr);
    // At 10 pixels each the text would be 30000 pixels wide, so just the first 16 characters can
    // show on the target.
    std::string longText(3000, 'W');
    EXPECT_EQ(fontPrintf(font, 0, 0, "%s", longText.c_str()), 0);
    std::vector<uint8_t> px = glReadTextureRGBA8(colour->glName, GL_TEXTURE_2D, 0);
    EXPECT_EQ(at(px, 2, 2), 255);  // the first W's top-left stroke
    fontFree(font);
}

TEST_F(FontTest, MissingImageLeavesANullTextureAndDrawsNothing)
{
    Font* font = fontCreate("textures/no_such_font.png");
    ASSERT_NE(font, nullptr);
    // The font object itself exists and keeps its name. The null texture alone marks the failed
    // load, and printing has to check for it.
    EXPECT_EQ(font->texture, nullptr);
    EXPECT_STREQ(font->name, "textures/no_such_font.png");
    EXPECT_EQ(fontPrintf(font, 0, 0, "Hello %d", 42), 0);
    std::vector<uint8_t> px = glReadTextureRGBA8(colour->glName, GL_TEXTURE_2D, 0);
    for (size_t i = 0; i < px.size(); i += 4) ASSERT_EQ(px[i], 0);
    fontFree(font);
}

// A font program whose build failed is absent: printing draws nothing, with no GL error and no line.
TEST_F(FontTest, FailedProgramDrawsNothing)
{
    Font* font = glFixtureKeep(fontCreate("textures/font1.png"));
    ASSERT_NE(font->texture, nullptr);
    // fontProgram is a global, so the working program is kept here and put back at the end for the
    // other tests.
    ShaderProgram* built = fontProgram;
    Shader* broken = (Shader*)calloc(1, sizeof(Shader));  // a stage whose source was missing
    fontProgram = glFixtureKeep(shaderBuildProgram(broken, nullptr, nullptr, nullptr));
    ASSERT_FALSE(shaderUsable(fontProgram));
    // With no program current, the check after the loop shows whether printing bound the broken
    // one.
    shaderUse(nullptr);
    while (glGetError() != GL_NO_ERROR) {}
    LogCapture log;
    for (int i = 0; i < 3; i++) {
        // The text would cover x 8 to 47 and y 8 to 23, inside the target, so any drawing would be
        // seen below.
        EXPECT_EQ(fontPrintf(font, 8, 8, "%s", "AAAA"), 0);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    }
    EXPECT_EQ(log.text, "");
    EXPECT_EQ(shaderCurrent, nullptr);
    std::vector<uint8_t> px = glReadTextureRGBA8(colour->glName, GL_TEXTURE_2D, 0);
    for (size_t k = 0; k < px.size(); k += 4) ASSERT_EQ(px[k], 0) << k / 4;
    fontProgram = built;
}

}  // namespace
