// render_fixture.h - what the deferred GL tests share: one small render size for the whole process, the
// asset base path, a raw-GL writer that fills the G-buffer with known values, and pixel read-back helpers.
#pragma once
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "core/data.h"
#include "core/math.h"
#include "engine/geometry.h"
#include "engine/mox_framebuffer.h"
#include "engine/mox_texture.h"
#include "render/deferred.h"
#include "scene/entity.h"
#include "scene/material.h"
#include "tests/support/gl_fixture.h"

// Targets are made once per process, so every GL test of the folder shares this size (16:9, x a multiple of 16).
enum { RT_W = 96, RT_H = 54 };

// Framebuffers and textures made by tests; the device layer never deletes framebuffers, so they are
// kept reachable here until exit.
inline Framebuffer* rtFb(const char* name)
{
    static std::vector<Framebuffer*>* keep = new std::vector<Framebuffer*>;  // outlives static destruction
    keep->push_back(fbCreate(name));
    return keep->back();
}
inline Texture* rtTex(int width, int height, uint32_t type)
{
    static std::vector<Texture*>* keep = new std::vector<Texture*>;
    keep->push_back(txtCreate(width, height, type));
    return keep->back();
}

// Drains the GL error queue and returns the first error (GL_NO_ERROR when none).
inline GLenum rtGlError()
{
    GLenum first = GL_NO_ERROR;
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError())
        if (first == GL_NO_ERROR) first = e;
    return first;
}

// The G-buffer content one test writes: per half of the screen (split at column splitX) a colour, a
// view-space normal, specular and material id; the NDC depth comes from depthMode.
struct GbufFill {
    float albedo[2][3];
    float normal[2][3];
    float specular;
    int materialId[2];
    int splitX;     // columns below it take index 0
    int depthMode;  // 0: constant depth; 1: wall z = wallZ with a floor y = floorY (fixed 58 deg projection)
    float depth;    // depthMode 0
    float wallZ, floorY, near, far;
    int backgroundRows;  // rows from the top left as background (depth 1, id 255)
};

// Compiles a raw program from two sources; 0 and a test failure when it does not build.
inline GLuint rtProgram(const char* vs, const char* fs)
{
    GLuint program = glCreateProgram();
    const char* sources[2] = {vs, fs};
    GLenum types[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    for (int i = 0; i < 2; i++) {
        GLuint s = glCreateShader(types[i]);
        glShaderSource(s, 1, &sources[i], nullptr);
        glCompileShader(s);
        GLint ok = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[2048];
            glGetShaderInfoLog(s, sizeof(log), nullptr, log);
            ADD_FAILURE() << log;
        }
        glAttachShader(program, s);
        glDeleteShader(s);
    }
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    EXPECT_TRUE(ok);
    return program;
}

static const char* const kRtCoverVs = R"(#version 450 core
void main() {
    vec2 p = vec2((gl_VertexID & 1) * 4.0 - 1.0, (gl_VertexID >> 1) * 4.0 - 1.0);
    gl_Position = vec4(p, 0.0, 1.0);
})";

static const char* const kRtGbufFs = R"(#version 450 core
uniform vec3 albedo[2];
uniform vec3 normal[2];
uniform float specular;
uniform int materialId[2];
uniform int splitX;
uniform int depthMode;
uniform float depth;
uniform float wallZ;
uniform float floorY;
uniform float nearZ;
uniform float farZ;
uniform int backgroundRows;
uniform vec2 size;
layout(location = 0) out vec4 outColor;
layout(location = 1) out vec4 outNormal;
vec2 enc(vec3 n) {
    n /= abs(n.x) + abs(n.y) + abs(n.z);
    vec2 e = n.z >= 0.0 ? n.xy : (1.0 - abs(n.yx)) * vec2(n.x >= 0.0 ? 1.0 : -1.0, n.y >= 0.0 ? 1.0 : -1.0);
    return e * 0.5 + 0.5;
}
void main() {
    int i = int(gl_FragCoord.x) < splitX ? 0 : 1;
    vec3 n = normal[i];
    float d = depth;
    if (depthMode == 1) {
        vec2 uv = gl_FragCoord.xy / size;
        float t = 2.0 * tan(radians(29.0));
        vec2 ray = (uv - 0.5) * vec2(t * 1.7777778, t);
        float z = wallZ;
        n = vec3(0.0, 0.0, -1.0);
        if (ray.y < 0.0 && floorY / ray.y < wallZ) { z = floorY / ray.y; n = vec3(0.0, 1.0, 0.0); }
        d = (farZ + nearZ - 2.0 * nearZ * farZ / z) / (farZ - nearZ);
    }
    int id = materialId[i];
    if (int(size.y) - 1 - int(gl_FragCoord.y) < backgroundRows) { d = 1.0; id = 255; }
    outColor = vec4(albedo[i], 1.0);
    outNormal = vec4(id == 255 ? vec2(1.0) : enc(normalize(n)), id == 255 ? 1.0 : specular, float(id) / 255.0);
    gl_FragDepth = d;
})";

// Fills "deferred_deep" (colour, normal/material, depth) with the content of fill; the light target is cleared.
inline void rtFillGbuffer(const GbufFill& f)
{
    static GLuint program = 0, vao = 0;
    if (!program) program = rtProgram(kRtCoverVs, kRtGbufFs);
    if (!vao) glGenVertexArrays(1, &vao);
    deferredClearTargets();
    ASSERT_TRUE(fbPush());
    ASSERT_TRUE(fbSetCurrent(deferredTargets.deep));
    glViewport(0, 0, RT_W, RT_H);
    glUseProgram(program);
    glUniform3fv(glGetUniformLocation(program, "albedo"), 2, &f.albedo[0][0]);
    glUniform3fv(glGetUniformLocation(program, "normal"), 2, &f.normal[0][0]);
    glUniform1f(glGetUniformLocation(program, "specular"), f.specular);
    glUniform1iv(glGetUniformLocation(program, "materialId"), 2, f.materialId);
    glUniform1i(glGetUniformLocation(program, "splitX"), f.splitX);
    glUniform1i(glGetUniformLocation(program, "depthMode"), f.depthMode);
    glUniform1f(glGetUniformLocation(program, "depth"), f.depth);
    glUniform1f(glGetUniformLocation(program, "wallZ"), f.wallZ);
    glUniform1f(glGetUniformLocation(program, "floorY"), f.floorY);
    glUniform1f(glGetUniformLocation(program, "nearZ"), f.near);
    glUniform1f(glGetUniformLocation(program, "farZ"), f.far);
    glUniform1i(glGetUniformLocation(program, "backgroundRows"), f.backgroundRows);
    glUniform2f(glGetUniformLocation(program, "size"), (float)RT_W, (float)RT_H);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDepthFunc(GL_LESS);
    glDisable(GL_DEPTH_TEST);
    glUseProgram(0);
    fbPop();
}

// A plain G-buffer: one colour and normal over the whole screen at constant depth.
inline GbufFill rtPlainFill(float r, float g, float b, float nx, float ny, float nz, float depth)
{
    GbufFill f = {};
    for (int i = 0; i < 2; i++) {
        f.albedo[i][0] = r;
        f.albedo[i][1] = g;
        f.albedo[i][2] = b;
        f.normal[i][0] = nx;
        f.normal[i][1] = ny;
        f.normal[i][2] = nz;
    }
    f.depth = depth;
    return f;
}

// NDC depth (zero-to-one clip control) of view depth z for near n and far f.
inline float rtDepthOf(float z, float n, float f) { return (f + n - 2.0f * n * f / z) / (f - n); }

// RGBA float pixel (x, y) of a texture (rows bottom up).
inline std::vector<float> rtReadTexture(Texture* texture)
{
    return glReadTextureFloat(txtGLName(texture), GL_TEXTURE_2D, 0);
}
// The floats of a geometry's vertex buffer as the GPU holds them (stride / 4 per vertex).
inline std::vector<float> rtReadVertexBuffer(const Geometry* g)
{
    std::vector<float> data((size_t)g->vertexCount * (g->stride / 4));
    glBindBuffer(GL_ARRAY_BUFFER, g->vbo);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, (GLsizeiptr)(data.size() * 4), data.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return data;
}
inline const float* rtPixel(const std::vector<float>& pixels, int x, int y) { return &pixels[4 * (y * RT_W + x)]; }

// A camera at the origin looking along +z (world = view = identity) with fov, near and far.
inline void rtCamera(Camera* camera, float fov, float near, float far)
{
    camera->fov = fov;
    camera->near = near;
    camera->far = far;
    camera->aspect = (float)RT_W / RT_H;
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; i++) {
        camera->world[i] = identity[i];
        camera->view[i] = identity[i];
        camera->modelview[i] = identity[i];
    }
    mat4Perspective(camera->projection, fov, camera->aspect, near, far);
}

// The GL tests' set-up: context, render size before the first target, assets, programs and targets.
class DeferredGl : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        if (IsSkipped()) return;
        glFixtureSetRenderSize(RT_W, RT_H);
        dataSetBasePath(DEMO_ASSETS_DIR "/");
        deferredInit();
        deferredCreateTargets();
        ASSERT_NE(deferredTargets.deep, nullptr);
        rtGlError();
    }
    void TearDown() override { dataSetBasePath(""); }
};

// The material templates, built once per process (they read the material shaders from assets/).
inline void rtInitMaterials()
{
    static bool built = false;
    if (!built) matInitMaterials();
    built = true;
}

// DeferredGl with the 58-degree camera over 0.1 .. 100 that the compute passes are tested with.
class DeferredCameraGl : public DeferredGl {
protected:
    Camera camera;
    void SetUp() override
    {
        DeferredGl::SetUp();
        if (IsSkipped()) return;
        rtCamera(&camera, 58, 0.1f, 100);
    }
};

// Sets a light's world from its z axis (direction, unit) and position, its view as the rigid inverse.
inline void rtPlaceLight(Light* light, const float* dir, const float* pos)
{
    // Any right-handed frame with z = dir: x from a helper axis, y = z x x.
    float helper[3] = {0, 1, 0};
    if (fabsf(dir[1]) > 0.9f) {
        helper[0] = 1;
        helper[1] = 0;
    }
    float x[3] = {helper[1] * dir[2] - helper[2] * dir[1], helper[2] * dir[0] - helper[0] * dir[2],
                  helper[0] * dir[1] - helper[1] * dir[0]};
    vec3Normalize(x);
    float y[3] = {dir[1] * x[2] - dir[2] * x[1], dir[2] * x[0] - dir[0] * x[2], dir[0] * x[1] - dir[1] * x[0]};
    float* w = light->world;
    for (int r = 0; r < 3; r++) {
        w[4 * r + 0] = x[r];
        w[4 * r + 1] = y[r];
        w[4 * r + 2] = dir[r];
        w[4 * r + 3] = pos[r];
    }
    w[12] = w[13] = w[14] = 0;
    w[15] = 1;
    for (int i = 0; i < 16; i++) light->view[i] = w[i];
    mat4InverseRigid(light->view);
    for (int i = 0; i < 3; i++) light->position[i] = pos[i];
}

// Clears the light target only (the G-buffer keeps its content).
inline void rtClearLight()
{
    fbPush();
    fbSetCurrent(deferredTargets.deepShadow);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    fbPop();
}
