// globalparticles.cpp - the particle clouds: the store seeded once on the CPU, the emitter-mode dispatch per
// update and the instanced draw of the repeated shape.
#include "demo/effects/globalparticles.h"

#include <GL/glew.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "core/math.h"
#include "core/random.h"
#include "engine/geometry.h"
#include "engine/geometry_build.h"
#include "engine/mox_shader.h"
#include "scene/load_lobj.h"
#include "scene/load_lwo.h"
#include "scene/material.h"

// Shows a cloud of small shapes whose positions live in a GPU buffer. Creation seeds the records
// on the CPU and uploads them, then builds one mesh of many copies of the shape. From then on each
// update dispatches a compute pass over that buffer, and each render binds the same buffer as
// storage for an instanced draw, so positions are not read back here. Updates must come before the
// first render, because they also assign the surface its materials. Materials and compute program
// are shared by all instances through one block.
GlobalParticlesShared globalParticlesShared;

namespace {
// Default of the "colorDiffuse" variable. The update copies just the first three components to the
// surface, so the 1.0 here does not reach it.
const float kGrey[4] = {0.4f, 0.4f, 0.4f, 1.0f};
}  // namespace

// Each row gives the field's offset in the state, its console name, default, minimum and maximum;
// a colour takes its default from the last column instead. A row's offset and name must stay
// paired, since registration finds the variable through them.
const CvarField kGlobalParticlesVars[] = {
    {offsetof(GlobalParticlesState, noisescale), "noisescale", 0.0f, 0.0f, 10.0f, nullptr},
    {offsetof(GlobalParticlesState, noisefactor), "noisefactor", 1.0f, -5.0f, 5.0f, nullptr},
    {offsetof(GlobalParticlesState, noisespeed), "noisespeed", 1.0f, -5.0f, 5.0f, nullptr},
    {offsetof(GlobalParticlesState, tweenbase), "tweenbase", 0.5f, -1.0f, 1.0f, nullptr},
    {offsetof(GlobalParticlesState, size), "size", 1.0f, 0.0f, 5.0f, nullptr},
    {offsetof(GlobalParticlesState, drift), "drift", 0.0f, -1.0f, 1.0f, nullptr},
    {offsetof(GlobalParticlesState, colorDiffuse), "colorDiffuse", 0.0f, 0.0f, 0.0f, kGrey},
};
const int kGlobalParticlesVarCount = (int)(sizeof(kGlobalParticlesVars) / sizeof(kGlobalParticlesVars[0]));

// Both divisions round down: count 1000 gives 1001 records, 15 groups (960 records) and 7
// instances (896 records). The update and the render repeat these divisions on the store's
// vertexCount, so a change to the rounding has to be made there too.
GlobalParticlesCounts globalParticlesCounts(int count)
{
    GlobalParticlesCounts c;
    c.records = count > 0 ? (uint32_t)count + 1u : 0u;
    c.groups = c.records / GLOBALPARTICLES_GROUP;
    c.instances = c.records / GLOBALPARTICLES_CLONES;
    return c;
}

void globalParticlesStartPosition(float out[3])
{
    // The mask keeps 15 bits, 0 to 32767, so a draw of 0 gives -10 and 32767 gives exactly 10.
    // Each call takes three numbers from the shared generator, which shifts what later users of it
    // receive.
    for (int a = 0; a < 3; a++) out[a] = (float)((double)(xorshiftNext() & 0x7fff) / 32767.0 * 20.0 - 10.0);
}

Geometry* globalParticlesStore(const GlobalParticlesState* s)
{
    Geometry* g = s && s->particles ? s->particles->geometry : nullptr;
    return g && g->vbo ? g : nullptr;
}

static void buildShared(void)
{
    GlobalParticlesShared& sh = globalParticlesShared;
    // The flag stops later instances from building the materials again. It is set even when the
    // compute program came back null, so a failed build is not retried; the update tests the
    // program before dispatching.
    if (sh.built) return;
    sh.quadMaterial = effectMaterial("flat_quad_instancing", ~0x25u, 0x9A);
    sh.quadShadowMaterial = effectMaterial("flat_quad_instancing_shadowmap", ~0u, 0);
    sh.cubeMaterial = effectMaterial("flat_cube_instancing", ~0x23u, 0x1C);
    sh.cubeShadowMaterial = effectMaterial("flat_cube_instancing_shadowmap", ~0u, 0);
    sh.emitterProgram = effectBuildCompute("zq_demo/shaders/destroy/noisedeform.comp", "#define EMITTER_MODE\n");
    sh.built = 1;
}

// The shape of one particle: the quad as it is, the tetrahedron at 0.15 of its size.
static Object* loadShape(int variant, int* baseVertexCount)
{
    // The quad's count is set before loading and holds whatever the load returns. For the
    // tetrahedron it is known only after a successful load; otherwise the caller's zero stays.
    if (variant == 0) {
        *baseVertexCount = 4;
        return entLoadFile("lwobj/plane.lobj");
    }
    Object* mesh = entLoadLWO("lwobj/tetrohedra.lwo");
    if (!mesh || !mesh->geometry) return mesh;
    Geometry* g = mesh->geometry;
    for (uint32_t i = 0; i < g->vertexCount; i++)
        for (int a = 0; a < 3; a++) geomCoord(g, i)[a] *= 0.15f;
    // The coordinates were scaled in place on the CPU side, so the geometry is marked as changed.
    g->dirty = 1;
    *baseVertexCount = (int)g->vertexCount;
    return mesh;
}

GlobalParticlesState* globalParticlesCreate(int count, int variant)
{
    // The zeroed block matters: frameCounter 0 makes the first update send systemReset 1.
    GlobalParticlesState* s = (GlobalParticlesState*)calloc(1, sizeof(GlobalParticlesState));
    if (!s) return nullptr;
    buildShared();
    s->variant = variant;
    // A negative count leaves the store null, which also keeps the seeding loop below from casting
    // it to a huge unsigned number. A count of 0 still makes a store of one record.
    s->particleCount = count;
    s->particles =
        count >= 0 ? entCreateObject((uint32_t)count + 1u, 0, GEOM_COORDS | GEOM_NORMAL | GEOM_COLOR) : nullptr;
    s->mesh = loadShape(variant, &s->baseVertexCount);
    // Dropping a mesh without geometry here lets the update and the render test s->mesh alone
    // before they follow its geometry pointer.
    if (s->mesh && !s->mesh->geometry) s->mesh = nullptr;
    if (s->mesh) {
        Geometry* g = s->mesh->geometry;
        // The single shape is cloned before the first append, so each pass adds exactly one copy.
        // Appending the growing mesh to itself would double it every time. The original plus 128
        // copies makes 129, which is 516 vertices for the four-vertex quad.
        Geometry* one = geomClone(g);
        for (int k = 0; one && k < GLOBALPARTICLES_CLONES; k++) geomAppend(g, one);
        geomFree(one);
        geomSetArrays(g, GEOM_COORDS | GEOM_NORMAL | GEOM_COLOR);
    }
    if (s->particles && s->particles->geometry) {
        Geometry* g = s->particles->geometry;
        // Seeding starts at record 1, so record 0 gets no start position; this is why the store
        // has count + 1 records.
        for (uint32_t i = 1; i <= (uint32_t)count; i++) globalParticlesStartPosition(geomCoord(g, i));
        geomUpdateVBO(g, 0, g->vertexCount);
    }
    if (s->mesh) {
        Geometry* g = s->mesh->geometry;
        g->dirty = 1;
        entUpdateBounds(s->mesh);
        geomUpdateVBO(g, 0, g->vertexCount);
        for (int k = 0; k < 4; k++) g->surfaces[0]->colorDiffuse[k] = 0.4f;
    }
    effectRegisterVars(s, kGlobalParticlesVars, kGlobalParticlesVarCount);
    if (s->mesh) geomPrintLayout(s->mesh->geometry);
    return s;
}

void globalParticlesUpdate(GlobalParticlesState* s, float time)
{
    if (!s) return;
    // Only the render uses this slowed clock; the compute pass gets the full time. At time 10 with
    // noisespeed 2, the render passes 18 and the compute pass 20.
    s->noiseTime = (float)((double)time * 0.9);
    ShaderProgram* program = globalParticlesShared.emitterProgram;
    shaderSetUniformInt(program, "systemStopMode", 1);
    shaderSetUniformFloat(program, "particleNoiseScale", s->noisescale.value);
    shaderSetUniformFloat(program, "particleNoiseSpeed", s->noisespeed.value);
    shaderSetUniformFloat(program, "particleDrift", s->drift.value);
    shaderSetUniformFloat(program, "particleSize", s->size.value);
    // The counter is 0 on the first update and again after every 2000, so the reset is sent for
    // one update each time.
    shaderSetUniformInt(program, "systemReset", s->frameCounter == 0 ? 1 : 0);
    Geometry* g = s->particles ? s->particles->geometry : nullptr;
    if (g && shaderUsable(program)) {
        shaderUse(program);
        matBindNoiseTextures(program);
        // This upload comes from the CPU copy, which still holds the start positions, so marking
        // the store dirty later would discard the movement computed on the GPU.
        if (g->dirty) geomUpdateVBO(g, 0, g->vertexCount);
        shaderSetUniformFloat(program, "gTime", time * s->noisespeed.value);
        effectDispatchOnBuffer(g->vbo, g->vertexCount / GLOBALPARTICLES_GROUP, 117);
    }
    if (s->mesh) {
        Surface* surface = s->mesh->geometry->surfaces[0];
        const GlobalParticlesShared& sh = globalParticlesShared;
        // Materials and colour are assigned on every update, so a console change shows at once and
        // replaces the 0.4 grey set at creation. The fourth component is forced to 0.
        surface->material = s->variant == 0 ? sh.quadMaterial : sh.cubeMaterial;
        surface->shadowMaterial = s->variant == 0 ? sh.quadShadowMaterial : sh.cubeShadowMaterial;
        for (int k = 0; k < 3; k++) surface->colorDiffuse[k] = s->colorDiffuse.components[k];
        surface->colorDiffuse[3] = 0.0f;
    }
    if (++s->frameCounter >= 2000) s->frameCounter = 0;
}

void globalParticlesRender(GlobalParticlesState* s, Entity* entity, Camera* camera, bool shadowPass)
{
    if (!s || !s->mesh) return;
    Geometry* g = s->mesh->geometry;
    Surface* surface = g->surfaces[0];
    Material* material = effectBeginSurfaceDraw(surface, camera, shadowPass, s->noisefactor.value, s->noisescale.value,
                                                s->noisespeed.value * s->noiseTime, s->tweenbase.value);
    if (!material) return;
    ShaderProgram* program = material->program;
    // A store that could not be made (or has no GL buffer) is never bound: nothing to draw from.
    Geometry* store = globalParticlesStore(s);
    // Tested after the material is chosen but before any buffer is bound, so a missing store ends
    // the draw early.
    if (g->vertexCount == 0 || !store) return;
    float m[16];
    if (entity) {
        // The matrix is copied first because the inversion works in place and must not alter the
        // entity. The entity is optional and supplies just this inverse transpose; the model
        // matrix below is the identity, so positions come from the records and the camera view.
        memcpy(m, entity->modelview, sizeof(m));
        mat4InverseRigid(m);
        float t[16];
        mat4Transpose(m, t);
        shaderSetUniformVec4x3(program, "vModelviewInvTrans", t);
    }
    shaderSetAttributesFromGeometry(program, g, 0xffffffffu);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, surface->ibo);
    shaderSetUniformVec4(program, "colorDiffuse", surface->colorDiffuse);
    shaderSetUniformVec4(program, "colorSpecular", surface->colorSpecular);
    shaderSetUniformInt(program, "materialId", (int)material->flags);
    glBindVertexArray(g->vao);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // These two numbers describe the mesh layout: a vertex number divided by the base count gives
    // its copy, so vertex 10 of the quad mesh lies in copy 2.
    shaderSetUniformInt(program, "instancing_clones", GLOBALPARTICLES_CLONES);
    shaderSetUniformInt(program, "instancing_base_verts_num", s->baseVertexCount);
    shaderSetUniformInt(program, "gUseDerivedNormal", 1);
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    shaderSetUniformMat4(program, "mModel", identity);
    shaderSetUniformVec4x3(program, "vModelview", camera->view);
    if (s->variant == 0) shaderSetUniformVec4x3(program, "vModelviewTrans", camera->world);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, store->vbo);
    // Each instance draws the whole mesh, and the instances step through the store 128 records at
    // a time: 1001 records give 7 instances. A store under 128 records gives 0, and GL then draws
    // nothing.
    glDrawElementsInstanced(GL_TRIANGLES, (GLsizei)(surface->triangleCount * 3), GL_UNSIGNED_INT, nullptr,
                            (GLsizei)(store->vertexCount / GLOBALPARTICLES_CLONES));
}

EffectEntity* globalParticlesCreateEntity(GlobalParticlesState* state)
{
    // The callbacks hold plain pointers, so the state must outlive the entity.
    EffectEntity* entity = effectNewEntity();
    entity->update = [state, entity](Camera*, float time) {
        (void)entity;
        globalParticlesUpdate(state, time);
    };
    entity->render = [state, entity](Camera* camera, bool shadowPass, float) {
        globalParticlesRender(state, entity, camera, shadowPass);
    };
    return entity;
}
