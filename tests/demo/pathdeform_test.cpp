// pathdeform_test.cpp - the path-deformed tubes: the path against hand-worked points and its continuity, the
// tube's layout after the re-lay and turn, and on llvmpipe a dispatch that wraps every ring of the tube round
// its path point, a missing program that dispatches nothing, and the tube buffers freed by nobody else.
#include "demo/effects/pathdeform.h"

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "core/noise.h"
#include "engine/geometry.h"
#include "engine/mox_shader.h"
#include "scene/entity.h"
#include "tests/render/render_fixture.h"
#include "tests/scene/scene_test_util.h"
#include "tests/support/pass_marks.h"

namespace {

Geometry* newPath() { return geomCreateExpandable(PATHDEFORM_POINTS, PATHDEFORM_POINTS, 1, GEOM_COORDS | GEOM_NORMAL); }

void expectVec(const float* got, float x, float y, float z, float tolerance, const char* what)
{
    EXPECT_NEAR(got[0], x, tolerance) << what;
    EXPECT_NEAR(got[1], y, tolerance) << what;
    EXPECT_NEAR(got[2], z, tolerance) << what;
}

float distance(const float* a, const float* b)
{
    float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

TEST(PathDeform, PathMeetsTheHandWorkedPoints)
{
    Geometry* path = newPath();
    ASSERT_NE(path, nullptr);
    struct Case {
        uint32_t a, b, vertex;
        float coords[3];
        bool hasNormal;
        float normal[3];
    } cases[] = {
        {0, 0, 0, {0.0103f, 1.3368f, 0.6783f}, true, {0.0017f, 0.2460f, 0.1147f}},
        {0, 0, 511, {-0.0046f, -1.3806f, -0.5886f}, false, {}},
        {1, 2, 0, {0.0089f, -0.6311f, 1.4094f}, true, {0.0017f, -0.1147f, 0.2460f}},
    };
    for (const Case& c : cases) {
        pathDeformBuildPath(path, c.a, c.b, 0.0);
        expectVec(geomCoord(path, c.vertex), c.coords[0], c.coords[1], c.coords[2], 6e-5f, "coords");
        if (c.hasNormal) expectVec(geomNormal(path, c.vertex), c.normal[0], c.normal[1], c.normal[2], 6e-5f, "normal");
    }
    geomFree(path);
}

TEST(PathDeform, PathIsContinuousClosesAndFollowsThePhase)
{
    Geometry* path = newPath();
    pathDeformBuildPath(path, 0, 0, 0.0);
    float worst = 0;
    for (uint32_t i = 1; i < PATHDEFORM_POINTS; i++)
        worst = fmaxf(worst, distance(geomCoord(path, i), geomCoord(path, i - 1)));
    EXPECT_LT(worst, 0.02f);
    EXPECT_LT(distance(geomCoord(path, 1023), geomCoord(path, 0)), 0.002f);
    // Every frame vector is radial with a length of 0.3 times 0.7 .. 1.1.
    for (uint32_t i = 0; i < PATHDEFORM_POINTS; i++) {
        const float* m = geomNormal(path, i);
        float len = sqrtf(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
        ASSERT_GE(len, 0.21f - 1e-4f) << i;
        ASSERT_LE(len, 0.33f + 1e-4f) << i;
    }
    // Another phase moves the path; the same phase gives the same path bit for bit.
    std::vector<float> first(geomCoord(path, 0), geomCoord(path, 0) + 8 * PATHDEFORM_POINTS);
    pathDeformBuildPath(path, 0, 0, 5.0);
    EXPECT_GT(distance(geomCoord(path, 100), &first[8 * 100]), 0.01f);
    pathDeformBuildPath(path, 0, 0, 0.0);
    EXPECT_EQ(memcmp(geomCoord(path, 0), first.data(), first.size() * 4), 0);
    geomFree(path);
}

TEST(PathDeform, TubeIsReLaidAndTurnedOntoTheZAxis)
{
    noiseInstallStores();
    Object* tube = pathDeformTubeObject();
    ASSERT_NE(tube, nullptr);
    Geometry* g = tube->geometry;
    EXPECT_EQ(g->vertexCount, 16384u);
    EXPECT_EQ(g->arrays, PATHDEFORM_TUBE_ARRAYS);
    EXPECT_EQ(g->stride, 48u);
    EXPECT_EQ(g->normal - g->coords, 12);
    EXPECT_EQ(g->color - g->coords, 24);
    EXPECT_EQ(g->surfaces[0]->triangleCount, 2u * 15u * 1023u);
    EXPECT_EQ(g->vbo, 0u);
    // Ring r, segment j at angle 24 j degrees: (sin, -cos, 1000 r / 1024) after the pitch of 90 degrees.
    const uint32_t rings[] = {0, 1, 511, 1023};
    for (uint32_t r : rings)
        for (uint32_t j = 0; j < 16; j++) {
            double theta = 2.0 * M_PI * j / 15.0;
            expectVec(geomCoord(g, 16 * r + j), (float)sin(theta), (float)-cos(theta), 1000.0f * r / 1024.0f, 2e-4f,
                      "ring vertex");
        }
    geomFree(g);
    tube->geometry = nullptr;
    delete tube;
}

// ---- On llvmpipe ----

class PathDeformGl : public DeferredGl {};

// The drawn tube's vertices as floats, read back from its buffer.
std::vector<float> readBack(Geometry* g)
{
    std::vector<float> out((size_t)g->vertexCount * 12);
    glGetNamedBufferSubData(g->vbo, 0, (GLsizeiptr)out.size() * 4, out.data());
    return out;
}

void fillNaN(Geometry* g)
{
    std::vector<float> nan((size_t)g->vertexCount * 12, NAN);
    glNamedBufferSubData(g->vbo, 0, (GLsizeiptr)nan.size() * 4, nan.data());
}

Object* keptTube()
{
    noiseInstallStores();
    Object* tube = pathDeformCreateTube(nullptr, nullptr, nullptr, nullptr);
    static std::vector<Object*>* keep = new std::vector<Object*>;
    if (tube) keep->push_back(tube);
    return tube;
}

TEST_F(PathDeformGl, DispatchWrapsEveryRingRoundItsPathPoint)
{
    ShaderProgram* program = pathDeformBuildProgram();
    ASSERT_TRUE(shaderUsable(program));
    Object* tube = keptTube();
    ASSERT_NE(tube, nullptr);
    ASSERT_NE(tube->sourceGeometry, nullptr);
    EXPECT_NE(tube->geometry->vbo, 0u);
    EXPECT_NE(tube->sourceGeometry->vbo, 0u);
    fillNaN(tube->geometry);
    Geometry* path = nullptr;
    {
        PassMarks marks;
        pathDeformRun(program, &path, tube, 1, 2, 0.75);
        EXPECT_EQ(marks.marks, "compute+ compute-");
    }
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
    std::vector<float> v = readBack(tube->geometry);
    int far = 0, bad = 0;
    for (uint32_t i = 0; i < tube->geometry->vertexCount; i++) {
        const float* q = &v[12 * i];
        uint32_t r = i / 16;
        const float* p = geomCoord(path, r);
        const float* m = geomNormal(path, r);
        float radius = 0.04f * sqrtf(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
        if (!(fabsf(distance(q, p) - radius) < 1e-4f)) far++;
        // The normal is the unit inward direction, from the vertex back towards the path.
        float inward[3] = {(p[0] - q[0]) / radius, (p[1] - q[1]) / radius, (p[2] - q[2]) / radius};
        if (!(distance(q + 3, inward) < 2e-2f)) bad++;
    }
    EXPECT_EQ(far, 0);
    EXPECT_EQ(bad, 0);
    // The source stays undeformed.
    float source[12];
    glGetNamedBufferSubData(tube->sourceGeometry->vbo, 48 * 16 * 511, 48, source);
    expectVec(source, 0.0f, -1.0f, 1000.0f * 511 / 1024.0f, 1e-3f, "source");
    geomFree(path);
    shaderFreeProgram(program);
}

TEST_F(PathDeformGl, WithoutAProgramNothingIsDispatchedAndNoErrorRaised)
{
    Object* tube = keptTube();
    ASSERT_NE(tube, nullptr);
    std::vector<float> before = readBack(tube->geometry);
    Geometry* path = nullptr;
    pathDeformRun(nullptr, &path, tube, 0, 0, 0.0);
    EXPECT_NE(path, nullptr);  // the path geometry exists from the first call
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
    EXPECT_EQ(readBack(tube->geometry), before);
    // A tube without source is left alone.
    Object bare;
    bare.geometry = tube->geometry;
    pathDeformRun(nullptr, &path, &bare, 0, 0, 0.0);
    bare.geometry = nullptr;
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
    geomFree(path);
}

}  // namespace
