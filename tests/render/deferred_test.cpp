// deferred_test.cpp - the shared deferred objects: jitter values, view rays and planes without GL; on
// llvmpipe the one-time creation, the Clear layer, every program building, and missing shader files.
#include "render/deferred.h"

#include <math.h>
#include <string.h>

#include "core/random.h"
#include "engine/mox_shader.h"
#include "render/deferred_composite.h"
#include "render/deferred_lights.h"
#include "tests/render/render_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/pass_marks.h"
#include "tests/support/temp_dir.h"

// Checks the deferred renderer's shared state in two stages. The first tests call plain functions
// with hand-worked numbers: the noise fill, view rays, depth planes, projection parameters and
// pass size. The fixture tests then work on the global deferredState and deferredTargets, which
// are already set up when each body starts. Because those globals, the size override and the data
// path outlive a test, a test that changes them puts them back before it ends. The last test swaps
// in a whole set of failed programs and runs complete frames with it.
TEST(DeferredNoise, GoldenTexelsFromTheFixedSeed)
{
    struct Case {
        int texel;
        float c, s, jitter;
    } cases[] = {
        {0, 0.864290f, 0.502993f, 0.000000f},
        {1, 0.975390f, 0.220487f, 0.671072f},
        {5, 0.999810f, 0.019510f, 0.762017f},
        {15, 0.968936f, 0.247310f, 0.979492f},
    };
    float noise[64];
    xorshiftSeed(1, 2, 3);  // whatever an earlier user left: the fill seeds itself
    deferredFillNoise(noise);
    // Each texel is four floats: cosine, sine, jitter and an unused zero. Texel 5 therefore starts
    // at noise[20], and the 16 texels fill the 64 floats exactly.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texel);
        EXPECT_NEAR(noise[4 * c.texel + 0], c.c, 1e-6);
        EXPECT_NEAR(noise[4 * c.texel + 1], c.s, 1e-6);
        EXPECT_NEAR(noise[4 * c.texel + 2], c.jitter, 1e-6);
        EXPECT_EQ(noise[4 * c.texel + 3], 0.0f);
    }
}

TEST(DeferredNoise, UnitRotationsWithinAnEighthTurnAndTheGeneratorMovesOn)
{
    float noise[64], again[64];
    deferredFillNoise(noise);
    // This draw moves the generator one step past the first fill, so the second fill starts from a
    // different state. Equal bytes then prove that the fill does not depend on where the generator
    // stood.
    uint32_t after = xorshiftNext();
    deferredFillNoise(again);
    EXPECT_EQ(memcmp(noise, again, sizeof(noise)), 0);
    EXPECT_EQ(xorshiftNext(), after);  // the generator keeps the state the fill left
    for (int i = 0; i < 16; i++) {
        float c = noise[4 * i], s = noise[4 * i + 1];
        EXPECT_NEAR(c * c + s * s, 1.0f, 1e-5) << i;
        float angle = atan2f(s, c);
        EXPECT_GE(angle, 0.0f) << i;
        // 0.7853982 is pi / 4, an eighth of a turn; the extra 1e-6 absorbs the rounding of atan2f.
        EXPECT_LE(angle, 0.7853982f + 1e-6f) << i;
        EXPECT_GE(noise[4 * i + 2], 0.0f);
        EXPECT_LE(noise[4 * i + 2], 1.0f);
    }
}

TEST(DeferredMaths, ViewRaysOfTheQuadCorners)
{
    // fov 45 at 1920 x 1080: t = 2 tan(22.5) = 0.8284271, a = 16/9 t = 1.4727593.
    struct Case {
        // u and v run from 0 to 1 with v = 0 at the bottom, and the ray is ((u - 0.5) * a, (v -
        // 0.5) * t, -1). For u = 1 that gives 0.5 * 1.4727593 = 0.73637965.
        float u, v, x, y;
    } cases[] = {
        {0, 0, -0.73637965f, -0.41421356f},
        {1, 0, 0.73637965f, -0.41421356f},
        {1, 1, 0.73637965f, 0.41421356f},
        {0, 1, -0.73637965f, 0.41421356f},
    };
    for (const Case& c : cases) {
        float ray[3];
        deferredViewRay(45.0f, 1920, 1080, c.u, c.v, ray);
        EXPECT_NEAR(ray[0], c.x, 1e-6) << c.u << "," << c.v;
        EXPECT_NEAR(ray[1], c.y, 1e-6) << c.u << "," << c.v;
        EXPECT_EQ(ray[2], -1.0f);
    }
    // The height is that of the view at distance 1, 2 tan(fov / 2), so 90 degrees gives 2 tan(45)
    // = 2.
    EXPECT_NEAR(deferredViewHeight(45.0f), 0.8284271f, 1e-6);
    EXPECT_NEAR(deferredViewHeight(90.0f), 2.0f, 1e-6);
}

TEST(DeferredMaths, PlanesAndProjectionParameters)
{
    float p[4];
    deferredNearFarPlane(0.1f, 1000.0f, p);
    EXPECT_FLOAT_EQ(p[0], 0.1f);
    EXPECT_FLOAT_EQ(p[1], 1000.0f);
    // The third value is twice the product of near and far, 2 * 0.1 * 1000 = 200, and the fourth
    // is far minus near. The product is formed in double from the float 0.1f, so the expected
    // value is rounded to float only once.
    EXPECT_FLOAT_EQ(p[2], (float)(2.0 * (double)0.1f * 1000.0));
    EXPECT_FLOAT_EQ(p[3], 999.9f);

    struct Case {
        float fov;
        int w, h;
        float x, y;
    } cases[] = {
        {45, 1920, 1080, 1.4727593f, 0.8284271f},
        {90, 512, 512, 2.0f, 2.0f},
        {90, 100, 0, 0.0f, 2.0f},  // a zero-sized target gives no aspect instead of a division by zero
    };
    for (const Case& c : cases) {
        // p still holds the planes from above, 200 and 999.9 in its last two places, so the zero
        // checks also prove that the call writes all four values. x is the height times w / h:
        // 0.8284271 * 1920 / 1080 = 1.4727593.
        deferredProjectionParams(c.fov, c.w, c.h, p);
        EXPECT_NEAR(p[0], c.x, 1e-6);
        EXPECT_NEAR(p[1], c.y, 1e-6);
        EXPECT_EQ(p[2], 0.0f);
        EXPECT_EQ(p[3], 0.0f);
    }
}

TEST(DeferredMaths, PassSizeFollowsTheOverride)
{
    Image image = {};
    image.width = 1920;
    image.height = 1080;
    Texture texture = {};
    texture.images[0] = &image;
    int w, h;
    deferredPassSize(&texture, &w, &h);
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
    // w and h still hold 1920 and 1080 here, so a null texture has to write the zeros and may not
    // leave the outputs alone.
    deferredPassSize(nullptr, &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    deferredSizeOverride = {1, 512, 512};
    deferredPassSize(&texture, &w, &h);
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 512);
    // The override is global and wins over the texture's size; left set, it would force 512 x 512
    // on later passes in this process.
    deferredSizeOverride = {};
}

using DeferredTargetsGl = DeferredGl;

TEST_F(DeferredTargetsGl, CreationHappensOnce)
{
    int nextId = shaderNextId;
    DeferredTargets before = deferredTargets;
    ShaderProgram* composite = deferredState.programs[DEFERRED_COMPOSITE];
    deferredInit();
    deferredCreateTargets();
    // An unchanged id counter shows that no shader was built a second time, which comparing the
    // pointers alone could miss.
    EXPECT_EQ(shaderNextId, nextId);
    EXPECT_EQ(memcmp(&before, &deferredTargets, sizeof(before)), 0);
    EXPECT_EQ(deferredState.programs[DEFERRED_COMPOSITE], composite);
    EXPECT_STREQ(deferredTargets.deep->name, "deferred_deep");
    EXPECT_STREQ(deferredTargets.linearDepth->name, "deferred_linear_depth");
    EXPECT_EQ(deferredTargets.deepShadow->slots[FB_DEPTH].texture, deferredTargets.depthTexture);
    EXPECT_EQ(deferredTargets.normalMaterial->slots[FB_COLOR0].texture, deferredTargets.normalMaterialTexture);
    EXPECT_EQ(deferredTargets.depthTexture->images[0]->width, RT_W);
    EXPECT_EQ(deferredTargets.depthTexture->images[0]->height, RT_H);
}

TEST_F(DeferredTargetsGl, EveryProgramBuilds)
{
    for (int i = 0; i < DEFERRED_PROGRAM_COUNT; i++) {
        // Stops the test on an empty slot, since the next line reads through the pointer.
        ASSERT_NE(deferredState.programs[i], nullptr) << deferredProgramSources[i].fragment;
        EXPECT_EQ(deferredState.programs[i]->failed, 0u) << deferredProgramSources[i].fragment;
    }
    for (int i = 0; i < DEFERRED_CS_COUNT; i++)
        EXPECT_NE(deferredState.compute[i], nullptr) << deferredComputeSources[i];
    ASSERT_NE(deferredState.noiseTexture, nullptr);
    EXPECT_NE(deferredState.noiseTexture->images[0]->pixels, nullptr);  // the CPU copy stays
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
}

TEST_F(DeferredTargetsGl, ClearLayerGivesTheEmptyValuesAndRestoresTheFramebuffer)
{
    // Dirty every target first so that the clear has something to undo.
    rtFillGbuffer(rtPlainFill(0.5f, 0.25f, 0.125f, 0, 0, -1, 0.5f));
    fbSetCurrent(deferredTargets.deepShadow);
    glClearColor(3, 3, 3, 3);
    glClear(GL_COLOR_BUFFER_BIT);
    Framebuffer* mine = rtFb("test_clear_previous");
    Texture* colour = rtTex(RT_W, RT_H, IMG_RGBA8);
    fbAttachTexture(mine, FB_COLOR0, 0, colour);
    ASSERT_TRUE(fbSetCurrent(mine));
    // Together with fbCurrent this shows that the clear pops whatever it pushes. The GL query
    // further down checks the real binding, which could differ from the tracked one.
    int depth = FramebufferStack.top;

    {
        PassMarks marks;
        deferredClearTargets();
        EXPECT_EQ(marks.marks, "clear+ clear-");
    }
    EXPECT_EQ(fbCurrent, mine);
    EXPECT_EQ(FramebufferStack.top, depth);
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ((GLuint)bound, mine->glName);

    struct Case {
        Texture* texture;
        float r, g, b, a;
    } cases[] = {
        {deferredTargets.colorTexture, 0, 0, 0, 1},
        {deferredTargets.normalMaterialTexture, 1, 1, 1, 1},
        {deferredTargets.lightTexture, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<float> px = rtReadTexture(c.texture);
        const float* p = rtPixel(px, RT_W / 2, RT_H / 2);
        EXPECT_FLOAT_EQ(p[0], c.r);
        EXPECT_FLOAT_EQ(p[1], c.g);
        EXPECT_FLOAT_EQ(p[2], c.b);
        EXPECT_FLOAT_EQ(p[3], c.a);
    }
    // The fill above left depth 0.5 everywhere. Reading the first and last pixel, which are
    // opposite corners, shows that the clear reaches the whole target.
    std::vector<float> d = glReadFramebufferDepth(deferredTargets.deep->glName, 0, 0, RT_W, RT_H);
    EXPECT_FLOAT_EQ(d[0], 1.0f);
    EXPECT_FLOAT_EQ(d[RT_W * RT_H - 1], 1.0f);
    fbSetCurrent(nullptr);
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
}

// Missing or broken shader files: every program slot holds a failed record after the loader's log lines,
// and every pass is skipped without a GL error, frame after frame, and without a log line after the first frame.
TEST_F(DeferredTargetsGl, MissingShaderFilesSkipThePasses)
{
    // Missing files give stages without GL shaders; files that do not compile give programs that GL has
    // but cannot use (making one current would be a GL error). Both are failed records in their slots.
    for (bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "files that do not compile" : "missing files");
        // A copy by value keeps the pointers to the working programs while the slots are refilled
        // with failed ones.
        DeferredState saved = deferredState;
        TempDir empty;
        dataSetBasePath((empty.path + "/").c_str());
        if (broken) {
            for (int i = 0; i < DEFERRED_PROGRAM_COUNT; i++) {
                empty.write(deferredProgramSources[i].vertex, "#version 450 core\nvoid main() { nonsense }\n");
                empty.write(deferredProgramSources[i].fragment, "#version 450 core\nvoid main() { nonsense }\n");
            }
            for (int i = 0; i < DEFERRED_CS_COUNT; i++)
                empty.write(deferredComputeSources[i], "#version 450 core\nvoid main() { nonsense }\n");
        }
        // With the flag still set, deferredInit would return without loading anything, as
        // CreationHappensOnce relies on.
        deferredState.initialised = 0;
        {
            LogCapture log;
            deferredInit();
            EXPECT_NE(log.text.find("basic_directional_defered.fsh"), std::string::npos) << log.text;
            EXPECT_NE(log.text.find("render_ssr.comp"), std::string::npos) << log.text;
        }
        for (ShaderProgram* p : deferredState.programs) {
            ASSERT_NE(p, nullptr);
            EXPECT_NE(p->failed, 0u);
            EXPECT_FALSE(shaderUsable(p));
            // Restoring the saved state overwrites these slots, so each failed record is handed to
            // the fixture while its pointer is still known.
            glFixtureKeep(p);
        }
        for (ShaderProgram* p : deferredState.compute) {
            ASSERT_NE(p, nullptr);
            EXPECT_NE(p->failed, 0u);
            EXPECT_FALSE(shaderUsable(p));
            glFixtureKeep(p);
        }

        Camera camera;
        rtCamera(&camera, 60, 0.1f, 100);
        Light directional;
        directional.lit = 1;
        directional.lightType = LIGHT_DIRECTIONAL;
        Light* light = &directional;
        Framebuffer* target = rtFb("test_missing_target");
        Texture* colour = rtTex(RT_W, RT_H, IMG_RGBA16F);
        fbAttachTexture(target, FB_COLOR0, 0, colour);
        // Both optional effects are switched on so that their passes also meet failed programs.
        deferredState.hbaoEnabled = 1;
        deferredState.ssrEnabled = 1;
        for (int frame = 0; frame < 3; frame++) {
            LogCapture log;
            // The begin call succeeds even though no program is usable, and it leaves a
            // framebuffer pushed that the fbPop after the light has to take off again.
            ASSERT_TRUE(deferredRenderBegin(&camera, deferredTargets.deepShadow));
            deferredRenderLight(&camera, light, deferredTargets.deep);
            fbPop();
            deferredRenderComposite(&camera, target, 3);
            EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR) << frame;
            // The first frame may still log; the second and third must be silent, so a broken
            // installation does not flood the log.
            if (frame > 0) {
                EXPECT_EQ(log.text, "") << frame;
            }
        }
        deferredState.hbaoEnabled = 0;
        deferredState.ssrEnabled = 0;
        glDisable(GL_BLEND);
        // This is the noise texture of the second deferredInit. It has to be freed before the next
        // line, after which the field points to the saved texture again.
        txtFree(deferredState.noiseTexture);
        deferredState = saved;
        // The path is global too; without this, later loads would look in the temporary directory.
        dataSetBasePath(DEMO_ASSETS_DIR "/");
    }
}
