// framebuffer_test.cpp - lazy attachment and validation, clears read back, the stack with its limits,
// attachment copies and the command path from another thread, all on llvmpipe.
#include "engine/mox_framebuffer.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/gl_command.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/log_capture.h"

namespace {

// Asks GL for its binding instead of trusting fbCurrent, so the tests can check that the two
// agree. The default framebuffer reads as 0, and the start value of -1 keeps a failed query from
// passing for it.
GLint boundFramebuffer()
{
    GLint name = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &name);
    return name;
}

// Returns x, y, width and height as a vector so that one comparison covers all four.
std::vector<GLint> viewport()
{
    std::vector<GLint> v(4);
    glGetIntegerv(GL_VIEWPORT, v.data());
    return v;
}

// Fixture that starts each test with an empty stack and the default framebuffer current. Objects
// passed through track() or tex() are freed in TearDown.
class FramebufferGl : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        if (IsSkipped()) return;
        // These numbers come back as the viewport that is expected whenever the default
        // framebuffer is current.
        glFixtureSetRenderSize(192, 108);
        FramebufferStack.top = 0;
        fbSetCurrent(nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp. Without a context the GL calls below must not
        // be made.
        if (!glFixtureContext()) return;
        // Some tests end with entries still on the stack, so the top is reset directly instead of
        // popping.
        FramebufferStack.top = 0;
        fbSetCurrent(nullptr);
        // The system never deletes framebuffers; the tests do, so that leak checks stay meaningful.
        for (Framebuffer* fb : made) {
            glDeleteFramebuffers(1, &fb->glName);
            // The name is a separate heap block that belongs to the framebuffer, so it goes before
            // the struct.
            free(fb->name);
            free(fb);
        }
        // Framebuffers do not free what is attached to them, so the textures are released on their
        // own once the framebuffers are gone.
        for (Texture* t : textures) txtFree(t);
    }
    std::vector<Framebuffer*> made;
    std::vector<Texture*> textures;
    // Also takes framebuffers that were not made through create(), such as the one from the child
    // thread.
    Framebuffer* track(Framebuffer* fb)
    {
        made.push_back(fb);
        return fb;
    }
    // Returns its argument, so a texture can be registered inside the call that attaches it.
    Texture* tex(Texture* t)
    {
        textures.push_back(t);
        return t;
    }
    Framebuffer* create(const char* name) { return track(fbCreate(name)); }
    // A framebuffer with a colour texture in slot 2 (and a depth texture when asked).
    Framebuffer* target(const char* name, int w, int h, uint32_t colourType = IMG_RGBA8, bool depth = false)
    {
        Framebuffer* fb = create(name);
        fbAttachTexture(fb, FB_COLOR0, 0, tex(txtCreate(w, h, colourType)));
        if (depth) fbAttachTexture(fb, FB_DEPTH, 0, tex(txtCreate(w, h, IMG_DEPTH32F)));
        return fb;
    }
};

TEST_F(FramebufferGl, CreateGivesADirtyEmptyTarget)
{
    Framebuffer* fb = create("Postprocess");
    ASSERT_NE(fb, nullptr);
    EXPECT_STREQ(fb->name, "Postprocess");
    EXPECT_TRUE(fb->dirty);
    EXPECT_EQ(fb->width, 0);
    EXPECT_EQ(fb->height, 0);
    EXPECT_NE(fb->glName, 0u);
    // Nothing is attached at first, which is why width and height are still 0 above.
    for (int s = 0; s < FB_SLOT_COUNT; s++) EXPECT_EQ(fb->slots[s].texture, nullptr);
    EXPECT_STREQ(create(nullptr)->name, "Unnamed");
}

// Each row attaches one or two textures, makes the framebuffer current and checks the result,
// size, draw buffers and log lines.
TEST_F(FramebufferGl, AttachmentTable)
{
    struct Case {
        const char* name;
        int slotA;
        uint32_t typeA;
        int sizeA, mip;
        int slotB;  // -1 none
        uint32_t typeB;
        int result;
        std::vector<GLenum> drawBuffers;
        int w, h;
        // The log line for the specific fault, or null when validation is expected to succeed.
        const char* line;
    } cases[] = {
        {"colour+depth",
         FB_COLOR0,
         IMG_RGBA8,
         64,
         0,
         FB_DEPTH,
         IMG_DEPTH32F,
         1,
         {GL_COLOR_ATTACHMENT0},
         64,
         64,
         nullptr},
        {"mip 2", FB_COLOR0, IMG_RGBA8, 128, 2, -1, 0, 1, {GL_COLOR_ATTACHMENT0}, 32, 32, nullptr},
        {"slots 2 and 4",
         FB_COLOR0,
         IMG_RGBA8,
         32,
         0,
         FB_COLOR0 + 2,
         IMG_RGBA16F,
         1,
         {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT2},
         32,
         32,
         nullptr},
        {"colour in depth slot",
         FB_DEPTH,
         IMG_RGBA8,
         32,
         0,
         -1,
         0,
         0,
         {},
         32,
         32,
         "[setcurrent :  136]\"Trying to bind COLOR texture to DEPTH attachment:colour in depth slot\""},
        {"depth in colour slot",
         FB_COLOR0,
         IMG_DEPTH32F,
         32,
         0,
         -1,
         0,
         0,
         {},
         32,
         32,
         "[setcurrent :  149]\"Trying to bind DEPTH texture to COLOR attachment:depth in colour slot\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Framebuffer* fb = create(c.name);
        fbAttachTexture(fb, c.slotA, 0, tex(txtCreate(c.sizeA, c.sizeA, c.typeA)));
        // fbAttachTexture takes no mip level, so the level is written into the slot by hand. Level
        // 2 of a 128 texture is 128 / 4 = 32, the size the row expects.
        fb->slots[c.slotA].mipLevel = c.mip;
        if (c.mip) {
            // Give the texture a chain so that level 2 exists in GL.
            Texture* chained = tex(txtCreate(c.sizeA, c.sizeA, c.typeA));
            txtGenerateMipmaps(chained);
            fbAttachTexture(fb, c.slotA, 0, chained);
            fb->slots[c.slotA].mipLevel = c.mip;
        }
        if (c.slotB >= 0) fbAttachTexture(fb, c.slotB, 0, tex(txtCreate(c.sizeA, c.sizeA, c.typeB)));
        LogCapture log;
        // Attachments are made and validated here, when a dirty framebuffer becomes current, and
        // not when the textures were handed over. The capture starts just before, so it holds the
        // lines of this step.
        EXPECT_EQ(fbSetCurrent(fb), c.result);
        // Only a successful validation clears the dirty flag.
        EXPECT_EQ(fb->dirty, c.result == 0);
        EXPECT_EQ(fb->width, c.w);
        EXPECT_EQ(fb->height, c.h);
        EXPECT_EQ(viewport(), (std::vector<GLint>{0, 0, c.w, c.h}));
        // The binding and the viewport change even when validation fails, so a caller has to look
        // at the result before drawing.
        EXPECT_EQ(boundFramebuffer(), (GLint)fb->glName);
        if (c.result) {
            // The list has no gaps: with slots 2 and 4 filled, entry 1 is GL_COLOR_ATTACHMENT2, so
            // fragment output 1 goes to attachment 2.
            EXPECT_EQ(std::vector<GLenum>(fb->drawBuffers, fb->drawBuffers + fb->drawBufferCount), c.drawBuffers);
            for (size_t i = 0; i < c.drawBuffers.size(); i++) {
                GLint db = 0;
                glGetIntegerv(GL_DRAW_BUFFER0 + (GLenum)i, &db);
                EXPECT_EQ((GLenum)db, c.drawBuffers[i]);
            }
            EXPECT_EQ(log.text, "");
        } else {
            char invalid[128];
            // The GL name is known only at run time, so the line is put together here. The
            // bracketed prefix with its number is part of the match.
            snprintf(invalid, sizeof(invalid), "[setcurrent :  168]\"Framebuffer object %u (%s) not valid\"",
                     fb->glName, c.name);
            EXPECT_TRUE(log.contains(c.line)) << log.text;
            EXPECT_TRUE(log.contains(invalid)) << log.text;
            // Still dirty: the next bind validates (and complains) again.
            LogCapture again;
            EXPECT_EQ(setcurrent(fb), 0);
            EXPECT_TRUE(again.contains(invalid));
        }
        fbSetCurrent(nullptr);
    }
}

// The third argument of fbAttachTexture picks the cube face. Faces count +X, -X, +Y, -Y, +Z, -Z
// from 0, so 3 is negative Y.
TEST_F(FramebufferGl, CubeFaceAttachment)
{
    Framebuffer* fb = create("cube face");
    Texture* cube = tex(txtCreateCubeMap(false));
    // Collects log output during the test without checking it.
    LogCapture quiet;
    fbAttachTexture(fb, FB_COLOR0, 3, cube);
    ASSERT_EQ(fbSetCurrent(fb), 1);
    GLint face = 0, level = -1;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE, &face);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL,
                                          &level);
    EXPECT_EQ((GLenum)face, (GLenum)GL_TEXTURE_CUBE_MAP_NEGATIVE_Y);
    EXPECT_EQ(level, 0);
    EXPECT_EQ(fb->width, 512);
}

TEST_F(FramebufferGl, DepthAndTwoColourTargetsClearAndReadBack)
{
    Framebuffer* fb = create("gbuffer");
    Texture* albedo = tex(txtCreate(48, 24, IMG_RGBA8));
    Texture* normal = tex(txtCreate(48, 24, IMG_RGBA16F));
    Texture* depth = tex(txtCreate(48, 24, IMG_DEPTH32F));
    fbAttachTexture(fb, FB_COLOR0, 0, albedo);
    fbAttachTexture(fb, FB_COLOR0 + 1, 0, normal);
    fbAttachTexture(fb, FB_DEPTH, 0, depth);
    // Attaching uploaded each texture and dropped its CPU pixels.
    EXPECT_NE(albedo->glName, 0u);
    EXPECT_EQ(albedo->images[0]->pixels, nullptr);
    // Saves the default framebuffer, which fbPop brings back after the clears. The final check for
    // binding 0 relies on this pair.
    fbPush();
    ASSERT_EQ(fbSetCurrent(fb), 1);
    // The second colour holds -2 and 8, which an 8-bit target would clamp to 0 and 1. The four
    // values are exact in half floats, so they are compared without tolerance.
    const GLfloat a[4] = {1.0f, 0.5f, 0.0f, 1.0f}, n[4] = {-2.0f, 0.25f, 8.0f, 0.5f};
    // The index counts draw buffers, not attachments. Here the two agree, because the colour slots
    // are filled without a gap.
    glClearBufferfv(GL_COLOR, 0, a);
    glClearBufferfv(GL_COLOR, 1, n);
    // 0.375 has an exact binary form and comes back unchanged from a 32-bit float depth texture.
    const GLfloat depthValue = 0.375f;
    glClearBufferfv(GL_DEPTH, 0, &depthValue);
    fbPop();
    std::vector<uint8_t> c0 = glReadFramebufferRGBA8(fb->glName, GL_COLOR_ATTACHMENT0, 0, 0, 48, 24);
    std::vector<float> c1 = glReadFramebufferFloat(fb->glName, GL_COLOR_ATTACHMENT1, 0, 0, 48, 24);
    std::vector<float> d = glReadFramebufferDepth(fb->glName, 0, 0, 48, 24);
    EXPECT_EQ((std::vector<uint8_t>(c0.begin(), c0.begin() + 4)), (std::vector<uint8_t>{255, 128, 0, 255}));
    // Checking the last pixel as well as the first shows that the clear reached the far corner.
    EXPECT_EQ((std::vector<uint8_t>(c0.end() - 4, c0.end())), (std::vector<uint8_t>{255, 128, 0, 255}));
    EXPECT_EQ((std::vector<float>(c1.end() - 4, c1.end())), (std::vector<float>{-2.0f, 0.25f, 8.0f, 0.5f}));
    EXPECT_FLOAT_EQ(d[0], 0.375f);
    EXPECT_FLOAT_EQ(d.back(), 0.375f);
    // The texture read-back sees the same.
    EXPECT_EQ(glReadTextureRGBA8(albedo->glName, GL_TEXTURE_2D, 0)[1], 128);
    EXPECT_EQ(boundFramebuffer(), 0);
}

// Fills the stack to its limit of seven, checks that an eighth push is refused, unwinds it step by
// step and then pops once too often.
TEST_F(FramebufferGl, StackOrderAndLimits)
{
    Framebuffer* fbs[8];
    for (int i = 0; i < 8; i++) {
        char name[16];
        snprintf(name, sizeof(name), "level%d", i);
        // Each level gets its own size, from 8x4 up to 15x11, so the viewport after a pop
        // identifies the framebuffer restored.
        fbs[i] = target(name, 8 + i, 4 + i);
    }
    // Seven pushes, each saving the framebuffer made current just before.
    for (int i = 0; i < 7; i++) {
        // Push 0 saves the default framebuffer and push i saves fbs[i - 1]. After the loop fbs[6]
        // is current but not on the stack.
        EXPECT_EQ(fbPush(), 1);
        fbSetCurrent(fbs[i]);
    }
    EXPECT_EQ(FramebufferStack.top, 7);
    {
        LogCapture log;
        EXPECT_EQ(fbPush(), 0);
        // The message names the newest saved entry, which is level5, and not the current
        // framebuffer level6.
        EXPECT_EQ(log.text, "\x1b[31m[fbPush :  304]\"Framebuffer stack overflow! (current top:level5)\"\x1b[39m\n");
        EXPECT_EQ(FramebufferStack.top, 7);
    }
    // This one is not pushed, so the first pop replaces it and it does not return.
    fbSetCurrent(fbs[7]);
    for (int i = 6; i >= 0; i--) {
        fbPop();
        // The entry saved by push i comes back at step i: fbs[5] for i = 6, down to the default
        // framebuffer for i = 0.
        Framebuffer* expect = i == 0 ? nullptr : fbs[i - 1];
        EXPECT_EQ(fbCurrent, expect) << i;
        EXPECT_EQ(boundFramebuffer(), expect ? (GLint)expect->glName : 0) << i;
        EXPECT_EQ(viewport(), expect ? (std::vector<GLint>{0, 0, expect->width, expect->height})
                                     : (std::vector<GLint>{0, 0, 192, 108}))
            << i;
    }
    LogCapture log;
    fbSetCurrent(fbs[2]);
    fbPop();
    EXPECT_EQ(log.text, "\x1b[31m[fbPop :  320]\"Framebuffer stack underflow! (current bottom:<default>)\"\x1b[39m\n");
    // A pop on an empty stack is logged and leaves the current framebuffer and its binding alone.
    EXPECT_EQ(fbCurrent, fbs[2]);
    EXPECT_EQ(boundFramebuffer(), (GLint)fbs[2]->glName);
}

// fbSetup has to make the other target current for a moment to validate it, and must then return
// to the one the caller was using.
TEST_F(FramebufferGl, SetupOfAnotherTargetKeepsTheCurrentOneEvenOnAFullStack)
{
    Framebuffer* current = target("current", 16, 16);
    Framebuffer* other = target("other", 8, 8);
    fbSetCurrent(current);
    EXPECT_EQ(fbSetup(other), 1);
    EXPECT_FALSE(other->dirty);
    EXPECT_EQ(fbCurrent, current);
    EXPECT_EQ(boundFramebuffer(), (GLint)current->glName);
    EXPECT_EQ(FramebufferStack.top, 0);
    // With seven entries held the bracket's push is refused; the caller's entries stay.
    for (int i = 0; i < 7; i++) fbPush();
    Framebuffer* third = target("third", 4, 4);
    LogCapture log;
    // The setup must still succeed and restore the current target without its saved entry. A pop
    // for the refused push would take one of the caller's entries and leave the top at 6.
    EXPECT_EQ(fbSetup(third), 1);
    EXPECT_TRUE(log.contains("Framebuffer stack overflow!"));
    EXPECT_EQ(FramebufferStack.top, 7);
    EXPECT_EQ(fbCurrent, current);
    EXPECT_EQ(boundFramebuffer(), (GLint)current->glName);
    EXPECT_EQ(viewport(), (std::vector<GLint>{0, 0, 16, 16}));
}

TEST_F(FramebufferGl, AttachingToTheCurrentTargetRevalidatesAtOnce)
{
    Framebuffer* fb = target("live", 16, 16);
    ASSERT_EQ(fbSetCurrent(fb), 1);
    Texture* bigger = tex(txtCreate(8, 8, IMG_RGBA8));
    // The target is current, so the new attachment is validated within this call and the result is
    // that of the validation.
    EXPECT_EQ(fbAttachTexture(fb, FB_COLOR0 + 1, 0, bigger), 1);
    EXPECT_FALSE(fb->dirty);
    EXPECT_EQ(fb->drawBufferCount, 2);
    // The new texture is 8x8 despite its variable name, and the framebuffer's size drops from 16
    // to 8 with it.
    EXPECT_EQ(fb->width, 8);
    // An uploaded texture is neither uploaded again nor stripped.
    GLuint name = bigger->glName;
    Texture* kept = tex(txtCreate(8, 8, IMG_RGBA8));
    // Uploading before attaching makes the difference: this texture keeps its CPU pixels, whereas
    // attaching a texture not yet uploaded drops them.
    txtSetupForGL(kept);
    EXPECT_EQ(fbAttachTexture(fb, FB_COLOR0 + 2, 0, kept), 1);
    EXPECT_NE(kept->images[0]->pixels, nullptr);
    EXPECT_EQ(bigger->glName, name);
    LogCapture log;
    EXPECT_EQ(fbAttachTexture(fb, 6, 0, kept), 0);
    EXPECT_EQ(fbAttachTexture(nullptr, FB_COLOR0, 0, kept), 0);
    EXPECT_TRUE(log.contains("[fbAttachTexture :  210]\"Invalid attachment slot 6 for framebuffer live\""));
}

// The source is exactly twice the size of the destination, so a scaled copy and a plain cut of the
// lower left part give different pictures.
TEST_F(FramebufferGl, CopiesTakeTheCommonLowerLeftRectangle)
{
    Framebuffer* big = target("big", 192, 108, IMG_RGBA8, true);
    Framebuffer* half = target("half", 96, 54, IMG_RGBA8, true);
    fbSetCurrent(big);
    // Quadrants of different colours, cut at (60, 40) so that the copy sees all four.
    glEnable(GL_SCISSOR_TEST);
    const int cut[2] = {60, 40};
    const GLfloat colours[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
    for (int q = 0; q < 4; q++) {
        // Bit 0 of q picks the right side and bit 1 the upper side. For q = 3 the rectangle starts
        // at (60, 40), measures 132 by 68 and is white.
        int x0 = q & 1 ? cut[0] : 0, y0 = q & 2 ? cut[1] : 0;
        glScissor(x0, y0, q & 1 ? 192 - cut[0] : cut[0], q & 2 ? 108 - cut[1] : cut[1]);
        glClearBufferfv(GL_COLOR, 0, colours[q]);
    }
    // Scissoring also limits buffer clears. Left on, the depth clear would reach just the last
    // quadrant and miss the pixel (10, 10) read below.
    glDisable(GL_SCISSOR_TEST);
    const GLfloat depthValue = 0.25f;
    glClearBufferfv(GL_DEPTH, 0, &depthValue);
    fbSetCurrent(nullptr);

    LogCapture log;
    fbCopyFramebufferAttachment(big, FB_COLOR0, half, FB_COLOR0);
    fbCopyFramebufferAttachment(big, FB_DEPTH, half, FB_DEPTH);
    EXPECT_EQ(log.text, "");
    EXPECT_EQ(FramebufferStack.top, 0);
    EXPECT_EQ(boundFramebuffer(), 0);
    // An unscaled copy keeps the cut at (60, 40). Scaling would move it to (30, 20) and this
    // comparison would fail.
    EXPECT_EQ(glReadFramebufferRGBA8(half->glName, GL_COLOR_ATTACHMENT0, 0, 0, 96, 54),
              glReadFramebufferRGBA8(big->glName, GL_COLOR_ATTACHMENT0, 0, 0, 96, 54));
    // The top right pixel of the small target lies beyond the cut in both directions, so it must
    // be white.
    std::vector<uint8_t> corner = glReadFramebufferRGBA8(half->glName, GL_COLOR_ATTACHMENT0, 95, 53, 1, 1);
    EXPECT_EQ(corner, (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_FLOAT_EQ(glReadFramebufferDepth(half->glName, 10, 10, 1, 1)[0], 0.25f);
}

TEST_F(FramebufferGl, CopyWithAnInvalidSlotChangesNothing)
{
    Framebuffer* a = target("a", 16, 16);
    Framebuffer* b = target("b", 16, 16);
    fbSetCurrent(b);
    // With b saved and a current, a stray pop on the refusal path would show as a changed current
    // framebuffer and a top of 0.
    fbPush();
    fbSetCurrent(a);
    struct Case {
        int sourceSlot, destinationSlot;
        const char* format;
        // The framebuffer whose GL name the message must carry: the source for a bad source slot,
        // the destination for a bad destination slot.
        Framebuffer* named;
    } cases[] = {
        {1, FB_COLOR0, "[fbCopyFramebufferAttachment :  356]\"Invalid source attachment 1 for framebuffer %u <a>\\n\"",
         a},
        {FB_COLOR0, 1,
         "[fbCopyFramebufferAttachment :  368]\"Invalid destination attachment 1 for framebuffer %u <b>\\n\"", b},
    };
    for (const Case& c : cases) {
        LogCapture log;
        fbCopyFramebufferAttachment(a, c.sourceSlot, b, c.destinationSlot);
        char line[160];
        snprintf(line, sizeof(line), c.format, c.named->glName);
        EXPECT_TRUE(log.contains(line)) << log.text;
        EXPECT_EQ(FramebufferStack.top, 1);
        EXPECT_EQ(fbCurrent, a);
        EXPECT_EQ(boundFramebuffer(), (GLint)a->glName);
    }
}

TEST_F(FramebufferGl, CommandPathFromAnotherThread)
{
    Framebuffer* created = nullptr;
    // Starts at -1 so that neither result of fbSetup can be mistaken for a call that did not
    // happen.
    int setup = -1;
    Framebuffer* pending = target("pending", 8, 8);
    bool finished = false;
    LogCapture log;
    // The lambda works on this function's locals by reference, so the thread has to be joined
    // before they go out of scope.
    std::thread child([&] {
        // fbCreate and fbSetup called off the main thread become commands. They run when the main
        // thread calls noxProcessCommands, which returns how many it ran.
        created = fbCreate("from child");
        setup = fbSetup(pending);
        fbPush();  // checked entry point: logs, and pushes all the same
        finished = true;
    });
    // The main thread drains until the child is through both commands.
    for (int ran = 0; ran < 2;) ran += noxProcessCommands();
    // Joining also makes the child's writes to the plain variables visible here, so they are read
    // only after it.
    child.join();
    ASSERT_TRUE(finished);
    ASSERT_NE(created, nullptr);
    // Registered by hand, since this framebuffer did not come from create().
    track(created);
    EXPECT_STREQ(created->name, "from child");
    EXPECT_TRUE(created->dirty);
    EXPECT_EQ(setup, 1);
    EXPECT_FALSE(pending->dirty);
    EXPECT_TRUE(
        log.contains("[noxAssertMainThread :   73]\"Executing command from child thread:<engine/mox_framebuffer:"))
        << log.text;
    // The single entry comes from the child's own push, as fbSetup leaves the depth unchanged.
    EXPECT_EQ(FramebufferStack.top, 1);
}

}  // namespace
