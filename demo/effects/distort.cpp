// distort.cpp - the distort effect: sphere, satellites, cage and tubes in a private scene, and the surface
// draw it shares with the cables and distortion-plane effects.
#include "demo/effects/distort.h"

#include <math.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <GL/glew.h>

#include "core/math.h"
#include "core/noise.h"
#include "core/random.h"
#include "core/timer.h"
#include "engine/geometry.h"
#include "engine/geometry_build.h"
#include "engine/mox_shader.h"
#include "engine/render_size.h"
#include "render/deferred.h"
#include "render/scene_pass.h"
#include "scene/camera.h"
#include "scene/entity.h"
#include "scene/load_lwo.h"
#include "scene/material.h"
#include "scene/scene.h"
#include "scene/subdivide.h"

// Builds a sphere with optional satellites, tubes and lights in a private scene, animates it, and
// holds the draw loop that the cables and plane effects reuse. distortCreate makes the meshes and
// materials and registers the variables. distortUpdate then deforms the tubes, writes scales and
// rotations, merges them with the entity's transform and assigns the materials that
// distortDrawScene looks up, so it has to run before the first render. distortRender packs the
// variables into a DistortDraw and passes it on. The tube phase and the noise shift come from the
// timer clocks, not from the time argument.
Geometry* distortPathGeometry;

namespace {
const float kGrey4[4] = {0.4f, 0.4f, 0.4f, 1.0f};
const float kGrey3[4] = {0.3f, 0.3f, 0.3f, 1.0f};
const float kGrey1[4] = {0.1f, 0.1f, 0.1f, 1.0f};
const uint32_t kAttributes = GEOM_ATTR_U32 | (GEOM_ATTR_U32 << 1);  // attributes 0 and 1 as u32

void setU32(Geometry* g, int attribute, uint32_t i, uint32_t value)
{
    // Copies the raw bits, so the integer is stored without conversion to float.
    memcpy(geomAttribute(g, attribute, i), &value, 4);
}

// Adds the two u32 attributes, gives every vertex attribute 0 = value and uploads.
void addAttributes(Object* object, uint32_t value)
{
    if (!object || !object->geometry) return;
    Geometry* g = object->geometry;
    // The arrays have to exist before values are written into them, and the upload comes last so
    // that it carries those values.
    geomSetArrays(g, g->arrays | kAttributes);
    for (uint32_t i = 0; i < g->vertexCount; i++) setU32(g, 0, i, value);
    geomUpdateVBO(g, 0, g->vertexCount);
}

void distortMaterialUniforms(ShaderProgram* program, const void* state)
{
    const DistortState* s = (const DistortState*)state;
    shaderSetUniformFloat(program, "vNoiseFactor", s->noisefactor.value);
    shaderSetUniformFloat(program, "vNoiseScale", s->noisescale.value);
    shaderSetUniformFloat(program, "vTweenFactor", s->satellitetween.value);
    shaderSetUniformFloat(program, "vTweenScale", s->satellitetweenscale.value);
    // The speed multiplies the whole clock reading, so changing it makes the noise jump: at a
    // reading of 10, going from speed 1 to 2 moves the shift from 10 to 20. A negative speed runs
    // the noise backwards.
    shaderSetUniformFloat(program, "vNoiseShift", timerClockB(1.0f) * s->noisespeed.value);
    shaderSetUniformFloat(program, "vTerrainNoiseShift", timerClockB(1.0f) * s->noisespeed.value);
    shaderSetUniformFloat(program, "vTweenBase", s->tweenbase.value);
}
}  // namespace

// Each row ties a name to a Cvar inside DistortState by offset, so the table holds no instance
// data. A variable added to the struct needs a row here to be registered.
const CvarField kDistortVars[] = {
    {offsetof(DistortState, rotation), "rotation", 0.5f, 0.0f, 0.1f, nullptr},
    {offsetof(DistortState, spread), "spread", 1.0f, 0.0f, 10.0f, nullptr},
    {offsetof(DistortState, distance), "distance", 0.5f, 0.0f, 10.0f, nullptr},
    {offsetof(DistortState, rad), "rad", 0.5f, 0.0f, 10.0f, nullptr},
    {offsetof(DistortState, colordiffuse), "colordiffuse", 0.0f, 0.0f, 0.0f, kGrey4},
    {offsetof(DistortState, colorspecular), "colorspecular", 0.0f, 0.0f, 0.0f, kGrey4},
    {offsetof(DistortState, noisescale), "noisescale", 0.0f, 0.0f, 10.0f, nullptr},
    {offsetof(DistortState, noisefactor), "noisefactor", 1.0f, -5.0f, 5.0f, nullptr},
    {offsetof(DistortState, noisespeed), "noisespeed", 1.0f, -5.0f, 5.0f, nullptr},
    {offsetof(DistortState, tweenbase), "tweenbase", 0.5f, -1.0f, 1.0f, nullptr},
    {offsetof(DistortState, satellitetween), "satellitetween", 0.0f, 0.0f, 30.0f, nullptr},
    {offsetof(DistortState, satellitetweenscale), "satellitetweenscale", 1.0f, 0.0f, 5.0f, nullptr},
    {offsetof(DistortState, time), "time", 0.0f, -5.0f, 30.0f, nullptr},
    {offsetof(DistortState, entrot), "entrot", 0.0f, -180.0f, 180.0f, nullptr},
    {offsetof(DistortState, lightdist), "lightdist", 100.0f, 0.0f, 100.0f, nullptr},
    {offsetof(DistortState, lightrange), "lightrange", 200.0f, 0.0f, 800.0f, nullptr},
    {offsetof(DistortState, lightfov), "lightfov", 90.0f, 5.0f, 90.0f, nullptr},
    {offsetof(DistortState, groundpos), "groundpos", 0.0f, -1.0f, 1.0f, nullptr},
    {offsetof(DistortState, sunpos), "sunpos", 0.0f, -1.0f, 1.0f, nullptr},
    {offsetof(DistortState, ambient), "ambient", 0.0f, 0.0f, 0.0f, kGrey3},
    {offsetof(DistortState, fill), "fill", 0.0f, 0.0f, 0.0f, kGrey1},
    {offsetof(DistortState, subdivlevel), "subdivlevel", 0.0f, 0.0f, 10.0f, nullptr},
    {offsetof(DistortState, objectscale), "objectscale", 1.0f, 0.0f, 100.0f, nullptr},
    {offsetof(DistortState, tesslevel), "tesslevel", 1.0f, 1.0f, 64.0f, nullptr},
};
const int kDistortVarCount = (int)(sizeof(kDistortVars) / sizeof(kDistortVars[0]));

uint32_t distortLevel(float value, uint32_t surfaceCount)
{
    // Tested before the subtraction below, which would wrap round to 4294967295 for an unsigned
    // zero.
    if (surfaceCount == 0) return 0;
    // Clamped while still a float, so no out-of-range value is ever converted.
    float top = fminf(5.0f, (float)(surfaceCount - 1));
    if (!(value > 0.0f)) return 0;  // negative, zero and NaN
    if (value > top) value = top;
    // With seven surfaces the top is 5, so 3.7 gives 3 and 9 gives 5; with two surfaces 9 gives 1.
    return (uint32_t)value;
}

Object* distortBuildEarth(bool upload)
{
    Geometry* g = geomCreateExpandable(0, 64, DISTORT_EARTH_LEVELS, GEOM_COORDS | GEOM_NORMAL);
    if (!g) return nullptr;
    // The golden ratio. The corners below are those of three rectangles of sides 2 and 2 x gr
    // standing at right angles to each other, which together form a regular icosahedron with edges
    // of length 2.
    const float gr = (float)((1.0 + sqrt(5.0)) / 2.0);
    const float corners[12][3] = {{-1, gr, 0},  {1, gr, 0},  {-1, -gr, 0}, {1, -gr, 0}, {0, -1, gr},  {0, 1, gr},
                                  {0, -1, -gr}, {0, 1, -gr}, {gr, 0, -1},  {gr, 0, 1},  {-gr, 0, -1}, {-gr, 0, 1}};
    for (const float* c : corners) geomAddVertexNormalized(g, c);
    // Indices into corners, so the order of that table must not change on its own. Each corner
    // belongs to five triangles: 12 x 5 = 20 x 3.
    const uint32_t faces[20][3] = {{0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                                   {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                                   {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    Surface* s0 = g->surfaces[0];
    srfSetTriangleCount(s0, 20);
    // The count is 20 only if the surface really got its room; otherwise the copy of 240 bytes
    // would run past the triangle array.
    if (s0->triangleCount == 20) memcpy(s0->triangles, faces, sizeof(faces));
    // Runs n from 0 to 5, filling surface n + 1 from surface n, so the steps must go upwards.
    for (uint32_t n = 0; n + 1 < DISTORT_EARTH_LEVELS; n++) geomSubdivideSphere(g, n);
    geomCalculateNormals(g);
    Object* earth = new Object();
    earth->passMask = 7;
    earth->geometry = g;
    // Taken after the subdivision to cover the added vertices: the twelve corners alone reach only
    // about 0.85 along an axis.
    entUpdateBounds(earth);
    // Names are heap copies because they are released with free, as distortCreate does for the
    // satellite template.
    earth->name = strdup("earth");
    if (upload) geomCreateVBO(g);
    return earth;
}

void distortBuildSatellites(Geometry* satellites, const Geometry* box)
{
    if (!satellites || !box) return;
    for (uint32_t k = 0; k < DISTORT_SATELLITE_COUNT; k++) {
        Geometry* c = geomClone(box);
        if (!c) continue;
        for (uint32_t i = 0; i < c->vertexCount; i++) {
            float* p = geomCoord(c, i);
            // A box reaching from -1 to 1 becomes a pillar 0.06 thick whose y runs from 1.87 to
            // 2.93, clear of the unit sphere. The shift has to come before geomRotate, which then
            // swings the pillar around the centre instead of turning it on the spot.
            p[0] *= 0.03f;
            p[1] = p[1] * 0.53f + 2.4f;
            p[2] *= 0.03f;
        }
        geomFlipWinding(c);
        // The clone is a temporary: it is merged below and freed, never uploaded.
        geomMakeTwoSided(c);
        // Follows the two-sided step so that vertices added there get their attributes too; the
        // loop below reads the vertex count afresh.
        geomSetArrays(c, c->arrays | kAttributes);
        for (uint32_t i = 0; i < c->vertexCount; i++) {
            setU32(c, 0, i, 0);
            // Four neighbouring copies share a group: k = 0 to 3 give 0, and k = 127 gives 31, so
            // there are 32 groups.
            setU32(c, 1, i, k / 4);
        }
        // Two separate statements fix which draw becomes which angle; as arguments of one call
        // their order would be unspecified. The layout depends on the generator's state on entry,
        // and a clone that fails takes no draws.
        int r1 = crtRand();
        int r2 = crtRand();
        // Maps a draw of 0 to -180 degrees and 32767 to 180.
        float a1 = (float)(r1 * 360.0 / 32767.0 - 180.0);
        float a2 = (float)(r2 * 360.0 / 32767.0 - 180.0);
        geomRotate(c, a2, 0.0f, a1);
        geomAppend(satellites, c);
        geomFree(c);
    }
}

// Returns null only when the state itself cannot be allocated. Other failures leave null members,
// which the later steps test for, so a caller may hold a partly built effect.
DistortState* distortCreate(uint32_t flags)
{
    DistortState* s = (DistortState*)calloc(1, sizeof(DistortState));
    if (!s) return nullptr;
    noiseInit();
    s->creationFlags = flags;
    s->cageMaterial = effectMaterial("flat", ~0x20u, 0x1F);
    s->tubeMaterial = effectMaterial("flat", ~0x21u, 0x1E);
    s->earthMaterial = effectMaterial("flatterrain", ~0u, 0);
    s->plainShadowMaterial = effectMaterial("shadowmap", ~0u, 0);
    s->earthShadowMaterial = effectMaterial("flatterrain_shadowmap", ~0u, 0);
    s->pathDeformProgram = pathDeformBuildProgram();
    s->earth = distortBuildEarth();
    Entity* members[1] = {s->earth};
    s->scene = effectCreateScene(members, s->earth ? 1 : 0);
    // Without a scene there is nothing to add members to: lights, cage, satellites and tubes stay
    // null and no variables are registered.
    if (!s->scene) return s;
    s->camera = s->scene->activeCamera;
    if (s->earth) {
        float zmin = s->earth->bboxMin[2], zmax = s->earth->bboxMax[2];
        // Puts the camera in front of the lowest z by 0.4 of the depth: bounds from -1 to 1 give
        // -1.8.
        entSetPosition(s->camera, 0.0f, 0.0f, zmin - 0.4f * (zmax - zmin));
    }
    deferredCreateTargets();
    if (flags & DISTORT_LIGHTS) {
        s->sunLight = entCreateLightDirectional(10.0f, 10.0f, true);
        s->spotLights[0] = entCreateLightSpot(45.0f, false);
        s->spotLights[1] = entCreateLightSpot(45.0f, false);
        Light* lights[3] = {s->spotLights[0], s->spotLights[1], s->sunLight};
        for (Light* light : lights) {
            if (!light) continue;
            for (int k = 0; k < 4; k++) light->diffuse[k] = kGrey4[k];
            scnAddLight(s->scene, light);
        }
    }
    if (s->earth) {
        Geometry* g = s->earth->geometry;
        g->dirty = 1;
        entUpdateBounds(s->earth);
        geomUpdateVBO(g, 0, g->vertexCount);
        // Twelve bytes are the first three floats; the fourth is 1.0 in kGrey4 and is set to 0.4
        // here instead.
        memcpy(g->surfaces[0]->colorDiffuse, kGrey4, 12);
        g->surfaces[0]->colorDiffuse[3] = 0.4f;
    }
    s->cage = entLoadLWO("obj/rectangles_cage.lwo");
    if (s->cage) {
        s->cage->scale[0] = 100.0f;
        s->cage->scale[1] = 60.0f;
        s->cage->scale[2] = 100.0f;
        scnAddEntity(s->scene, s->cage);
        entSetPosition(s->cage, 0.0f, -7.0f, 0.0f);
        if (s->cage->geometry)
            for (int k = 0; k < 4; k++) s->cage->geometry->surfaces[0]->colorDiffuse[k] = 0.8f;
    }
    // Created even without DISTORT_SATELLITES, and then left empty, so its surface is skipped by
    // the triangle count test in distortDrawScene. It starts with the two integer attributes
    // because the appended clones carry them.
    s->satellites = entCreateObject(0, 1, GEOM_COORDS | GEOM_NORMAL | kAttributes);
    if (s->satellites && (flags & DISTORT_SATELLITES)) {
        Object* box = entLoadLWO("lwobj/bevelbox_tess2.lwo");
        if (box && box->geometry) distortBuildSatellites(s->satellites->geometry, box->geometry);
        // Only the template of the copies: nothing else holds it.
        if (box) {
            geomFree(box->geometry);
            free(box->name);
            delete box;
        }
    }
    if (s->satellites) {
        // As a child of the earth the satellites follow its scale and rotation.
        s->satellites->parent = s->earth;
        scnAddEntity(s->scene, s->satellites);
    }
    // Attribute 0 is 1 on the earth and 0 on the cage and the satellites, whose values were
    // written clone by clone. This also uploads the earth again, now with the two new arrays.
    addAttributes(s->earth, 1);
    addAttributes(s->cage, 0);
    // The satellites were merged in memory only, so this is their upload; an empty mesh has
    // nothing to send.
    if (s->satellites && s->satellites->geometry && s->satellites->geometry->vertexCount)
        geomUpdateVBO(s->satellites->geometry, 0, s->satellites->geometry->vertexCount);
    if (flags & DISTORT_TUBES)
        for (int k = 0; k < PATHDEFORM_TUBES; k++)
            s->tubes[k] = pathDeformCreateTube(s->scene, s->earth, s->tubeMaterial, s->plainShadowMaterial);
    effectRegisterVars(s, kDistortVars, kDistortVarCount);
    if (s->earth) geomPrintLayout(s->earth->geometry);
    return s;
}

void distortDeformPath(DistortState* s, Object* tube, uint32_t a, uint32_t b)
{
    double t = (double)timerClockA(0.1f);
    // The global is passed by address because the deform creates the geometry on first use, after
    // which the instances share it.
    pathDeformRun(s->pathDeformProgram, &distortPathGeometry, tube, a, b, t);
}

void distortUpdate(DistortState* s, Entity* entity, float time)
{
    (void)time;
    for (uint32_t k = 0; k < PATHDEFORM_TUBES; k++) {
        Object* tube = s->tubes[k];
        if (!tube) continue;
        distortDeformPath(s, tube, k / 3, k % 3);
        // The tubes hang under the earth, so the opposite angle cancels its turn: with entrot at
        // 30 the earth turns by 30 and the tubes by -30, and they keep their direction.
        tube->rotation[0] = -s->entrot.value;
        tube->rotation[1] = tube->rotation[2] = 0.0f;
    }
    // A hidden member is skipped by distortDrawScene in both passes; its position and materials
    // are still kept up to date below.
    if (s->cage) s->cage->hidden = 1;
    if (s->earth) {
        for (int k = 0; k < 3; k++) s->earth->scale[k] = s->objectscale.value;
        s->earth->rotation[0] = s->entrot.value;
        s->earth->rotation[1] = s->earth->rotation[2] = 0.0f;
    }
    // A groundpos of 1 puts the cage at y = -7, 0 at the centre and -1 at 7.
    if (s->cage) entSetPosition(s->cage, 0.0f, -7.0f * s->groundpos.value, 0.0f);
    // Follows the writes to scale, rotation and position so that the merge takes in their new
    // values.
    effectMergeTransforms(s->scene, entity);
    // A missing cage (its file could not be loaded) is skipped here as in every other step.
    if (s->cage && s->cage->geometry) {
        s->cage->geometry->surfaces[0]->material = s->cageMaterial;
        s->cage->geometry->surfaces[0]->shadowMaterial = s->plainShadowMaterial;
    }
    Object* earthLike[2] = {s->earth, s->satellites};
    for (Object* o : earthLike) {
        if (!o || !o->geometry) continue;
        // Set on surface 0 even though the earth may draw another level, because distortDrawScene
        // takes the materials from surface 0.
        o->geometry->surfaces[0]->material = s->earthMaterial;
        o->geometry->surfaces[0]->shadowMaterial = s->earthShadowMaterial;
    }
}

void distortRender(DistortState* s, Camera* camera, bool shadowPass)
{
    DistortDraw draw;
    draw.levelled = s->earth;
    draw.level = s->subdivlevel.value;
    draw.tessLevel = s->tesslevel.value;
    draw.diffuseFactor = s->colordiffuse.components;
    draw.specularFactor = s->colorspecular.components;
    draw.materialUniforms = distortMaterialUniforms;
    draw.state = s;
    distortDrawScene(s->scene, camera, shadowPass, draw);
}

EffectEntity* distortCreateEntity(DistortState* state)
{
    EffectEntity* entity = effectNewEntity();
    // The lambdas hold raw pointers, so the state has to live as long as the entity.
    entity->update = [state, entity](Camera*, float time) { distortUpdate(state, entity, time); };
    entity->render = [state, entity](Camera* camera, bool shadowPass, float) {
        (void)entity;
        distortRender(state, camera, shadowPass);
    };
    return entity;
}

int distortDrawScene(Scene* scene, Camera* camera, bool shadowPass, const DistortDraw& draw)
{
    if (!scene || !camera) return 0;
    scnSetupCamera(scene, camera);
    const Material* previous = nullptr;
    int draws = 0;
    for (int i = 0; i < scene->entities.count; i++) {
        Entity* entity = (Entity*)scene->entities.items[i];
        Geometry* geometry = entity->geometry;
        if (entity->hidden || !geometry || geometry->surfaceCount == 0) continue;
        Surface* surface = geometry->surfaces[0];
        // The pass picks the material, so a member lacking a shadow material is left out of the
        // shadow pass alone.
        Material* material = shadowPass ? surface->shadowMaterial : surface->material;
        if (!material || !shaderUsable(material->program)) continue;
        ShaderProgram* program = material->program;
        if (geometry->dirty) geomUpdateVBO(geometry, 0, geometry->vertexCount);
        // Only the triangles and colours change with the level; the material was already taken
        // from surface 0.
        if (entity == draw.levelled) surface = geometry->surfaces[distortLevel(draw.level, geometry->surfaceCount)];
        // Neighbours in the scene list that share a material share this setup. Values that differ
        // between members therefore belong in beforeDraw, not in materialUniforms.
        if (material != previous) {
            shaderSetUniformMat4(program, "mProjection", camera->projection);
            shaderSetUniformVec3(program, "vCameraPosition", camera->position);
            matBind(material);
            if (draw.materialUniforms) draw.materialUniforms(program, draw.state);
            previous = material;
        }
        // Tested after the material setup, so previous stays true to what is bound even when this
        // member draws nothing.
        if (surface->triangleCount == 0) continue;
        scenePassSetObjectUniforms(program, entity);
        float diffuse[4], specular[4];
        for (int k = 0; k < 4; k++) {
            // Componentwise: a surface value of 0.4 with a factor of 0.4 gives 0.16. The products
            // stay local, so the surface keeps its own colour for the next draw.
            diffuse[k] = surface->colorDiffuse[k] * (draw.diffuseFactor ? draw.diffuseFactor[k] : 1.0f);
            specular[k] = surface->colorSpecular[k] * (draw.specularFactor ? draw.specularFactor[k] : 1.0f);
        }
        shaderSetUniformVec4(program, "colorDiffuse", diffuse);
        shaderSetUniformVec4(program, "colorSpecular", specular);
        shaderSetUniformInt(program, "materialId", scenePassMaterialId(material->flags, surface->materialFlag));
        if (draw.beforeDraw) draw.beforeDraw(program, surface, draw.state);
        scenePassDrawSurface(program, geometry, surface, draw.tessLevel);
        draws++;
    }
    return draws;
}
