// deferred_lights_test.cpp - the light passes: program choice and cut-off without GL; on llvmpipe the
// light target of known G-buffers against hand-worked values (N.L, shadows, spot cone, point fall-off).
#include "render/deferred_lights.h"

#include <math.h>

#include "engine/mox_shader.h"
#include "engine/sampler.h"
#include "tests/render/render_fixture.h"
#include "tests/support/log_capture.h"

TEST(DeferredLightChoice, TableOfFlagsAndKinds)
{
    struct Case {
        int casts, lit, type, volumetric;
        int program, timer;
    } cases[] = {
        {0, 0, 0, 0, -1, DEFERRED_TIMER_NONE},
        {0, 0, 2, 1, -1, DEFERRED_TIMER_NONE},
        {0, 1, 0, 0, DEFERRED_DIR_PLAIN, DEFERRED_TIMER_NONE},
        {0, 1, 0, 1, DEFERRED_DIR_PLAIN, DEFERRED_TIMER_NONE},
        {0, 1, 1, 0, DEFERRED_SPOT_LIT, DEFERRED_TIMER_NONE},
        {0, 1, 2, 0, DEFERRED_POINT, DEFERRED_TIMER_NONE},
        {1, 1, 0, 0, DEFERRED_DIR_SHADOWED, DEFERRED_TIMER_DIRECTIONAL},
        {1, 1, 0, 1, DEFERRED_DIR_SHADOWED_VOLUMETRIC, DEFERRED_TIMER_DIRECTIONAL},
        {1, 1, 1, 0, DEFERRED_SPOT_SHADOWED_LIT, DEFERRED_TIMER_NONE},
        {1, 1, 1, 1, DEFERRED_SPOT_SHADOWED_LIT_VOLUMETRIC, DEFERRED_TIMER_SPOT_VOLUMETRIC},
        {1, 1, 2, 0, -1, DEFERRED_TIMER_NONE},
        {1, 0, 1, 0, DEFERRED_SPOT_SHADOWED, DEFERRED_TIMER_NONE},
        {1, 0, 1, 1, DEFERRED_SPOT_SHADOWED, DEFERRED_TIMER_NONE},
        {1, 0, 0, 0, -1, DEFERRED_TIMER_NONE},
        {1, 0, 2, 0, -1, DEFERRED_TIMER_NONE},
        {0, 1, 3, 0, -1, DEFERRED_TIMER_NONE},
        {1, 1, -1, 0, -1, DEFERRED_TIMER_NONE},
    };
    for (const Case& c : cases) {
        DeferredLightChoice choice = deferredChooseLightProgram(c.casts, c.lit, c.type, c.volumetric);
        EXPECT_EQ(choice.program, c.program) << c.casts << c.lit << c.type << c.volumetric;
        EXPECT_EQ(choice.timer, c.timer) << c.casts << c.lit << c.type << c.volumetric;
    }
}

TEST(DeferredLightChoice, CutoffIsHalfTheConeAngle)
{
    struct Case {
        int type;
        float fov, cutoff;
    } cases[] = {
        {LIGHT_POINT, 10.0f, 0.70710678f},  // a point light always uses 90 degrees
        {LIGHT_SPOT, 40.0f, 0.93969262f},
        {LIGHT_SPOT, 90.0f, 0.70710678f},
        {LIGHT_DIRECTIONAL, 0.0f, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(deferredLightCutoff(c.type, c.fov), c.cutoff, 1e-7) << c.type << " " << c.fov;
}

// World position of pixel centre (c, r) on the plane z for a camera at the origin with fov.
static void rtPlanePoint(int c, int r, float fov, float z, float* out)
{
    float t = 2.0f * tanf(fov * 0.5f * 3.14159265f / 180.0f);
    float a = t * RT_W / RT_H;
    out[0] = ((c + 0.5f) / RT_W - 0.5f) * a * z;
    out[1] = ((r + 0.5f) / RT_H - 0.5f) * t * z;
    out[2] = z;
}

class DeferredLightsGl : public DeferredGl {
protected:
    Camera camera;
    void SetUp() override
    {
        DeferredGl::SetUp();
        if (IsSkipped()) return;
        rtCamera(&camera, 60, 0.1f, 100);
    }
    // Runs the light passes of the lights and returns the light texture.
    std::vector<float> runLights(std::initializer_list<Light*> lights)
    {
        EXPECT_TRUE(deferredRenderBegin(&camera, deferredTargets.deepShadow));
        for (Light* l : lights) deferredRenderLight(&camera, l, deferredTargets.deep);
        fbPop();
        glDisable(GL_BLEND);
        EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
        return rtReadTexture(deferredTargets.lightTexture);
    }
};

static void rtSetLight(Light* light, int type, int lit, int casts, const float* dir, const float* pos,
                       const float* colour)
{
    light->lightType = type;
    light->lit = (uint8_t)lit;
    light->castsShadows = (uint8_t)casts;
    rtPlaceLight(light, dir, pos);
    for (int i = 0; i < 4; i++) light->diffuse[i] = colour[i];
}

TEST_F(DeferredLightsGl, DirectionalLightGivesNDotL)
{
    const float s = 0.70710678f;
    GbufFill fill = rtPlainFill(0.5f, 0.8f, 1.0f, 0, 0, -1, rtDepthOf(10, 0.1f, 100));
    fill.normal[1][0] = s;  // right half faces the camera and +x
    fill.normal[1][2] = -s;
    fill.albedo[1][0] = fill.albedo[1][1] = fill.albedo[1][2] = 1.0f;
    fill.splitX = RT_W / 2;
    fill.backgroundRows = 4;
    fill.materialId[0] = 0;
    fill.materialId[1] = 3;
    const float colour[4] = {0.8f, 0.6f, 0.4f, 1.0f};
    struct Case {
        float dir[3];
        float ndlLeft, ndlRight;
    } cases[] = {
        {{0, 0, 1}, 1.0f, s},      // shining along the view: full on the facing plane
        {{s, 0, s}, s, 0.0f},      // from the left: the right half is edge-on
        {{-s, 0, s}, s, 1.0f},     // from the right: the right half faces it
        {{0, 0, -1}, 0.0f, 0.0f},  // from behind the planes
    };
    rtFillGbuffer(fill);
    for (const Case& c : cases) {
        Light light;
        const float origin[3] = {0, 0, 0};
        rtSetLight(&light, LIGHT_DIRECTIONAL, 1, 0, c.dir, origin, colour);
        rtClearLight();
        std::vector<float> px = runLights({&light});
        SCOPED_TRACE(testing::Message() << c.dir[0] << "," << c.dir[2]);
        const float* left = rtPixel(px, 10, 20);
        const float* right = rtPixel(px, 80, 20);
        for (int k = 0; k < 3; k++) {
            float albedo[3] = {0.5f, 0.8f, 1.0f};
            EXPECT_NEAR(left[k], colour[k] * albedo[k] * c.ndlLeft, 0.01f) << k;
            EXPECT_NEAR(right[k], colour[k] * c.ndlRight, 0.01f) << k;
        }
        // Background rows at the top stay dark.
        const float* sky = rtPixel(px, 10, RT_H - 1);
        EXPECT_EQ(sky[0] + sky[1] + sky[2], 0.0f);
    }
}

// Under the size override (a cube face) the light pass covers only the override's corner and reads the
// G-buffer pixel for pixel there.
TEST_F(DeferredLightsGl, SizeOverrideLightsOnlyTheCornerFromItsOwnPixels)
{
    GbufFill fill = rtPlainFill(0.25f, 0.25f, 0.25f, 0, 0, -1, rtDepthOf(10, 0.1f, 100));
    fill.albedo[1][0] = fill.albedo[1][1] = fill.albedo[1][2] = 1.0f;
    fill.splitX = 16;
    rtFillGbuffer(fill);
    rtClearLight();
    Light light;
    const float dir[3] = {0, 0, 1}, origin[3] = {0, 0, 0}, colour[4] = {1, 1, 1, 1};
    rtSetLight(&light, LIGHT_DIRECTIONAL, 1, 0, dir, origin, colour);
    deferredSizeOverride = {1, 32, 32};
    std::vector<float> px = runLights({&light});
    deferredSizeOverride = {};
    EXPECT_NEAR(rtPixel(px, 12, 10)[0], 0.25f, 0.01f);  // its own pixel, left of the split
    EXPECT_NEAR(rtPixel(px, 20, 10)[0], 1.0f, 0.01f);
    EXPECT_EQ(rtPixel(px, 40, 10)[0], 0.0f);  // outside the corner: not drawn
    EXPECT_EQ(rtPixel(px, 12, 40)[0], 0.0f);
}

// A directional light with four small shadow maps; map 0 holds an occluder over the left half of the
// light's box, in front of the lit plane.
class DeferredShadowGl : public DeferredLightsGl {
protected:
    Framebuffer* maps[4] = {};
    Texture* depths[4] = {};
    Light light;
    void SetUp() override
    {
        DeferredLightsGl::SetUp();
        if (IsSkipped()) return;
        const float dir[3] = {0, 0, 1}, origin[3] = {0, 0, 0}, colour[4] = {1, 1, 1, 1};
        rtSetLight(&light, LIGHT_DIRECTIONAL, 1, 1, dir, origin, colour);
        light.shadowMapCount = 4;
        for (int k = 0; k < 4; k++) {
            char name[32];
            snprintf(name, sizeof(name), "test_shadow_%d_%d", k, ::testing::UnitTest::GetInstance()->random_seed());
            maps[k] = rtFb(name);
            depths[k] = rtTex(32, 32, IMG_DEPTH32F);
            fbAttachTexture(maps[k], FB_DEPTH, 0, depths[k]);
            light.shadowMap[k] = maps[k];
            mat4Ortho(light.cascadeProjection[k], -12, 12, -8, 8, 0, 50);
            light.splits[k] = 1000.0f;
        }
        fbPush();
        for (int k = 0; k < 4; k++) {
            ASSERT_TRUE(fbSetCurrent(maps[k]));
            glViewport(0, 0, 32, 32);
            glDepthMask(GL_TRUE);
            glClearDepth(1.0);
            glClear(GL_DEPTH_BUFFER_BIT);
        }
        fbSetCurrent(maps[0]);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 16, 32);
        glClearDepth(0.1);  // an occluder at light depth 5, in front of the plane at 10 (0.2)
        glClear(GL_DEPTH_BUFFER_BIT);
        glClearDepth(1.0);
        glDisable(GL_SCISSOR_TEST);
        fbPop();
        rtFillGbuffer(rtPlainFill(1, 1, 1, 0, 0, -1, rtDepthOf(10, 0.1f, 100)));
    }
};

TEST_F(DeferredShadowGl, CasterDarkensWhatItCoversAndNothingElse)
{
    std::vector<float> px = runLights({&light});
    int shadowed = 0, lit = 0;
    for (int c = 0; c < RT_W; c++) {
        float p[3];
        rtPlanePoint(c, RT_H / 2, 60, 10, p);
        if (fabsf(p[0]) < 1.5f) continue;  // the filtered edge
        for (int r = 0; r < RT_H; r += 7) {
            float v = rtPixel(px, c, r)[0];
            if (p[0] < 0) {
                EXPECT_NEAR(v, 0.0f, 1e-3) << c << "," << r;
                shadowed++;
            } else {
                EXPECT_NEAR(v, 1.0f, 0.01f) << c << "," << r;
                lit++;
            }
        }
    }
    EXPECT_GT(shadowed, 100);
    EXPECT_GT(lit, 100);
}

// The plane (view depth 10) lies in cascade k when the cascades before k end at 5; only map k holds the
// occluder, and odd cascades see the light's box mirrored, so a wrong map or a wrong matrix moves the shadow.
TEST_F(DeferredShadowGl, EachDepthReadsTheMapAndMatrixOfItsCascade)
{
    for (int k = 0; k <= 4; k++) {
        SCOPED_TRACE(k);
        fbPush();
        for (int j = 0; j < 4; j++) {
            light.splits[j] = j < k ? 5.0f : 1000.0f;
            if (j & 1)
                mat4Ortho(light.cascadeProjection[j], 12, -12, -8, 8, 0, 50);
            else
                mat4Ortho(light.cascadeProjection[j], -12, 12, -8, 8, 0, 50);
            ASSERT_TRUE(fbSetCurrent(maps[j]));
            glViewport(0, 0, 32, 32);
            glDepthMask(GL_TRUE);  // the light passes leave depth writes off
            glClearDepth(1.0);
            glClear(GL_DEPTH_BUFFER_BIT);
            if (j != k) continue;
            glEnable(GL_SCISSOR_TEST);
            glScissor(0, 0, 16, 32);
            glClearDepth(0.1);
            glClear(GL_DEPTH_BUFFER_BIT);
            glClearDepth(1.0);
            glDisable(GL_SCISSOR_TEST);
        }
        fbPop();
        rtClearLight();
        std::vector<float> px = runLights({&light});
        int checked = 0;
        for (int c = 0; c < RT_W; c += 3) {
            float p[3];
            rtPlanePoint(c, RT_H / 2, 60, 10, p);
            if (fabsf(p[0]) < 1.5f) continue;
            // Beyond the last cascade (k = 4) nothing shadows.
            bool shadowed = k < 4 && ((k & 1) ? p[0] > 0 : p[0] < 0);
            EXPECT_NEAR(rtPixel(px, c, RT_H / 2)[0], shadowed ? 0.0f : 1.0f, 0.01f) << c;
            checked++;
        }
        EXPECT_GT(checked, 10);
    }
}

TEST_F(DeferredShadowGl, MissingShadowMapsLightUnshadowedWithOneWarning)
{
    for (int k = 0; k < 4; k++) light.shadowMap[k] = nullptr;
    LogCapture log;
    std::vector<float> px = runLights({&light});
    rtClearLight();
    runLights({&light});
    EXPECT_NE(log.text.find("without its shadow maps"), std::string::npos) << log.text;
    EXPECT_EQ(log.text.find("without its shadow maps"), log.text.rfind("without its shadow maps"));
    EXPECT_NEAR(rtPixel(px, 10, 20)[0], 1.0f, 0.01f);
    EXPECT_NEAR(rtPixel(px, 80, 20)[0], 1.0f, 0.01f);

    light.shadowMapCount = 0;  // no maps at all: the same
    rtClearLight();
    px = runLights({&light});
    EXPECT_NEAR(rtPixel(px, 10, 20)[0], 1.0f, 0.01f);
}

TEST_F(DeferredShadowGl, CascadeUniformsFollowTheMapCount)
{
    ShaderProgram* program = deferredState.programs[DEFERRED_DIR_SHADOWED];
    for (int k = 0; k < 4; k++) light.splits[k] = 10.0f * (k + 1) + 1000.0f;
    runLights({&light});
    for (int k = 0; k < 4; k++) {
        char name[32];
        snprintf(name, sizeof(name), "distanceCascade%d", k + 1);
        EXPECT_FLOAT_EQ(*(float*)shaderFindUniformByName(program, name, UNIFORM_FLOAT)->value, light.splits[k]);
        snprintf(name, sizeof(name), "s_shadowmap_cascade%d", k + 1);
        EXPECT_EQ(*(int*)shaderFindUniformByName(program, name, UNIFORM_SAMPLER2D)->value, 4 + k);
    }
    // One map: cascades 2..4 keep what an earlier light left (here a marker value).
    ShaderUniform* mvp2 = shaderFindUniformByName(program, "mShadowMVP2", UNIFORM_MAT4);
    float marker[16] = {};
    marker[0] = 42.0f;
    shaderSetUniformMat4(program, "mShadowMVP2", marker);
    light.shadowMapCount = 1;
    runLights({&light});
    EXPECT_FLOAT_EQ(((float*)mvp2->value)[0], 42.0f);
}

TEST_F(DeferredLightsGl, SpotLightConeAndRange)
{
    rtCamera(&camera, 90, 0.1f, 100);
    rtFillGbuffer(rtPlainFill(1, 1, 1, 0, 0, -1, rtDepthOf(10, 0.1f, 100)));
    Light spot;
    const float dir[3] = {0, 0, 1}, origin[3] = {0, 0, 0}, colour[4] = {1, 0.5f, 0.25f, 1};
    rtSetLight(&spot, LIGHT_SPOT, 1, 0, dir, origin, colour);
    spot.fov = 40;
    spot.near = 0.1f;
    spot.far = 20;
    mat4Perspective(spot.cascadeProjection[0], 40, 1, 0.1f, 20);
    std::vector<float> px = runLights({&spot});
    int inside = 0, outside = 0;
    for (int r = 0; r < RT_H; r += 3)
        for (int c = 0; c < RT_W; c += 3) {
            float p[3];
            rtPlanePoint(c, r, 90, 10, p);
            float dist = sqrtf(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            float angle = acosf(10.0f / dist) * 180.0f / 3.14159265f;
            const float* v = rtPixel(px, c, r);
            if (angle < 18.5f) {
                // N.L = cos(angle) = 10 / dist, falloff (1 - dist / 20)^2.
                float expected = (10.0f / dist) * (1 - dist / 20) * (1 - dist / 20);
                EXPECT_NEAR(v[0], expected, 0.01f) << c << "," << r;
                EXPECT_NEAR(v[1], expected * 0.5f, 0.01f) << c << "," << r;
                inside++;
            } else if (angle > 20.5f) {
                EXPECT_EQ(v[0], 0.0f) << c << "," << r;
                outside++;
            }
        }
    EXPECT_GT(inside, 10);
    EXPECT_GT(outside, 100);
}

TEST_F(DeferredLightsGl, PointLightFallsOffToItsRange)
{
    rtCamera(&camera, 90, 0.1f, 100);
    rtFillGbuffer(rtPlainFill(0.5f, 0.5f, 0.5f, 0, 0, -1, rtDepthOf(10, 0.1f, 100)));
    Light point;
    const float dir[3] = {0, 0, 1}, pos[3] = {0, 0, 7}, colour[4] = {1, 1, 1, 1};
    rtSetLight(&point, LIGHT_POINT, 1, 0, dir, pos, colour);
    point.far = 5;
    std::vector<float> px = runLights({&point});
    int lit = 0, dark = 0;
    for (int r = 0; r < RT_H; r += 2)
        for (int c = 0; c < RT_W; c += 2) {
            float p[3];
            rtPlanePoint(c, r, 90, 10, p);
            float dist = sqrtf(p[0] * p[0] + p[1] * p[1] + 9.0f);
            float falloff = dist < 5 ? (1 - dist / 5) * (1 - dist / 5) : 0.0f;
            EXPECT_NEAR(rtPixel(px, c, r)[0], 0.5f * (3.0f / dist) * falloff, 0.01f) << c << "," << r;
            (falloff > 0 ? lit : dark)++;
        }
    EXPECT_GT(lit, 20);
    EXPECT_GT(dark, 20);
}

TEST_F(DeferredLightsGl, FaceChildTakesThePointLightsColours)
{
    rtFillGbuffer(rtPlainFill(1, 1, 1, 0, 0, -1, rtDepthOf(10, 0.1f, 100)));
    Light parent, child, orphan;
    const float dir[3] = {0, 0, 1}, origin[3] = {0, 0, 0};
    const float white[4] = {1, 1, 1, 1}, red[4] = {1, 0, 0, 1};
    rtSetLight(&parent, LIGHT_POINT, 0, 0, dir, origin, red);
    parent.specular[1] = 0.5f;
    rtSetLight(&child, LIGHT_SPOT, 0, 1, dir, origin, white);
    rtSetLight(&orphan, LIGHT_SPOT, 0, 1, dir, origin, white);
    child.parent = &parent;
    child.shadowMapCount = 1;
    orphan.shadowMapCount = 1;
    child.far = orphan.far = 50;
    mat4Perspective(child.cascadeProjection[0], 90, 1, 0.1f, 50);
    mat4Perspective(orphan.cascadeProjection[0], 90, 1, 0.1f, 50);
    Object notALight;
    orphan.parent = &notALight;
    LogCapture quiet;
    std::vector<float> px = runLights({&child});
    EXPECT_FLOAT_EQ(child.diffuse[1], 0.0f);
    EXPECT_FLOAT_EQ(child.specular[1], 0.5f);
    // The face lights its frustum with the inherited red.
    const float* centre = rtPixel(px, RT_W / 2, RT_H / 2);
    EXPECT_GT(centre[0], 0.1f);
    EXPECT_EQ(centre[1], 0.0f);
    runLights({&orphan});
    EXPECT_FLOAT_EQ(orphan.diffuse[1], 1.0f);
}

TEST_F(DeferredLightsGl, BeginOnAnIncompleteTargetKeepsTheStack)
{
    // An incomplete framebuffer, and no framebuffer at all (targets that could not be made).
    struct Case {
        Framebuffer* target;
        const char* message;
    } cases[] = {
        {rtFb("test_light_incomplete"), "Destination framebuffer test_light_incomplete not valid"},
        {nullptr, "Destination framebuffer (null) not valid"},
    };
    for (const Case& c : cases) {
        int depth = FramebufferStack.top;
        Framebuffer* before = fbCurrent;
        LogCapture log;
        EXPECT_EQ(deferredRenderBegin(&camera, c.target), 0) << c.message;
        EXPECT_TRUE(log.contains(c.message)) << log.text;
        EXPECT_TRUE(log.contains("deferredRenderBegin")) << log.text;
        EXPECT_EQ(FramebufferStack.top, depth) << c.message;
        EXPECT_EQ(fbCurrent, before) << c.message;
        glDisable(GL_BLEND);
        rtGlError();
    }
}

TEST_F(DeferredLightsGl, EveryLightProgramDrawsWithoutGlError)
{
    rtFillGbuffer(rtPlainFill(1, 1, 1, 0, 0, -1, rtDepthOf(10, 0.1f, 100)));
    Framebuffer* map = rtFb("test_light_programs_map");
    Texture* depth = rtTex(32, 32, IMG_DEPTH32F);
    fbAttachTexture(map, FB_DEPTH, 0, depth);
    Texture* projector = rtTex(4, 4, IMG_RGBA8);
    txtSetupForGL(projector);
    const float dir[3] = {0, 0, 1}, origin[3] = {0, 0, 0}, colour[4] = {1, 1, 1, 1};
    struct Case {
        int type, lit, casts, volumetric;
    } cases[] = {{0, 1, 0, 0}, {0, 1, 1, 0}, {0, 1, 1, 1}, {1, 1, 0, 0},
                 {1, 1, 1, 0}, {1, 0, 1, 0}, {1, 1, 1, 1}, {2, 1, 0, 0}};
    LogCapture log;
    for (const Case& c : cases) {
        Light l;
        rtSetLight(&l, c.type, c.lit, c.casts, dir, origin, colour);
        l.volumetric = (uint8_t)c.volumetric;
        l.fov = 60;
        l.far = 50;
        l.projector = c.type == 1 ? projector : nullptr;
        l.shadowMapCount = c.type == 0 ? 4 : 1;
        for (int k = 0; k < l.shadowMapCount; k++) {
            l.shadowMap[k] = map;
            l.splits[k] = 5.0f * (k + 1);
            mat4Perspective(l.cascadeProjection[k], 60, 1, 0.1f, 50);
        }
        runLights({&l});
        EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR) << c.type << c.lit << c.casts << c.volumetric;
    }
    EXPECT_FALSE(log.contains("glError")) << log.text;
    EXPECT_FALSE(log.contains("No uniform")) << log.text;
}

TEST_F(DeferredShadowGl, CasterFollowsALightAwayFromTheOrigin)
{
    // The same light moved to (4, 0, -5): its view is a translation, so its map covers world x from -8 to 16
    // and the occluder over the map's left half shadows the plane between x = -8 and x = 4.
    const float dir[3] = {0, 0, 1}, pos[3] = {4, 0, -5};
    rtPlaceLight(&light, dir, pos);
    std::vector<float> px = runLights({&light});
    int shadowed = 0, lit = 0;
    for (int c = 0; c < RT_W; c++) {
        float p[3];
        rtPlanePoint(c, RT_H / 2, 60, 10, p);
        if (fabsf(p[0] - 4) < 1.5f || fabsf(p[0] + 8) < 1.5f) continue;  // the filtered edges
        bool inShadow = p[0] > -8 && p[0] < 4;
        for (int r = 0; r < RT_H; r += 7) {
            float v = rtPixel(px, c, r)[0];
            EXPECT_NEAR(v, inShadow ? 0.0f : 1.0f, 0.01f) << c << "," << r;
            (inShadow ? shadowed : lit)++;
        }
    }
    EXPECT_GT(shadowed, 100);
    EXPECT_GT(lit, 50);
}

TEST_F(DeferredShadowGl, VolumetricLightFillsTheAirItReaches)
{
    // Clear maps: the air is lit all along the march, which reaches the second cascade's distance (20);
    // a fully lit stretch that long adds a quarter of the light's colour. The sky (depth 1, view depth 100)
    // gets all of it, the plane at depth 10 half of it on top of its own light.
    fbPush();
    ASSERT_TRUE(fbSetCurrent(maps[0]));
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    fbPop();
    const float splits[4] = {5, 20, 1000, 1000};
    for (int k = 0; k < 4; k++) light.splits[k] = splits[k];
    GbufFill fill = rtPlainFill(1, 1, 1, 0, 0, -1, rtDepthOf(10, 0.1f, 100));
    fill.backgroundRows = 10;
    rtFillGbuffer(fill);
    const float colour[4] = {0.8f, 0.4f, 0.2f, 1.0f};
    for (int i = 0; i < 4; i++) light.diffuse[i] = colour[i];
    for (int volumetric = 0; volumetric < 2; volumetric++) {
        SCOPED_TRACE(volumetric);
        light.volumetric = (uint8_t)volumetric;
        rtClearLight();
        std::vector<float> px = runLights({&light});
        const float* sky = rtPixel(px, RT_W / 2, RT_H - 3);
        const float* plane = rtPixel(px, RT_W / 2, RT_H / 3);
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(sky[k], volumetric ? 0.25f * colour[k] : 0.0f, 0.01f) << k;
            EXPECT_NEAR(plane[k], colour[k] * (1.0f + (volumetric ? 0.125f : 0.0f)), 0.01f) << k;
        }
    }
}

// A spot light at the origin shining along +z (cone of 40 degrees, range 20) with a 32 x 32 shadow map.
class DeferredSpotShadowGl : public DeferredLightsGl {
protected:
    Light spot;
    Framebuffer* map = nullptr;
    void SetUp() override
    {
        DeferredLightsGl::SetUp();
        if (IsSkipped()) return;
        rtCamera(&camera, 90, 0.1f, 100);
        const float dir[3] = {0, 0, 1}, origin[3] = {0, 0, 0}, colour[4] = {1, 0.5f, 0.25f, 1};
        rtSetLight(&spot, LIGHT_SPOT, 1, 1, dir, origin, colour);
        spot.fov = 40;
        spot.near = 0.1f;
        spot.far = 20;
        mat4Perspective(spot.cascadeProjection[0], 40, 1, 0.1f, 20);
        map = rtFb("test_spot_shadow");
        fbAttachTexture(map, FB_DEPTH, 0, rtTex(32, 32, IMG_DEPTH32F));
        spot.shadowMap[0] = map;
        spot.shadowMapCount = 1;
    }
    // Clears the map to the far plane, with an occluder right at the light over its left half when asked.
    void clearMap(bool occluder)
    {
        fbPush();
        ASSERT_TRUE(fbSetCurrent(map));
        glViewport(0, 0, 32, 32);
        glDepthMask(GL_TRUE);
        glClearDepth(1.0);
        glClear(GL_DEPTH_BUFFER_BIT);
        if (occluder) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(0, 0, 16, 32);
            glClearDepth(0.0);
            glClear(GL_DEPTH_BUFFER_BIT);
            glClearDepth(1.0);
            glDisable(GL_SCISSOR_TEST);
        }
        fbPop();
    }
};

TEST_F(DeferredSpotShadowGl, MapShadowsTheConeWhereItHoldsAnOccluder)
{
    rtFillGbuffer(rtPlainFill(1, 1, 1, 0, 0, -1, rtDepthOf(10, 0.1f, 100)));
    clearMap(true);
    std::vector<float> px = runLights({&spot});
    int lit = 0, shadowed = 0;
    for (int r = 0; r < RT_H; r += 3)
        for (int c = 0; c < RT_W; c += 3) {
            float p[3];
            rtPlanePoint(c, r, 90, 10, p);
            float dist = sqrtf(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            float angle = acosf(10.0f / dist) * 180.0f / 3.14159265f;
            if (angle > 18.5f || fabsf(p[0]) < 0.8f) continue;  // outside the cone, or the filtered edge
            float unshadowed = (10.0f / dist) * (1 - dist / 20) * (1 - dist / 20);
            EXPECT_NEAR(rtPixel(px, c, r)[0], p[0] < 0 ? 0.0f : unshadowed, 0.01f) << c << "," << r;
            (p[0] < 0 ? shadowed : lit)++;
        }
    EXPECT_GT(lit, 5);
    EXPECT_GT(shadowed, 5);
}

// The air term seen from the light's own position along its axis through the whole range (20): eight
// steps at (i + jitter) / 8 of the range, each adding the fall-off (1 - d / 20)^2 times 2.5 / (2 x 20) x 1/4.
static float volumetricOnAxis(float x, float y)
{
    float f = x * 0.06711056f + y * 0.00583715f;
    float g = 52.9829189f * (f - floorf(f));
    float jitter = g - floorf(g);
    float sum = 0.0f;
    for (int i = 0; i < 8; i++) {
        float falloff = 1.0f - (i + jitter) / 8.0f;
        sum += falloff * falloff;
    }
    return sum * 2.5f / 40.0f * 0.25f;
}

TEST_F(DeferredSpotShadowGl, VolumetricSpotLightsTheAirInsideItsCone)
{
    // The sky seen through the cone picks up scattered light; the sky beside the cone and a light
    // without the volumetric term add none.
    GbufFill fill = rtPlainFill(1, 1, 1, 0, 0, -1, 1.0f);
    fill.backgroundRows = RT_H;
    rtFillGbuffer(fill);
    clearMap(false);
    for (int volumetric = 0; volumetric < 2; volumetric++) {
        SCOPED_TRACE(volumetric);
        spot.volumetric = (uint8_t)volumetric;
        rtClearLight();
        std::vector<float> px = runLights({&spot});
        const float* centre = rtPixel(px, RT_W / 2, RT_H / 2);
        const float* corner = rtPixel(px, 2, 2);
        if (volumetric)
            EXPECT_NEAR(centre[0], volumetricOnAxis(RT_W / 2 + 0.5f, RT_H / 2 + 0.5f), 0.002f);
        else
            EXPECT_EQ(centre[0], 0.0f);
        EXPECT_EQ(corner[0], 0.0f);
    }
}

TEST_F(DeferredLightsGl, SamplersLeftOnTheUnitsDoNotChangeWhatIsRead)
{
    // A sampler object left on units 0..3 by an earlier pass (here the shadow maps' comparing one) would
    // turn the depth read into a comparison: the point light's fall-off depends on the depth it reads.
    rtCamera(&camera, 90, 0.1f, 100);
    rtFillGbuffer(rtPlainFill(0.5f, 0.5f, 0.5f, 0, 0, -1, rtDepthOf(10, 0.1f, 100)));
    const float dir[3] = {0, 0, 1}, pos[3] = {0, 0, 7}, colour[4] = {1, 1, 1, 1};
    Light point;
    rtSetLight(&point, LIGHT_POINT, 1, 0, dir, pos, colour);
    point.far = 5;
    for (int u = 0; u < 4; u++) glBindSampler(u, samplerGet(SAMPLER_SHADOW_COMPARE));
    rtClearLight();
    std::vector<float> px = runLights({&point});
    for (int u = 0; u < 4; u++) glBindSampler(u, 0);
    // The pixel at the centre of the plane lies 3 from the light: 0.5 x N.L 1 x (1 - 3 / 5)^2.
    float p[3];
    rtPlanePoint(RT_W / 2, RT_H / 2, 90, 10, p);
    float dist = sqrtf(p[0] * p[0] + p[1] * p[1] + 9.0f);
    EXPECT_NEAR(rtPixel(px, RT_W / 2, RT_H / 2)[0], 0.5f * (3.0f / dist) * (1 - dist / 5) * (1 - dist / 5), 0.01f);
}

// A spot light drawn only over the pixels it can reach lights what the full-screen pass lights:
// lit cones and point-light faces, with and without the air term, from in front of the camera, beside
// it, behind it and around a turned camera. The bound must also be tight enough to matter: some cases
// cover part of the pass and one none of it.
TEST_F(DeferredSpotShadowGl, BoundedLightPassMatchesTheFullScreenPass)
{
    struct Case {
        const char* name;
        int lit, volumetric;
        float fov, range;
        float pos[3], dir[3];
        float cameraTurn;  // degrees about y, the camera also moved to (1, 0.5, -1)
        int coverage;      // -1: no pixel; 0: part of the pass; 1: any (full or part)
        int maxArea;       // when set: the bound holds at most this many pixels (it is tight, not just safe)
    } cases[] = {
        {"cone ahead", 1, 0, 40, 20, {0, 0, 0}, {0, 0, 1}, 0, 0, 0},
        {"cone aside", 1, 0, 30, 14, {6, 2, 4}, {0, 0, 1}, 0, 0, 0},
        {"cone aside, air", 1, 1, 30, 14, {6, 2, 4}, {0.2f, 0, 0.98f}, 0, 0, 0},
        {"cone behind, away", 1, 1, 40, 5, {0, 0, -3}, {0, 0, -1}, 0, -1, 0},
        {"cone behind, towards", 1, 1, 60, 30, {0, 0, -3}, {0, 0, 1}, 0, 1, 0},
        {"cone across the view", 1, 1, 50, 25, {-8, 0, 8}, {1, 0, 0.2f}, 0, 1, 0},
        {"air ending at the range", 1, 1, 20, 8, {-6, 2, 6}, {1, 0, 0}, 0, 0, 0},
        {"face ahead", 0, 0, 90, 20, {0, 1, 2}, {0, 0, 1}, 0, 0, 0},
        {"face up", 0, 0, 90, 12, {0, -3, 6}, {0, 1, 0}, 0, 1, 0},
        {"face behind", 0, 0, 90, 8, {0, 0, -2}, {0, 0, -1}, 0, -1, 0},
        {"face beyond its range's sphere", 0, 0, 90, 2.5f, {0, 0.5f, 9}, {-1, 0, 0}, 0, 0, 180},
        {"air beyond its range's sphere", 1, 1, 150, 2.5f, {0, 0.5f, 9}, {-1, 0, 0}, 0, 0, 0},
        {"turned camera", 1, 1, 35, 18, {3, 1, 6}, {0, 0, 1}, 30, 1, 0},
        {"turned camera, cone aside", 1, 1, 25, 12, {6.2f, 1.5f, 2}, {0, 0, 1}, 60, 0, 800},
        {"turned camera, face", 0, 0, 90, 15, {-2, 0, 5}, {0.7071f, 0, 0.7071f}, -25, 1, 0},
        {"face around the eye", 0, 0, 90, 20, {0.5f, 0, -3}, {0, 0, 1}, 0, 1, 0},
        {"cone around the eye", 1, 0, 70, 30, {0, -0.5f, -4}, {0, 0.1f, 1}, 0, 1, 0},
        {"turned camera, face around the eye", 0, 0, 90, 25, {1, 0.5f, -3}, {0, 0, 1}, 20, 1, 0},
        {"face past the far plane", 0, 0, 90, 150, {0, 0.5f, 4}, {0, 0, 1}, 0, 1, 0},
    };
    GbufFill fill = rtPlainFill(1, 1, 1, 0, 0, -1, rtDepthOf(10, 0.1f, 100));
    fill.backgroundRows = 12;  // sky over the top rows: only the air term lights it
    rtFillGbuffer(fill);
    clearMap(true);
    Camera straight = camera;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camera = straight;
        if (c.cameraTurn != 0.0f) {
            float a = c.cameraTurn * 3.14159265f / 180.0f;
            const float world[16] = {cosf(a), 0, sinf(a), 1, 0, 1, 0, 0.5f, -sinf(a), 0, cosf(a), -1, 0, 0, 0, 1};
            for (int i = 0; i < 16; i++) camera.world[i] = camera.view[i] = world[i];
            mat4InverseRigid(camera.view);
        }
        float dir[3] = {c.dir[0], c.dir[1], c.dir[2]};
        vec3Normalize(dir);
        const float colour[4] = {1, 0.5f, 0.25f, 1};
        rtSetLight(&spot, LIGHT_SPOT, c.lit, 1, dir, c.pos, colour);
        spot.volumetric = (uint8_t)c.volumetric;
        spot.fov = c.fov;
        spot.far = c.range;
        mat4Perspective(spot.cascadeProjection[0], c.fov, 1, 0.1f, c.range);

        int rect[4] = {-1, -1, -1, -1};
        int bounded = deferredLightScreenRect(&camera, &spot, RT_W, RT_H, rect);
        int area = bounded ? rect[2] * rect[3] : RT_W * RT_H;
        if (c.maxArea) {
            EXPECT_LE(area, c.maxArea);
        }
        if (c.coverage == -1) {
            EXPECT_EQ(area, 0);
        }
        if (c.coverage == 0) {
            EXPECT_TRUE(bounded);
            EXPECT_GT(area, 0);
            EXPECT_LT(area, RT_W * RT_H * 3 / 4);
        }

        rtClearLight();
        std::vector<float> bounds = runLights({&spot});
        deferredLightBounds = 0;
        rtClearLight();
        std::vector<float> full = runLights({&spot});
        deferredLightBounds = 1;
        // The outline's fan interpolates the view rays the quad would: the same values up to rounding, which
        // the 16-bit light target can turn into one step of its own (2^-10 of the value).
        int lit = 0, differ = 0;
        for (size_t i = 0; i < full.size(); i++) {
            lit += full[i] != 0.0f;
            differ += fabsf(full[i] - bounds[i]) > 1e-6f + 2e-3f * fabsf(full[i]);
        }
        EXPECT_EQ(differ, 0) << "of " << lit << " lit values";
        if (c.coverage >= 0) {
            EXPECT_GT(lit, 0) << "a case that lights nothing shows nothing";
        }
    }
}

// A light that lights only surfaces is drawn over its pyramid's far side and tested against the G-buffer's
// depth: where the surface lies beyond all it reaches, no pixel runs its program. The plane stands at depth 10
// under 12 rows of sky.
TEST_F(DeferredSpotShadowGl, SurfaceLightSkipsWhatLiesBeyondItsReach)
{
    struct Case {
        const char* name;
        int lit, volumetric;
        float range;
        float pos[3], dir[3];
        bool reachesPlane;
    } cases[] = {
        {"face short of the plane", 0, 0, 5, {0, 1, 2}, {0, 0, 1}, false},
        {"face reaching the plane", 0, 0, 12, {0, 1, 2}, {0, 0, 1}, true},
        {"face around the eye, short of the plane", 0, 0, 6, {0.5f, 0, -1}, {0, 0, 1}, false},
        {"cone short of the plane", 1, 0, 6, {1, 0, 1}, {0, 0, 1}, false},
        {"cone reaching the plane", 1, 0, 14, {1, 0, 1}, {0, 0, 1}, true},
        {"face seen from outside its range", 0, 0, 2.5f, {0, 0.5f, 9}, {-1, 0, 0}, true},
    };
    GbufFill fill = rtPlainFill(1, 1, 1, 0, 0, -1, rtDepthOf(10, 0.1f, 100));
    fill.backgroundRows = 12;
    rtFillGbuffer(fill);
    clearMap(false);
    GLuint query = 0;
    glGenQueries(1, &query);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float dir[3] = {c.dir[0], c.dir[1], c.dir[2]};
        vec3Normalize(dir);
        const float colour[4] = {1, 0.5f, 0.25f, 1};
        rtSetLight(&spot, LIGHT_SPOT, c.lit, 1, dir, c.pos, colour);
        spot.fov = 90;
        spot.far = c.range;
        mat4Perspective(spot.cascadeProjection[0], 90, 1, 0.1f, c.range);
        int rect[4];
        ASSERT_TRUE(deferredLightScreenRect(&camera, &spot, RT_W, RT_H, rect));
        EXPECT_GT(rect[2] * rect[3], 0) << "the outline alone holds part of the plane";
        int planeInRect = 0;  // the plane's pixels inside the outline's rectangle (the sky is the top rows)
        for (int y = rect[1]; y < rect[1] + rect[3]; y++) planeInRect += y < RT_H - 12 ? rect[2] : 0;
        rtClearLight();
        glBeginQuery(GL_SAMPLES_PASSED, query);
        std::vector<float> px = runLights({&spot});
        glEndQuery(GL_SAMPLES_PASSED);
        GLuint passed = 0;
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &passed);
        int lit = 0;
        for (size_t i = 0; i < px.size(); i += 4) lit += px[i] != 0.0f;
        if (c.reachesPlane) {
            EXPECT_GT(lit, 0);
            EXPECT_GE((int)passed, lit);
            EXPECT_LE((int)passed, planeInRect) << "sky beyond the pyramid is skipped, and nothing outside it runs";
        } else {
            EXPECT_EQ(lit, 0);
            EXPECT_EQ(passed, 0u);
        }
    }
    glDeleteQueries(1, &query);
}

// The bound keeps a scissor box the caller has set (the unseen first frame draws through one), and
// leaves the scissor test as it found it.
TEST_F(DeferredSpotShadowGl, BoundedLightPassKeepsTheCallersScissor)
{
    rtFillGbuffer(rtPlainFill(1, 1, 1, 0, 0, -1, rtDepthOf(10, 0.1f, 100)));
    clearMap(false);
    for (int callerBox = 0; callerBox < 2; callerBox++) {
        SCOPED_TRACE(callerBox);
        rtClearLight();
        if (callerBox) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(0, 0, RT_W / 2, RT_H);
        }
        std::vector<float> px = runLights({&spot});
        EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), callerBox ? GL_TRUE : GL_FALSE);
        GLint box[4];
        glGetIntegerv(GL_SCISSOR_BOX, box);
        if (callerBox) {
            EXPECT_EQ(box[2], RT_W / 2);
            EXPECT_EQ(box[3], RT_H);
        }
        glDisable(GL_SCISSOR_TEST);
        // The cone's middle row: lit on both sides of the centre, or only left of the caller's box.
        EXPECT_GT(rtPixel(px, RT_W / 2 - 4, RT_H / 2)[0], 0.0f);
        if (callerBox)
            EXPECT_EQ(rtPixel(px, RT_W / 2 + 4, RT_H / 2)[0], 0.0f);
        else
            EXPECT_GT(rtPixel(px, RT_W / 2 + 4, RT_H / 2)[0], 0.0f);
    }
}
