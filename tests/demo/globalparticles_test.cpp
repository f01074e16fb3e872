// globalparticles_test.cpp - the particle clouds: store layout and sizes, the start positions from the shared
// generator, the variables, and on llvmpipe the emitter-mode pass, the instanced draw and a store that could
// not be made, which is never bound.
#include "demo/effects/globalparticles.h"

#include <GL/glew.h>
#include <stddef.h>

#include <vector>

#include "core/random.h"
#include "demo/cubemap.h"
#include "engine/geometry.h"
#include "engine/mox_shader.h"
#include "render/deferred.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "tests/render/render_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/pass_marks.h"

namespace {

// Exercises the particle effect from plain arithmetic up to compute and draw calls in a GL
// context. The layout tests pin down how counts, records and start positions fit together, and the
// fixture tests rely on those numbers when they read the store back as floats. There a state is
// created under its own variable prefix, updated, and then judged by its vertex buffer and by
// uniform values. The states share the one emitter program in globalParticlesShared, so its
// uniforms show the latest update, whichever state that was for.
TEST(GlobalParticlesLayout, CountsOfTheFourStores)
{
    // The expected values follow from the count: one record more than particles, one group per 64
    // and one instance per 128. For 4096 that is 4097, 64 and 32. A count of 0 must give 0
    // records, not the single extra one.
    struct Case {
        int count;
        uint32_t records, groups, instances;
    } cases[] = {
        {16384, 16385, 256, 128},
        {4096, 4097, 64, 32},
        {1048576, 1048577, 16384, 8192},
        {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        GlobalParticlesCounts n = globalParticlesCounts(c.count);
        EXPECT_EQ(n.records, c.records) << c.count;
        EXPECT_EQ(n.groups, c.groups) << c.count;
        EXPECT_EQ(n.instances, c.instances) << c.count;
        // The draw's last particle index is the store's last record.
        if (c.count) EXPECT_EQ((n.instances - 1) * 128 + 128, (uint32_t)c.count);
    }
}

TEST(GlobalParticlesLayout, RecordsAreTwelveFloatsWithTheScaleInTheColoursFourth)
{
    Geometry* g = geomCreateExpandable(16385, 0, 1, GEOM_COORDS | GEOM_NORMAL | GEOM_COLOR);
    ASSERT_NE(g, nullptr);
    // Position, normal and colour fill ten floats, or 40 bytes, and the stride of 48 leaves two
    // floats spare. Colour starts at float 6, so its fourth component is float 9.
    EXPECT_EQ(g->stride, 48u);
    CubemapEmitterLayout l = cubemapEmitterLayout(g, 16384);
    EXPECT_EQ(l.stride, 12);
    EXPECT_EQ(l.positionOffset, 0);
    EXPECT_EQ((g->normal - g->vertices) / 4, 3);
    EXPECT_EQ(l.scaleOffset, 9);
    EXPECT_EQ(l.particles, 16384);
    // The ribbons' two u32 attributes take floats 10 and 11 of the same record.
    ASSERT_EQ(geomSetArrays(g, g->arrays | GEOM_ATTR_U32 | (GEOM_ATTR_U32 << 1)), 1);
    EXPECT_EQ(g->stride, 48u);
    EXPECT_EQ((g->attribute[0] - g->vertices) / 4, 10);
    EXPECT_EQ((g->attribute[1] - g->vertices) / 4, 11);
    EXPECT_EQ(cubemapEmitterLayout(nullptr, 5).stride, 0);
    geomFree(g);
}

TEST(GlobalParticlesLayout, StartPositionsTakeThreeDrawsEachInsideTheCube)
{
    // The same seed is set twice: first to write down 30 raw draws, then to let the function
    // consume them, so that each coordinate can be traced to its draw.
    xorshiftSeed(24393, 709379581, 362460462);
    std::vector<uint32_t> draws;
    for (int i = 0; i < 30; i++) draws.push_back(xorshiftNext());
    xorshiftSeed(24393, 709379581, 362460462);
    for (int i = 0; i < 10; i++) {
        float p[3];
        globalParticlesStartPosition(p);
        for (int a = 0; a < 3; a++) {
            // The low 15 bits map linearly onto the cube: 0 gives -10 and 32767 gives +10. The sum
            // is done in double and only the result is narrowed to float.
            float want = (float)((double)(draws[3 * i + a] & 0x7fff) / 32767.0 * 20.0 - 10.0);
            EXPECT_FLOAT_EQ(p[a], want);
            EXPECT_GE(p[a], -10.0f);
            EXPECT_LE(p[a], 10.0f);
        }
    }
    uint32_t next = xorshiftNext();
    xorshiftSeed(24393, 709379581, 362460462);
    for (int i = 0; i < 30; i++) xorshiftNext();
    EXPECT_EQ(next, xorshiftNext());  // exactly three draws a particle
}

TEST(GlobalParticlesVars, SevenInTheirOrder)
{
    const char* names[] = {"noisescale", "noisefactor", "noisespeed", "tweenbase", "size", "drift", "colorDiffuse"};
    ASSERT_EQ(kGlobalParticlesVarCount, 7);
    for (int i = 0; i < 7; i++) EXPECT_STREQ(kGlobalParticlesVars[i].name, names[i]);
    EXPECT_FLOAT_EQ(kGlobalParticlesVars[4].max, 5.0f);
    EXPECT_FLOAT_EQ(kGlobalParticlesVars[6].rgba[3], 1.0f);
}

// ---- On llvmpipe ----

class GlobalParticlesGl : public DeferredCameraGl {
protected:
    void SetUp() override
    {
        DeferredCameraGl::SetUp();
        // A skip in the base SetUp ends only that function, so it has to be asked for here before
        // the materials are made.
        if (IsSkipped()) return;
        rtInitMaterials();
        rtGlError();
    }
    GlobalParticlesState* create(const char* prefix, int count, int variant)
    {
        // Variables register under the prefix pushed at the time, so the push and pop must
        // surround the creation. CvarSet on gpC_size then reaches the state made with gpC_.
        CvarPushPrefix(prefix);
        GlobalParticlesState* s = glFixtureKeep(globalParticlesCreate(count, variant));
        CvarPopPrefix();
        return s;
    }
};

TEST_F(GlobalParticlesGl, BothShapesLoadAndTheStoreStartsInsideTheCube)
{
    LogCapture log;
    GlobalParticlesState* quads = create("gpA_", 4096, 0);
    GlobalParticlesState* tetra = create("gpB_", 16384, 1);
    ASSERT_NE(quads->mesh, nullptr) << log.text;
    ASSERT_NE(tetra->mesh, nullptr) << log.text;
    EXPECT_EQ(quads->baseVertexCount, 4);
    // 129 copies of the four-vertex shape make 516 vertices, one copy more than the 128 particles
    // an instance accounts for.
    EXPECT_EQ(quads->mesh->geometry->vertexCount, 4u * 129u);
    EXPECT_EQ(tetra->baseVertexCount, 4);
    EXPECT_EQ(tetra->mesh->geometry->vertexCount, 4u * 129u);
    EXPECT_EQ(tetra->mesh->geometry->surfaces[0]->triangleCount, 4u * 129u);
    EXPECT_LE(tetra->mesh->bboxMax[0], 0.15f + 1e-5f);
    EXPECT_FLOAT_EQ(tetra->mesh->geometry->surfaces[0]->colorDiffuse[3], 0.4f);
    ASSERT_TRUE(shaderUsable(globalParticlesShared.emitterProgram)) << log.text;
    std::vector<float> d = rtReadVertexBuffer(tetra->particles->geometry);
    ASSERT_EQ(d.size(), 16385u * 12u);
    for (int a = 0; a < 3; a++) EXPECT_EQ(d[a], 0.0f);
    for (uint32_t i = 1; i < 16385; i++)
        for (int a = 0; a < 3; a++) ASSERT_LE(fabsf(d[i * 12 + a]), 10.0f) << i;
    EXPECT_NE(CvarFind(":gpB_colorDiffuse"), nullptr);
}

TEST_F(GlobalParticlesGl, UpdateResetsEveryTwoThousandAndMovesLivingParticles)
{
    GlobalParticlesState* s = create("gpC_", 4096, 0);
    ShaderProgram* p = globalParticlesShared.emitterProgram;
    ASSERT_TRUE(shaderUsable(p));
    CvarSet("gpC_noisespeed", "3");
    CvarSet("gpC_size", "0.5");
    std::vector<float> before = rtReadVertexBuffer(s->particles->geometry);
    {
        PassMarks marks;
        globalParticlesUpdate(s, 2.0f);
        EXPECT_EQ(marks.marks, "compute+ compute-");
    }
    glFinish();
    EXPECT_EQ(*(const int*)shaderFindUniformByName(p, "systemReset", UNIFORM_INT)->value, 1);
    // gTime is the time passed in multiplied by noisespeed: 2.0 times 3 gives 6.
    EXPECT_FLOAT_EQ(*(const float*)shaderFindUniformByName(p, "gTime", UNIFORM_FLOAT)->value, 6.0f);
    EXPECT_FLOAT_EQ(s->noiseTime, 1.8f);
    std::vector<float> after = rtReadVertexBuffer(s->particles->geometry);
    // The reset brings every particle to life at the size; record 0, the origin, is left alone.
    EXPECT_EQ(after[9], 0.0f);
    int moved = 0;
    // The dispatch covers records 0 .. 4095: the last record is never simulated and stays dead (size 0).
    EXPECT_EQ(after[4096 * 12 + 9], 0.0f);
    for (uint32_t i = 1; i < 4096; i++) {
        // One step takes 1/240 off a life that starts at 1, and the stored size follows its square
        // root: 0.5 * sqrt(239/240) is about 0.49896.
        ASSERT_NEAR(after[i * 12 + 9], 0.5f * sqrtf(1.0f - 1.0f / 240.0f), 1e-5f) << i;
        moved += after[i * 12] != before[i * 12];
    }
    EXPECT_GT(moved, 4000);
    globalParticlesUpdate(s, 2.1f);
    EXPECT_EQ(*(const int*)shaderFindUniformByName(p, "systemReset", UNIFORM_INT)->value, 0);
    // The counter is tested before it is raised: the update that finds 1999 does not reset, the
    // next one finds 2000 and does.
    s->frameCounter = 1999;
    globalParticlesUpdate(s, 2.2f);
    globalParticlesUpdate(s, 2.3f);
    EXPECT_EQ(*(const int*)shaderFindUniformByName(p, "systemReset", UNIFORM_INT)->value, 1);
    // The colour variable reaches the surface with alpha 0.
    const float* colour = s->mesh->geometry->surfaces[0]->colorDiffuse;
    EXPECT_FLOAT_EQ(colour[0], 0.4f);
    EXPECT_FLOAT_EQ(colour[3], 0.0f);
    EXPECT_EQ(s->mesh->geometry->surfaces[0]->material, globalParticlesShared.quadMaterial);
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
}

TEST_F(GlobalParticlesGl, AStoreThatCouldNotBeMadeIsNeverBound)
{
    LogCapture log;
    GlobalParticlesState* s = create("gpD_", 4096, 1);
    globalParticlesUpdate(s, 0.0f);
    Object* store = s->particles;
    s->particles = nullptr;  // as when entCreateObject gives none
    // Starts at -1 so that a query which writes nothing cannot pass for an empty binding.
    GLint before = -1;
    // The binding point is emptied by hand, since a buffer left there by the update above would be
    // mistaken for one bound by the calls below.
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, 0);
    EXPECT_EQ(globalParticlesStore(s), nullptr);
    globalParticlesUpdate(s, 0.1f);
    globalParticlesRender(s, nullptr, &camera, false);
    emitScreenSpaceParticles(globalParticlesShared.emitterProgram, nullptr, s, 0.0f, 1.0f);
    glGetIntegeri_v(GL_SHADER_STORAGE_BUFFER_BINDING, 0, &before);
    EXPECT_EQ(before, 0);
    s->particles = store;
    // With the object back in place the store is found again, so the null above came from the
    // missing object alone.
    EXPECT_EQ(globalParticlesStore(s), store->geometry);
    EXPECT_EQ(rtGlError(), (GLenum)GL_NO_ERROR);
}

}  // namespace
