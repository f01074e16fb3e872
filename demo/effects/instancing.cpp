// instancing.cpp - the ribbons: seed layout, the fixed-step scheduler, the compute dispatch and the
// instanced line-strip draw.
#include "demo/effects/instancing.h"

#include <GL/glew.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "core/noise.h"
#include "core/ptrarray.h"
#include "core/random.h"
#include "engine/geometry.h"
#include "engine/geometry_build.h"
#include "engine/mox_shader.h"
#include "render/scene_pass.h"
#include "scene/load_lws.h"
#include "scene/material.h"
#include "scene/scene.h"

// Grows line ribbons from the vertices of a mesh. Setup copies the source, adds jittered vertices
// and writes each one as the first point of its own ribbon in a GPU buffer. Every update compares
// the play time with the last step time, runs the steps due in one compute dispatch and assigns
// the materials, so it must run before the first render. The render draws that same buffer, one
// instance per ribbon. A pending reset flag links the scheduler to the dispatch, and the materials
// and compute program are shared by all instances.
InstancingShared instancingShared;

namespace {
const float kRibbonColor[4] = {0.1f, 0.1f, 0.1f, 1.0f};
// Kept in double so that the comparison in the scheduler is not made with a step already rounded
// to float.
const double kStep = 0.03333333333333333;
}  // namespace

// Rows follow the same pattern throughout: offset, name, default, minimum, maximum and an optional
// default colour. The "time" variable is not the simulation clock, which is the plain field
// playTime.
const CvarField kInstancingVars[] = {
    {offsetof(InstancingState, noisescale), "noisescale", 0.0f, 0.0f, 10.0f, nullptr},
    {offsetof(InstancingState, noisefactor), "noisefactor", 1.0f, -5.0f, 5.0f, nullptr},
    {offsetof(InstancingState, noisespeed), "noisespeed", 1.0f, -5.0f, 5.0f, nullptr},
    {offsetof(InstancingState, tweenbase), "tweenbase", 0.5f, -1.0f, 1.0f, nullptr},
    {offsetof(InstancingState, time), "time", 0.0f, -5.0f, 30.0f, nullptr},
    {offsetof(InstancingState, entrot), "entrot", 0.0f, -180.0f, 180.0f, nullptr},
    {offsetof(InstancingState, lightdist), "lightdist", 100.0f, 0.0f, 800.0f, nullptr},
    {offsetof(InstancingState, lightrange), "lightrange", 200.0f, 0.0f, 1800.0f, nullptr},
    {offsetof(InstancingState, lightfov), "lightfov", 90.0f, 5.0f, 90.0f, nullptr},
    {offsetof(InstancingState, sunpos), "sunpos", 0.0f, -1.0f, 1.0f, nullptr},
    {offsetof(InstancingState, color), "color", 0.0f, 0.0f, 0.0f, kRibbonColor},
    {offsetof(InstancingState, colorspread), "colorspread", 0.5f, -1.0f, 1.0f, nullptr},
    {offsetof(InstancingState, objectscale), "objectscale", 1.0f, 0.0f, 100.0f, nullptr},
    {offsetof(InstancingState, tesslevel), "tesslevel", 1.0f, 1.0f, 64.0f, nullptr},
    {offsetof(InstancingState, groupDelayScale), "groupDelayScale", 0.0f, -100.0f, 100.0f, nullptr},
    {offsetof(InstancingState, groupDelayStartPos), "groupDelayStartPos", 0.0f, -2.0f, 2.0f, nullptr},
};
const int kInstancingVarCount = (int)(sizeof(kInstancingVars) / sizeof(kInstancingVars[0]));

// With the last step at 0 and playTime 0.11, three steps fall due and the clock stops near 0.1;
// the remainder waits for the next call. If the last step was at 12 instead, time has gone back,
// so the clock restarts at 0, a reset is asked for and the same three steps are due. The number of
// steps has no upper limit, so a long gap is caught up in one call.
InstancingSchedule instancingSchedule(float lastStepTime, float playTime, int frameCounter)
{
    InstancingSchedule s = {0, lastStepTime, frameCounter == 0};
    if (lastStepTime > playTime) {
        s.reset = 1;
        s.lastStepTime = 0.0f;
    }
    float f = s.lastStepTime;
    while ((double)playTime > (double)f + kStep) {
        f = (float)((double)f + kStep);
        s.steps++;
    }
    s.lastStepTime = f;
    return s;
}

int instancingAdvance(InstancingState* state, int* reset)
{
    InstancingSchedule s = instancingSchedule(state->lastStepTime, state->playTime, state->frameCounter);
    state->lastStepTime = s.lastStepTime;
    // The flag is only raised here and is cleared by the update after a dispatch. A reset asked
    // for when no step is due therefore survives, although the schedule itself reports it just
    // once.
    if (s.reset) state->resetPending = 1;
    *reset = state->resetPending;
    return s.steps;
}

// 4096 points are 64 ribbons of 64 points. A source of 100 vertices gives 700 ribbons, 44800
// points and 10 groups.
uint32_t instancingGroups(uint32_t vertexCount) { return vertexCount / 4096u; }

void instancingInit(void)
{
    InstancingShared& sh = instancingShared;
    // Both Create and Setup call this, so Setup can also be used directly with a scene from
    // elsewhere; the flag makes the second call do nothing.
    if (sh.built) return;
    sh.built = 1;
    noiseInit();
    sh.ribbonMaterial = effectMaterial("flat_ribbon_particle", ~0x24u, 0x1B);
    sh.ribbonShadowMaterial = effectMaterial("flat_ribbon_particle_shadowmap", ~0u, 0);
    sh.ribbonProgram = effectBuildCompute("zq_demo/shaders/destroy/noisedeform.comp", "#define RIBBON_MODE\n");
}

InstancingState* instancingCreate(Object* source)
{
    instancingInit();
    Scene* scene = effectCreateScene(nullptr, 0);
    // Without a scene no instance is made, and the caller gets null.
    if (!scene) return nullptr;
    return instancingSetup(scene, source);
}

// The source's vertices, then six copies of each (last vertex first) jittered by 1 % of the box.
static Object* buildSeed(const Object* source)
{
    // Working on a clone leaves the source mesh unchanged. A null source or one without geometry
    // gives no seed, and setup then goes on with zero seeds.
    Geometry* copy = source && source->geometry ? geomClone(source->geometry) : nullptr;
    if (!copy) return nullptr;
    Object* seed = new Object();
    entInit(seed);
    seed->geometry = copy;
    entUpdateBounds(seed);
    if (source->name) seed->name = strdup(source->name);
    geomSetArrays(copy, GEOM_COORDS | GEOM_NORMAL | GEOM_COLOR);
    float j[3];
    // The box is measured before the copies are added and is not measured again, so it stays that
    // of the source. An extent of 2 gives a jitter of 0.02 either way.
    for (int a = 0; a < 3; a++) j[a] = 0.01f * (seed->bboxMax[a] - seed->bboxMin[a]);
    // The count is fixed before the loop because the loop adds vertices; the copies themselves
    // must not be copied again. With 100 vertices, vertex 99 gets copies 100 to 105 and vertex 0
    // gets 694 to 699. Testing before the decrement lets the unsigned index reach 0 without
    // wrapping round.
    uint32_t n = copy->vertexCount;
    for (uint32_t v = n; v-- > 0;) {
        for (int k = 0; k < 6; k++) {
            double u[3];
            for (int a = 0; a < 3; a++) u[a] = (double)(xorshiftNext() & 0x7fff) / 32767.0;
            // The vertex is added before either coordinate pointer is taken, so growth of the
            // array cannot leave a stale pointer. The offset below runs from -j for a draw of 0 to
            // +j for a draw of 32767.
            uint32_t added = geomAddVertex(copy);
            const float* p = geomCoord(copy, v);
            float* q = geomCoord(copy, added);
            for (int a = 0; a < 3; a++) q[a] = (float)((double)p[a] + 2.0 * (double)(float)(u[a] * j[a]) - j[a]);
        }
    }
    return seed;
}

InstancingState* instancingSetup(Scene* scene, Object* source)
{
    InstancingState* s = (InstancingState*)calloc(1, sizeof(InstancingState));
    if (!s) return nullptr;
    instancingInit();
    // Starting a second below zero means that about 30 steps are already due at play time 0, so
    // the first update can run and use up its reset.
    s->lastStepTime = -1.0f;
    s->seedObject = buildSeed(source);
    uint32_t seeds = s->seedObject ? s->seedObject->geometry->vertexCount : 0;
    Geometry* g =
        geomCreateExpandable(INSTANCING_RIBBON_POINTS * seeds, 1024, 1, GEOM_COORDS | GEOM_NORMAL | GEOM_COLOR);
    if (g) {
        s->ribbons = new Object();
        entInit(s->ribbons);
        s->ribbons->type = ENT_OBJECT;
        s->ribbons->passMask = 7;
        s->ribbons->geometry = g;
        // Only the first point of each ribbon receives a position, three floats or 12 bytes: seed
        // 2 goes to vertex 128. The other 63 points are left for the compute pass.
        for (uint32_t i = 0; i < seeds; i++)
            memcpy(geomCoord(g, INSTANCING_RIBBON_POINTS * i), geomCoord(s->seedObject->geometry, i), 12);
        geomUpdateVBO(g, 0, g->vertexCount);
    }
    s->scene = scene;
    if (s->ribbons) scnAddEntity(scene, s->ribbons);
    // An empty scene gives null here, and the cast also gives null when the first entity is not an
    // Object.
    Entity* first = scene && scene->entities.count > 0 ? (Entity*)scene->entities.items[0] : nullptr;
    scnLoadObjectTextures(dynamic_cast<Object*>(first));
    s->controller = effectCreateController("instancing", scene);
    if (s->ribbons) {
        entUpdateBounds(s->ribbons);
        geomUpdateVBO(g, 0, g->vertexCount);
    }
    // Every scene member with geometry gains two more vertex attributes, and is uploaded again
    // because its set of arrays has changed. The seed object is not in the scene and keeps its
    // own.
    for (int i = 0; scene && i < scene->entities.count; i++) {
        Geometry* member = ((Entity*)scene->entities.items[i])->geometry;
        if (!member) continue;
        geomSetArrays(member, member->arrays | GEOM_ATTR_U32 | (GEOM_ATTR_U32 << 1));
        geomUpdateVBO(member, 0, member->vertexCount);
    }
    effectRegisterVars(s, kInstancingVars, kInstancingVarCount);
    if (s->ribbons) geomPrintLayout(g);
    return s;
}

void instancingUpdate(InstancingState* s, Entity* entity, float time)
{
    (void)time;
    if (!s) return;
    ShaderProgram* program = instancingShared.ribbonProgram;
    shaderSetUniformInt(program, "systemStopMode", 1);
    shaderSetUniformFloat(program, "growDelayScale", s->groupDelayScale.value);
    if (s->seedObject) {
        const float* lo = s->seedObject->bboxMin;
        const float* hi = s->seedObject->bboxMax;
        // The variable is a fraction of the box along the first axis: with a box from -2 to 2, a
        // value of 0.25 gives -1. It can lie outside 0 to 1, which puts the start beyond the mesh.
        shaderSetUniformFloat(program, "growDelayStartPos", lo[0] + (hi[0] - lo[0]) * s->groupDelayStartPos.value);
    }
    int reset = 0;
    // This must run before systemReset is set, since it works out the value. It also moves the
    // step clock, so it may be called only once per update.
    int steps = instancingAdvance(s, &reset);
    shaderSetUniformInt(program, "systemReset", reset);
    Geometry* g = s->ribbons ? s->ribbons->geometry : nullptr;
    if (steps > 0) {
        // The shader is told how many steps to run, so several due steps still cost one dispatch.
        shaderSetUniformInt(program, "systemIterations", steps);
        if (g && shaderUsable(program)) {
            shaderUse(program);
            matBindNoiseTextures(program);
            // The CPU copy holds the seeds and not the grown ribbons, so this upload is limited to
            // a changed geometry or a missing buffer.
            if (g->dirty || !g->vbo) geomUpdateVBO(g, 0, g->vertexCount);
            effectDispatchOnBuffer(g->vbo, instancingGroups(g->vertexCount), 139);
            // Cleared only once the dispatch has been issued. If the program is unusable or no
            // step was due, the reset stays pending for a later update.
            s->resetPending = 0;
        }
    }
    if (g) {
        g->surfaces[0]->material = instancingShared.ribbonMaterial;
        g->surfaces[0]->shadowMaterial = instancingShared.ribbonShadowMaterial;
    }
    // After 2000 updates the counter returns to 0, and the next schedule reads that as a request
    // for a reset.
    if (++s->frameCounter >= 2000) s->frameCounter = 0;
    // Scale and rotation are overwritten on every update, so values set on the entity elsewhere do
    // not last.
    if (entity) {
        for (int a = 0; a < 3; a++) entity->scale[a] = s->objectscale.value;
        entity->rotation[0] = s->entrot.value;
        entity->rotation[1] = 0.0f;
        entity->rotation[2] = 0.0f;
    }
}

void instancingRender(InstancingState* s, Entity* entity, Camera* camera, bool shadowPass)
{
    if (!s || !s->ribbons) return;
    Geometry* g = s->ribbons->geometry;
    Surface* surface = g->surfaces[0];
    Material* material = effectBeginSurfaceDraw(surface, camera, shadowPass, s->noisefactor.value, s->noisescale.value,
                                                s->noisespeed.value * s->playTime, s->tweenbase.value);
    if (!material) return;
    ShaderProgram* program = material->program;
    // An entity is required here, because the object matrices are taken from it just below.
    if (g->vertexCount == 0 || !entity) return;
    scenePassSetObjectUniforms(program, entity);
    shaderSetAttributesFromGeometry(program, g, 0xffffffffu);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, surface->ibo);
    // The colour comes straight from the variable; the surface's own diffuse colour is not used.
    shaderSetUniformVec4(program, "colorDiffuse", s->color.components);
    shaderSetUniformFloat(program, "colorSpread", s->colorspread.value);
    shaderSetUniformVec4(program, "colorSpecular", surface->colorSpecular);
    shaderSetUniformInt(program, "materialId", (int)material->flags);
    glBindVertexArray(g->vao);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, g->vbo);
    glLineWidth(3.0f);
    // Comparing the chosen material tells the colour pass from the shadow pass. Only the colour
    // pass gets the wider line and the additive blend, where overlapping ribbons add up whatever
    // their order. Line width and blend function are not restored afterwards.
    if (material == instancingShared.ribbonMaterial) {
        glBlendFunc(GL_ONE, GL_ONE);
        glLineWidth(4.5f);
    }
    // One instance per ribbon keeps the strips from joining each other. The 63 vertices make 62
    // segments, and the instance count is the points divided by 64, so 44800 points draw 700
    // ribbons. No index buffer is read by this call.
    glDrawArraysInstanced(GL_LINE_STRIP, 0, INSTANCING_DRAWN_POINTS,
                          (GLsizei)(g->vertexCount / INSTANCING_RIBBON_POINTS));
}

EffectEntity* instancingCreateEntity(InstancingState* state)
{
    EffectEntity* entity = effectNewEntity();
    // Both callbacks keep plain pointers to the state, which must therefore live as long as the
    // entity. The time they receive is not used for the simulation, so playTime has to be set
    // before the update is called.
    entity->update = [state, entity](Camera*, float time) { instancingUpdate(state, entity, time); };
    entity->render = [state, entity](Camera* camera, bool shadowPass, float) {
        instancingRender(state, entity, camera, shadowPass);
    };
    return entity;
}
