// cubemap_test.cpp - the dynamic cube map and the screen-space emitter: the face rotation table and the faces
// each call renders, and on llvmpipe a cube map taken inside a room whose six walls have their own colours
// (each colour must come back through the lookup of cubemap.fsh, read from its include), the player's state
// and lens kept, and bright pixels spawning particles that then draw where they were seen.
#include "demo/cubemap.h"

#include <GL/glew.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/data.h"
#include "core/math.h"
#include "demo/effect.h"
#include "demo/effects/globalparticles.h"
#include "engine/geometry.h"
#include "engine/mox_shader.h"
#include "render/deferred.h"
#include "render/scene_pass.h"
#include "render/scene_player.h"
#include "scene/camera.h"
#include "scene/controller.h"
#include "scene/scene.h"
#include "tests/render/render_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/pass_marks.h"
#include "tests/support/test_scene.h"

namespace {

// World direction a camera looks along (its z axis) and its up (y axis).
void cameraAxes(const Camera* c, float forward[3], float up[3])
{
    for (int r = 0; r < 3; r++) {
        forward[r] = c->world[4 * r + 2];
        up[r] = c->world[4 * r + 1];
    }
}

TEST(CubemapFaces, EachFaceLooksAlongTheNegatedAxisOfItsSlot)
{
    const float table[6][3] = {{0, -90, 0}, {0, 90, 0}, {90, 0, 180}, {-90, 0, 180}, {180, 0, 180}, {0, 0, 0}};
    const float axes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    Camera c;
    const float at[3] = {1, 2, 3};
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        for (int a = 0; a < 3; a++) EXPECT_EQ(kCubemapFaceRotations[i][a], table[i][a]);
        cubemapPoseCamera(&c, at, i);
        float forward[3], up[3];
        cameraAxes(&c, forward, up);
        for (int a = 0; a < 3; a++) EXPECT_NEAR(forward[a], -axes[i][a], 1e-5f) << a;
        EXPECT_FLOAT_EQ(c.aspect, 1.0f);
        EXPECT_FLOAT_EQ(c.fov, 90.0f);
        EXPECT_FLOAT_EQ(c.far, 10000.0f);
        // The view undoes the world: the pose's own position maps to the origin.
        float p[4] = {1, 2, 3, 1};
        vec4TransformMat4(p, c.view);
        for (int a = 0; a < 3; a++) EXPECT_NEAR(p[a], 0.0f, 1e-5f);
    }
}

TEST(CubemapFaces, EvenCallsRenderTheEvenFacesOddCallsTheOdd)
{
    const int want[2][6] = {{1, 0, 1, 0, 1, 0}, {0, 1, 0, 1, 0, 1}};
    for (int counter = 0; counter < 4; counter++)
        for (int f = 0; f < 6; f++) EXPECT_EQ(cubemapFaceRendered(counter, f), want[counter % 2][f]) << counter;
    EXPECT_EQ(cubemapCamera(), cubemapCamera());
}

// ---- On llvmpipe ----

enum { FACE = 48 };
const float kRoomCentre[3] = {0.5f, 1.0f, -0.25f};
const float kRoomHalf = 4.0f;
// Colours of the walls in the directions +X -X +Y -Y +Z -Z from the centre.
const float kWall[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
const float kAxes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

// The direction of wall w's marker: its axis, then 0.5 and 0.2 along the next two axes (cyclic).
void markerDirection(int w, float s1, float s2, float out[3])
{
    int a = w / 2;
    for (int k = 0; k < 3; k++) out[k] = kAxes[w][k];
    out[(a + 1) % 3] = 0.5f * s1;
    out[(a + 2) % 3] = 0.2f * s2;
}

// Samples a cube map along directions through the lookup cubemap.fsh uses (its include, read from assets/).
class CubeSampler {
public:
    GLuint program = 0;
    std::string log;
    CubeSampler()
    {
        uint8_t* text = dataLoadFile("shaders/materials/cubemap_lookup.glsl");
        std::string lookup = text ? std::string((const char*)text) : std::string();
        free(text);
        std::string source = "#version 450 core\nlayout(local_size_x = 1) in;\n" + lookup +
                             "uniform samplerCube cube;\n"
                             "layout(std430, binding = 3) buffer Io { vec4 io[]; };\n"
                             "void main() { uint i = gl_GlobalInvocationID.x;\n"
                             "  io[i] = textureLod(cube, cubemapLookup(io[i].xyz), 0.0); }\n";
        GLuint cs = glCreateShader(GL_COMPUTE_SHADER);
        const char* src = source.c_str();
        glShaderSource(cs, 1, &src, nullptr);
        glCompileShader(cs);
        char info[2048] = {0};
        glGetShaderInfoLog(cs, sizeof(info), nullptr, info);
        log = info;
        program = glCreateProgram();
        glAttachShader(program, cs);
        glLinkProgram(program);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) program = 0;
    }
    std::vector<float> sample(const Texture* cube, const std::vector<float>& directions)
    {
        std::vector<float> io = directions;
        GLuint buffer = 0;
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
        glBufferData(GL_SHADER_STORAGE_BUFFER, (GLsizeiptr)(io.size() * 4), io.data(), GL_DYNAMIC_COPY);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 3, buffer);
        glUseProgram(program);
        glActiveTexture(GL_TEXTURE0);
        glBindSampler(0, 0);
        glBindTexture(GL_TEXTURE_CUBE_MAP, cube->glName);
        glUniform1i(glGetUniformLocation(program, "cube"), 0);
        glDispatchCompute((GLuint)(io.size() / 4), 1, 1);
        glMemoryBarrier(GL_ALL_BARRIER_BITS);
        glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, (GLsizeiptr)(io.size() * 4), io.data());
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 3, 0);
        glDeleteBuffers(1, &buffer);
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
        glUseProgram(0);
        return io;
    }
};

class CubemapGl : public DeferredCameraGl {
protected:
    Framebuffer* frame = nullptr;  // stands in for the layer stack's current target
    void SetUp() override
    {
        DeferredCameraGl::SetUp();
        if (IsSkipped()) return;
        rtInitMaterials();
        static Framebuffer* fb = nullptr;
        if (!fb) {
            fb = rtFb("cubemap test frame");
            fbAttachTexture(fb, FB_COLOR0, 0, glFixtureKeep(txtCreateTarget(RT_W, RT_H, IMG_RGBA16F)));
        }
        frame = fb;
        rtGlError();
    }
    // The room: six inward walls of their own colours, and a small white marker on each wall; emissive, so
    // the faces show the colours as they are.
    ScenePlayer* room(const char* name)
    {
        Scene* scene = glFixtureKeep(scnCreate());
        Material* shown = glFixtureKeep(effectMaterial("flat", 0u, 0x80));
        Material* shadow = glFixtureKeep(effectMaterial("shadowmap", 0u, 0));
        const int faces[6] = {0, 1, 2, 3, 4, 5};
        const float half[3] = {kRoomHalf, kRoomHalf, kRoomHalf};
        const float grey[3] = {1, 1, 1};
        Object* walls = glFixtureKeep(makeBox(kRoomCentre, half, 6, faces, grey));
        entFlipWinding(walls);
        for (int w = 0; w < 6; w++) {
            Surface* s = walls->geometry->surfaces[w];
            for (int k = 0; k < 3; k++) s->colorDiffuse[k] = kWall[w][k];
            s->material = shown;
            s->shadowMaterial = shadow;
        }
        scnAddEntity(scene, walls);
        for (int w = 0; w < 6; w++) {
            float d[3];
            markerDirection(w, 1, 1, d);
            float c[3];
            for (int k = 0; k < 3; k++) c[k] = kRoomCentre[k] + d[k] * (kRoomHalf - 0.3f);
            const float mh[3] = {0.35f, 0.35f, 0.35f};
            const int one[6] = {0, 0, 0, 0, 0, 0};
            Object* marker = glFixtureKeep(makeBox(c, mh, 1, one, grey));
            marker->geometry->surfaces[0]->material = shown;
            marker->geometry->surfaces[0]->shadowMaterial = shadow;
            scnAddEntity(scene, marker);
        }
        Camera* camera = glFixtureKeep(entCreateCamera(45.0f));
        camera->aspect = (float)RT_W / RT_H;
        ptrArrayPush(&scene->cameras, camera);
        scene->activeCamera = camera;
        return glFixtureKeep(scenePlayerCreateForScene(scene, name, nullptr));
    }
    Texture* cube()
    {
        Texture* t = glFixtureKeep(txtCreateCubeMap(false));
        for (int i = 0; i < 6; i++) t->images[i]->width = t->images[i]->height = FACE;
        return t;
    }
    void take(ScenePlayer* p, Texture* t)
    {
        ASSERT_TRUE(fbPush());
        ASSERT_TRUE(fbSetCurrent(frame));
        renderDynamicCubemap(p, t, kRoomCentre, 1.0f);
        fbPop();
        glFinish();
    }
};

std::vector<float> centreTexel(const Texture* t, int face)
{
    std::vector<float> all = glReadTextureFloat(t->glName, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0);
    const float* p = &all[4 * ((FACE / 2) * FACE + FACE / 2)];
    return std::vector<float>(p, p + 4);
}

TEST_F(CubemapGl, EveryWallComesBackThroughTheMaterialsLookup)
{
    LogCapture log;
    CubeSampler sampler;
    ASSERT_NE(sampler.program, 0u) << sampler.log;
    ScenePlayer* p = room("cubeRoomA");
    Texture* t = cube();
    take(p, t);
    take(p, t);
    ASSERT_NE(t->glName, 0u);
    std::vector<float> dirs;
    std::vector<const float*> want;
    static const float white[3] = {1, 1, 1};
    for (int w = 0; w < 6; w++) {
        // The wall straight ahead and off its centre, away from its marker; then the marker itself.
        const float offs[5][2] = {{0, 0}, {-1, 1}, {1, -1}, {-1, -1}, {1, 1}};
        for (int k = 0; k < 5; k++) {
            float d[3];
            if (k == 0) {
                for (int a = 0; a < 3; a++) d[a] = kAxes[w][a];
            } else {
                markerDirection(w, offs[k][0], offs[k][1], d);
            }
            dirs.insert(dirs.end(), {d[0], d[1], d[2], 0.0f});
            want.push_back(k == 4 ? white : kWall[w]);
        }
        // The marker's position with the two in-wall axes swapped shows the wall.
        float d[3];
        markerDirection(w, 1, 1, d);
        int a = w / 2;
        std::swap(d[(a + 1) % 3], d[(a + 2) % 3]);
        dirs.insert(dirs.end(), {d[0], d[1], d[2], 0.0f});
        want.push_back(kWall[w]);
    }
    std::vector<float> got = sampler.sample(t, dirs);
    for (size_t i = 0; i < want.size(); i++)
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(got[4 * i + c], want[i][c], 0.05f)
                << "direction " << dirs[4 * i] << "," << dirs[4 * i + 1] << "," << dirs[4 * i + 2] << " channel " << c;
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
}

TEST_F(CubemapGl, ACallRendersThreeAlternatingFacesAndLeavesThePlayerAsItWas)
{
    ScenePlayer* p = room("cubeRoomB");
    Texture* t = cube();
    txtSetupForGL(t);  // all faces zero
    Camera* before = p->scene->activeCamera;
    CvarSet("cubeRoomB_fov", "45");
    CvarSet("cubeRoomB_far", "50");
    float fov = p->fovVar.value, farValue = p->farVar.value, nearValue = p->nearVar.value;
    CameraController* current = ctrlCurrent;
    cubemapFrameCounter = 0;
    take(p, t);
    EXPECT_EQ(cubemapFrameCounter, 1);
    for (int f = 0; f < 6; f++) {
        std::vector<float> c = centreTexel(t, f);
        float sum = c[0] + c[1] + c[2];
        if (f % 2 == 0)
            EXPECT_GT(sum, 0.5f) << f;
        else
            EXPECT_EQ(sum, 0.0f) << f;
    }
    // The faces were drawn with the cube camera's own lens, and the player's are back.
    Camera* c = cubemapCamera();
    EXPECT_FLOAT_EQ(c->fov, 90.0f);
    EXPECT_FLOAT_EQ(c->far, 10000.0f);
    EXPECT_FLOAT_EQ(c->near, 0.1f);
    EXPECT_FLOAT_EQ(p->fovVar.value, fov);
    EXPECT_FLOAT_EQ(p->farVar.value, farValue);
    EXPECT_FLOAT_EQ(p->nearVar.value, nearValue);
    EXPECT_EQ(p->scene->activeCamera, before);
    EXPECT_EQ(p->controllerActive, 1);
    EXPECT_EQ(p->fixedCamera, 0);
    EXPECT_EQ(deferredSizeOverride.enabled, 0);
    EXPECT_EQ(ctrlCurrent, current);
    take(p, t);
    EXPECT_EQ(cubemapCamera(), c);  // one camera for the run
    for (int f = 1; f < 6; f += 2) EXPECT_GT(centreTexel(t, f)[0] + centreTexel(t, f)[1] + centreTexel(t, f)[2], 0.5f);
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
}

TEST_F(CubemapGl, ObjectsWithoutTheCubePassBitStayOutOfTheirReflection)
{
    ScenePlayer* p = room("cubeRoomC");
    // A black box between the centre and the -X wall, left out of cube passes like the mirror sphere.
    const float c[3] = {kRoomCentre[0] - 1.0f, kRoomCentre[1], kRoomCentre[2]};
    const float h[3] = {0.5f, 1.0f, 1.0f};
    const int one[6] = {0, 0, 0, 0, 0, 0};
    const float black[3] = {0, 0, 0};
    Object* box = glFixtureKeep(makeBox(c, h, 1, one, black));
    box->passMask &= ~SCENE_PASS_CUBEMAP;
    box->geometry->surfaces[0]->material = glFixtureKeep(effectMaterial("flat", 0u, 0x80));
    scnAddEntity(p->scene, box);
    Texture* t = cube();
    cubemapFrameCounter = 0;
    take(p, t);
    std::vector<float> face = centreTexel(t, 0);  // slot 0 looks towards -x, where the box stands
    EXPECT_NEAR(face[1], kWall[1][1], 0.05f);     // the -X wall's green, not the black box
}

// A G-buffer of one far plane at depth z, lit brightly in a square of the light target only.
void brightSquare(float z, int x0, int y0, int size)
{
    GbufFill fill = rtPlainFill(0.2f, 0.9f, 0.4f, 0, 0, -1, rtDepthOf(z, 0.1f, 100));
    rtFillGbuffer(fill);
    fbPush();
    fbSetCurrent(deferredTargets.deepShadow);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x0, y0, size, size);
    glClearColor(20, 20, 20, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
    fbPop();
}

TEST_F(CubemapGl, BrightPixelsSpawnParticlesThatDrawWhereTheyWereSeen)
{
    LogCapture log;
    ShaderProgram* emitter = glFixtureKeep(shaderBuildProgramCompute(shaderBuildGenericFromFile(
        "shaders/post/screen_space_particle_emitter_brightness.comp", GL_COMPUTE_SHADER, nullptr)));
    ASSERT_TRUE(shaderUsable(emitter)) << log.text;
    CvarPushPrefix("gpEmit_");
    GlobalParticlesState* g = glFixtureKeep(globalParticlesCreate(16384, 1));
    CvarPopPrefix();
    ASSERT_NE(globalParticlesStore(g), nullptr);
    Scene scene;
    scene.activeCamera = &camera;  // at the origin looking along +z, 58 degrees
    ScenePlayer player = {};
    player.scene = &scene;
    const int x0 = 60, y0 = 30, size = 8;
    brightSquare(10.0f, x0, y0, size);

    // Probability 0 still runs and binds the store, and spawns nothing.
    fbPush();
    fbSetCurrent(frame);
    {
        PassMarks marks;
        emitScreenSpaceParticles(emitter, &player, g, 5.0f, 0.0f);
        EXPECT_EQ(marks.marks, "compute+ compute-");
    }
    fbPop();
    glFinish();
    Geometry* store = g->particles->geometry;
    std::vector<float> d = rtReadVertexBuffer(store);
    int spawned = 0;
    for (uint32_t i = 1; i < store->vertexCount; i++) spawned += d[i * 12 + 9] > 0.0f;
    EXPECT_EQ(spawned, 0);
    EXPECT_EQ(*(const int*)shaderFindUniformByName(emitter, "out_scale_data_offset", UNIFORM_INT)->value, 9);
    EXPECT_EQ(*(const int*)shaderFindUniformByName(emitter, "particle_buffer_size", UNIFORM_INT)->value, 16384);

    fbPush();
    fbSetCurrent(frame);
    emitScreenSpaceParticles(emitter, &player, g, 5.0f, 1.0f);
    fbPop();
    glFinish();
    d = rtReadVertexBuffer(store);
    // The square's pixels at depth 10 seen through the camera: x and y from the pixel centres.
    float params[4];
    deferredProjectionParams(58.0f, RT_W, RT_H, params);
    float xLo = ((x0 + 0.0f) / RT_W - 0.5f) * params[0] * 10.0f,
          xHi = ((x0 + size) / (float)RT_W - 0.5f) * params[0] * 10.0f;
    float yLo = ((y0 + 0.0f) / RT_H - 0.5f) * params[1] * 10.0f,
          yHi = ((y0 + size) / (float)RT_H - 0.5f) * params[1] * 10.0f;
    spawned = 0;
    for (uint32_t i = 1; i < store->vertexCount; i++) {
        const float* r = &d[i * 12];
        if (r[9] <= 0.0f) continue;
        spawned++;
        EXPECT_NEAR(r[2], 10.0f, 0.01f) << i;
        EXPECT_GE(r[0], xLo - 1e-3f) << i;
        EXPECT_LE(r[0], xHi + 1e-3f) << i;
        EXPECT_GE(r[1], yLo - 1e-3f) << i;
        EXPECT_LE(r[1], yHi + 1e-3f) << i;
        EXPECT_NEAR(r[7], 0.9f, 0.01f);  // the surface colour
        EXPECT_EQ(r[10], 0.0f);          // a fresh spawn
    }
    EXPECT_GT(spawned, size * size / 2);  // slots may collide
    EXPECT_LE(spawned, size * size);

    // The cloud draws there: only spawned particles have a size.
    g->frameCounter = 1;  // no reset: that would bring every particle to life
    globalParticlesUpdate(g, 0.0f);
    deferredClearTargets();
    fbPush();
    fbSetCurrent(deferredTargets.deep);
    glViewport(0, 0, RT_W, RT_H);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    EffectEntity* e = glFixtureKeep(globalParticlesCreateEntity(g));
    e->render(&camera, false, 0.0f);
    fbPop();
    glFinish();
    std::vector<float> nm = rtReadTexture(deferredTargets.normalMaterialTexture);
    int inside = 0, outside = 0;
    for (int y = 0; y < RT_H; y++)
        for (int x = 0; x < RT_W; x++) {
            bool drawn = (int)(rtPixel(nm, x, y)[3] * 255.0f + 0.5f) == 0x1C;
            bool near = x >= x0 - 2 && x < x0 + size + 2 && y >= y0 - 2 && y < y0 + size + 2;
            (near ? inside : outside) += drawn;
        }
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
}

}  // namespace
