// landscape.cpp - the tunnel of rings: the tube built and subdivided once, 32 copies of the ring torus, the
// instances' scenes, lights and attributes, the rings' travel and the draw with its reflective flag.
#include "demo/effects/landscape.h"

#include <math.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "core/random.h"
#include "demo/effects/landscape1.h"
#include "engine/geometry.h"
#include "engine/geometry_build.h"
#include "engine/mox_shader.h"
#include "scene/load_lobj.h"
#include "scene/load_lwo.h"
#include "scene/scene.h"
#include "scene/skybox.h"
#include "scene/subdivide.h"

// Keeps one set of meshes and materials for all instances, while each LandscapeState has its own
// scene, lights and variables. landscapeCreate triggers the one-time build in landscapeInit,
// gathers the shared objects into a private scene and registers the variables. Each frame the
// entity's update callback writes transforms and colours into the shared objects, and its render
// callback passes them to effectDrawScene together with a uniform callback. The shared objects
// hold whatever the last update wrote, so an instance's update and render belong together, with no
// other instance's update between them.
LandscapeShared landscapeShared;
uint8_t landscapeBuilt;

namespace {
const float kGrey3[4] = {0.3f, 0.3f, 0.3f, 1.0f};
const float kFill[4] = {0.1f, 0.1f, 0.1f, 1.0f};
const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
// Added to the arrays a mesh already has: normals plus two 32-bit integer attributes per vertex,
// slots 0 and 1, which landscapeCreate fills.
const uint32_t kAttributeArrays = GEOM_NORMAL | (GEOM_ATTR_U32 << 0) | (GEOM_ATTR_U32 << 1);  // 0xc08
}  // namespace

// Each row ties a Cvar inside LandscapeState, by byte offset, to the name it is registered under.
// Scalar rows carry three numbers and a null pointer; colour rows leave the numbers at zero and
// point to four floats.
const CvarField kLandscapeVars[] = {
    {offsetof(LandscapeState, reflective), "reflective", 0.0f, 0.0f, 1.0f, nullptr},
    {offsetof(LandscapeState, ambient), "ambient", 0.0f, 0.0f, 0.0f, kGrey3},
    {offsetof(LandscapeState, fill), "fill", 0.0f, 0.0f, 0.0f, kFill},
    {offsetof(LandscapeState, light_color), "light_color", 0.0f, 0.0f, 0.0f, kWhite},
    {offsetof(LandscapeState, light_color_point), "light_color_point", 0.0f, 0.0f, 0.0f, kWhite},
    {offsetof(LandscapeState, noisescale), "noisescale", 0.0f, 0.0f, 10.0f, nullptr},
    {offsetof(LandscapeState, noisefactor), "noisefactor", 1.0f, -5.0f, 5.0f, nullptr},
    {offsetof(LandscapeState, noisespeed), "noisespeed", 1.0f, -5.0f, 5.0f, nullptr},
    {offsetof(LandscapeState, terrainnoisespeed), "terrainnoisespeed", 1.0f, -5.0f, 5.0f, nullptr},
    {offsetof(LandscapeState, tweenbase), "tweenbase", 0.5f, -1.0f, 1.0f, nullptr},
    {offsetof(LandscapeState, satellitetween), "satellitetween", 0.0f, 0.0f, 10.0f, nullptr},
    {offsetof(LandscapeState, satellitetweenscale), "satellitetweenscale", 1.0f, 0.0f, 5.0f, nullptr},
    {offsetof(LandscapeState, time), "time", 0.0f, -5.0f, 30.0f, nullptr},
    {offsetof(LandscapeState, lightdist), "lightdist", 10.0f, -300.0f, 150.0f, nullptr},
    {offsetof(LandscapeState, lightdist_point), "lightdist_point", 10.0f, -300.0f, 150.0f, nullptr},
    {offsetof(LandscapeState, lightrange), "lightrange", 20.0f, 0.0f, 150.0f, nullptr},
    {offsetof(LandscapeState, lightrange_point), "lightrange_point", 20.0f, 0.0f, 150.0f, nullptr},
    {offsetof(LandscapeState, lightfov), "lightfov", 90.0f, 5.0f, 90.0f, nullptr},
    {offsetof(LandscapeState, sunpos), "sunpos", 0.0f, -1.0f, 1.0f, nullptr},
    {offsetof(LandscapeState, subdivlevel), "subdivlevel", 0.0f, 0.0f, 10.0f, nullptr},
    {offsetof(LandscapeState, objectscale), "objectscale", 1.0f, 0.0f, 10.0f, nullptr},
    {offsetof(LandscapeState, shift), "shift", 0.0f, 0.0f, 100.0f, nullptr},
    {offsetof(LandscapeState, tesslevel), "tesslevel", 1.0f, 1.0f, 64.0f, nullptr},
    {offsetof(LandscapeState, color), "color", 0.0f, 0.0f, 0.0f, kGrey3},
};
const int kLandscapeVarCount = (int)(sizeof(kLandscapeVars) / sizeof(kLandscapeVars[0]));

// Returns a mesh the caller owns, or null when the tube image, its parse or the expandable mesh
// fails. The coarse tube is only a source: it is turned, appended as level 0 and then freed,
// whether or not g was created.
Geometry* landscapeEarthGeometry(void)
{
    uint32_t size = 0;
    uint8_t* image = geomCreateTubeLobj(-10.0f, 10.0f, 1.0f, 6, 6, &size);
    if (!image) return nullptr;
    Object* tube = entParseLobj(image, size);
    // Released before the parse result is checked, so a failed parse frees it too.
    free(image);
    if (!tube) return nullptr;
    Geometry* t = tube->geometry;
    // Turned inside out (the camera flies inside), without an upload.
    geomFlipWinding(t);
    geomCalculateNormals(t);
    geomRotate(t, 90.0f, 0.0f, 0.0f);  // along z
    Geometry* g = geomCreateExpandable(0, 64, LANDSCAPE_EARTH_LEVELS, GEOM_COORDS | GEOM_NORMAL);
    if (g) {
        geomAppend(g, t);
        // Each pass makes level k + 1 from level k, so the order is fixed; with 8 levels k runs
        // from 0 to 6.
        for (uint32_t k = 0; k + 1 < LANDSCAPE_EARTH_LEVELS; k++) geomSubdivideXY(g, k);
        // Computed again over the finished mesh, because the normals made for the coarse tube do
        // not cover the subdivided shape.
        geomCalculateNormals(g);
    }
    geomFree(t);
    free(tube->name);
    delete tube;
    return g;
}

// The earth is made before the rings because each ring stores sh.earth as its parent. If the tube
// failed, the rings are still built, with a null parent.
void landscapeInit(void)
{
    if (landscapeBuilt) return;
    // Set before the work starts, so a failed load is not retried by the next instance; the
    // missing pieces stay null and later code tests for them.
    landscapeBuilt = 1;
    LandscapeShared& sh = landscapeShared;
    sh.terrainMaterial = effectMaterial("flatterrain", ~0x21u, 0x1E);
    sh.ringMaterial = effectMaterial("flatterrain", ~0x24u, 0x1B);
    sh.terrainShadowMaterial = effectMaterial("flatterrain_shadowmap", ~0u, 0);
    Geometry* g = landscapeEarthGeometry();
    if (g) {
        Object* earth = entCreateEmptyObject();
        earth->geometry = g;
        earth->name = strdup("earth");
        // Needs the geometry attached above. landscapeCreate later reads bboxMin and bboxMax to
        // place the camera.
        entUpdateBounds(earth);
        geomCreateVBO(g);
        entUpdateBounds(earth);
        geomUpdateVBO(g, 0, g->vertexCount);
        // A starting colour for level 0 alone; landscapeUpdate replaces it on each surface.
        for (int k = 0; k < 4; k++) g->surfaces[0]->colorDiffuse[k] = 0.4f;
        sh.earth = earth;
    }
    sh.skybox = entCreateSkybox();
    if (sh.skybox) sh.skybox->scale[0] = sh.skybox->scale[1] = sh.skybox->scale[2] = 15000.0f;
    Object* torus = entLoadLWO("lwobj/bulged_torus_tess.lwo");
    // The condition also covers a missing torus or one without geometry: the loop then does not
    // run and all 32 slots stay null.
    for (int k = 0; torus && torus->geometry && k < LANDSCAPE_RINGS; k++) {
        Geometry* copy = geomClone(torus->geometry);
        // A failed clone leaves a gap at rings[k] and not a shorter list, so a ring's index still
        // gives its place in the row.
        if (!copy) continue;
        Object* ring = entCreateEmptyObject();
        ring->geometry = copy;
        entUpdateBounds(ring);
        // Each ring needs its own copy of the name, since the torus's string is freed below.
        ring->name = torus->name ? strdup(torus->name) : nullptr;
        ring->parent = sh.earth;
        // The torus holds two meshes; a file with fewer gives materials to what it has.
        for (uint32_t s = 0; s < 2 && s < copy->surfaceCount; s++) {
            copy->surfaces[s]->material = sh.ringMaterial;
            copy->surfaces[s]->shadowMaterial = sh.terrainShadowMaterial;
        }
        sh.rings[k] = ring;
    }
    // The loaded torus is only the source of the copies.
    if (torus) {
        geomFree(torus->geometry);
        free(torus->name);
        delete torus;
    }
    if (sh.earth) {
        sh.earth->geometry->surfaces[0]->material = sh.terrainMaterial;
        sh.earth->geometry->surfaces[0]->shadowMaterial = sh.terrainShadowMaterial;
    }
}

LandscapeState* landscapeCreate(void)
{
    LandscapeState* s = (LandscapeState*)calloc(1, sizeof(LandscapeState));
    if (!s) return nullptr;
    landscapeInit();
    LandscapeShared& sh = landscapeShared;
    // Room for the largest case, 1 earth + 1 skybox + 32 rings = 34. Absent objects are left out,
    // so count can be lower and the array has no null entries.
    Entity* members[2 + LANDSCAPE_RINGS];
    int count = 0;
    if (sh.earth) members[count++] = sh.earth;
    if (sh.skybox) members[count++] = sh.skybox;
    for (Object* ring : sh.rings)
        if (ring) members[count++] = ring;
    s->scene = effectCreateScene(members, count);
    // Without a scene the state is still returned, but with null lights, a null controller and no
    // registered variables.
    if (!s->scene) return s;
    if (sh.earth && s->scene->cameras.count > 0) {
        float zmin = sh.earth->bboxMin[2], zmax = sh.earth->bboxMax[2];
        // Puts the camera outside the low end by 0.4 of the length: with z from -10 to 10 that is
        // -10 - 0.4 * 20 = -18.
        entSetPosition((Entity*)s->scene->cameras.items[0], 0, 0, zmin - 0.4f * (zmax - zmin));
    }
    s->lightSpot = entCreateLightSpot(45.0f, true);
    s->lightPoint = entCreateLightPoint(1000.0f, false);
    for (Light* light : {s->lightSpot, s->lightPoint}) {
        const float grey[4] = {0.4f, 0.4f, 0.4f, 1.0f};
        memcpy(light->diffuse, grey, sizeof(grey));
        scnAddLight(s->scene, light);
    }
    // Every instance writes the same attributes over the shared meshes: the tube (1, 1), the rings (0, 1).
    xorshiftSeed(24393, 709379581, 362460462);
    for (int m = 0; m < s->scene->entities.count; m++) {
        Entity* member = (Entity*)s->scene->entities.items[m];
        xorshiftNext();  // unused here; it moves the generator on for its later users
        Geometry* g = member->geometry;
        // Has to succeed before geomAttribute is used, because the two slots may not exist until
        // then. The OR keeps the arrays the mesh already has.
        if (!g || !geomSetArrays(g, g->arrays | kAttributeArrays)) continue;
        uint32_t a0 = member == sh.earth ? 1 : 0;
        // The skybox is the one member with both attributes at 0.
        uint32_t a1 = member == sh.skybox ? 0 : 1;
        for (uint32_t i = 0; i < g->vertexCount; i++) {
            // Copied as raw 32 bits, so the value stays an integer and is not converted to float.
            memcpy(geomAttribute(g, 0, i), &a0, 4);
            memcpy(geomAttribute(g, 1, i), &a1, 4);
        }
        geomUpdateVBO(g, 0, g->vertexCount);
    }
    s->controller = effectCreateController("landscape", s->scene);
    effectRegisterVars(s, kLandscapeVars, kLandscapeVarCount);
    return s;
}

// time and shift add up to one phase, so shift moves the rings along without touching the clock.
// All transforms are set before effectMergeTransforms at the end, so the scene is placed with this
// frame's values.
void landscapeUpdate(LandscapeState* s, Entity* entity, float time)
{
    LandscapeShared& sh = landscapeShared;
    float a = time + s->shift.value;
    float objectscale = s->objectscale.value;
    if (sh.earth) sh.earth->scale[0] = sh.earth->scale[1] = sh.earth->scale[2] = objectscale;
    // Ring spacing and ring size both follow objectscale: at 1, d is 3 and size is 0.135.
    float d = (float)(3.0 * (double)objectscale);
    float size = (float)((double)d * 0.045);
    const float* c = s->color.components;
    for (int k = 0; k < LANDSCAPE_RINGS; k++) {
        Object* ring = sh.rings[k];
        if (!ring) continue;
        // 32 rings spaced d apart fill a loop of exactly 32 * d, so a ring that wraps rejoins the
        // row at the usual gap. With objectscale 1 and phase 0, ring 0 has g = 0 and z = 4.8, and
        // ring 31 has g = 93 and z = -4.5. At phase 5, ring 31 has g = 98 - 96 = 2 and z = 4.6.
        float g = fmodf((float)k * d + a, 32.0f * d);
        entSetPosition(ring, 0.0f, 0.0f, -(g - 16.0f * d) * 0.1f);
        ring->scale[0] = ring->scale[1] = ring->scale[2] = size;
        ring->rotation[0] = 90.0f;
        ring->rotation[1] = 0.0f;
        ring->rotation[2] = 0.0f;
        Geometry* geometry = ring->geometry;
        // The two surfaces get a lighter and a darker tint of one colour, with alpha left
        // unscaled: a component of 0.3 becomes 0.33 and 0.15.
        const float bright[4] = {1.1f * c[0], 1.1f * c[1], 1.1f * c[2], c[3]};
        const float dim[4] = {0.5f * c[0], 0.5f * c[1], 0.5f * c[2], c[3]};
        memcpy(geometry->surfaces[0]->colorDiffuse, bright, sizeof(bright));
        if (geometry->surfaceCount > 1) memcpy(geometry->surfaces[1]->colorDiffuse, dim, sizeof(dim));
    }
    if (sh.earth) {
        Geometry* g = sh.earth->geometry;
        // Every level is tinted, since subdivlevel can select another surface at draw time. Alpha
        // is scaled here too: (0.3, 0.3, 0.3, 1) becomes (0.12, 0.12, 0.12, 0.4).
        for (uint32_t k = 0; k < g->surfaceCount; k++)
            for (int i = 0; i < 4; i++) g->surfaces[k]->colorDiffuse[i] = 0.4f * c[i];
        sh.earth->rotation[0] = 180.0f;
        sh.earth->rotation[1] = 0.0f;
        sh.earth->rotation[2] = 0.0f;
    }
    Light* spot = s->lightSpot;
    Light* point = s->lightPoint;
    // Both are null when landscapeCreate could not make a scene.
    if (spot && point) {
        entSetPosition(spot, 15.0f, 0.0f, s->lightdist.value);
        memset(spot->rotation, 0, sizeof(spot->rotation));
        entSetPosition(point, 0.0f, 0.0f, s->lightdist_point.value);
        point->rotation[0] = 40.0f;
        point->rotation[1] = -45.0f;
        point->rotation[2] = 0.0f;
        for (Light* light : {spot, point}) {
            light->targetMode = ENT_TARGET_POINT;
            light->targetPoint[0] = 0.0f;
            light->targetPoint[1] = 0.0f;
            // lightdist sets the target for both lights, even for the point light, whose own
            // position comes from lightdist_point. At 10 the target is z = 3.
            light->targetPoint[2] = 0.3f * s->lightdist.value;
        }
        entSetNearFar(spot, 1.0f, s->lightrange.value);
        entSetNearFar(point, 1.0f, s->lightrange_point.value);
        memcpy(spot->diffuse, s->light_color.components, sizeof(spot->diffuse));
        memcpy(point->diffuse, s->light_color_point.components, sizeof(point->diffuse));
        spot->volumetric = 1;
        spot->fov = s->lightfov.value;
        point->fov = s->lightfov.value;
    }
    effectMergeTransforms(s->scene, entity);
}

namespace {
// Carries the instance and the frame time through the untyped context pointer of the uniform
// callback.
struct LandscapeFrame {
    const LandscapeState* state;
    float time;
};

void landscapeUniforms(ShaderProgram* p, const void* context)
{
    const LandscapeFrame* f = (const LandscapeFrame*)context;
    const LandscapeState* s = f->state;
    shaderSetUniformFloat(p, "vNoiseFactor", 4.0f * s->noisefactor.value);
    shaderSetUniformFloat(p, "vNoiseScale", s->noisescale.value);
    shaderSetUniformFloat(p, "vTweenFactor", s->satellitetween.value);
    shaderSetUniformFloat(p, "vTweenScale", s->satellitetweenscale.value);
    // shift moves this noise as well as the rings, while the terrain noise below follows time
    // alone.
    shaderSetUniformFloat(p, "vNoiseShift", (f->time + s->shift.value) * s->noisespeed.value);
    shaderSetUniformFloat(p, "vTerrainNoiseShift", f->time * s->terrainnoisespeed.value);
    shaderSetUniformFloat(p, "vTweenBase", s->tweenbase.value);
    // A unit vector turning in the y-z plane: sunpos 0 gives (0, 1, 0), 0.5 gives (0, 0, 1), and 1
    // or -1 gives (0, -1, 0).
    const float sun[3] = {0.0f, cosf((float)M_PI * s->sunpos.value), sinf((float)M_PI * s->sunpos.value)};
    shaderSetUniformVec3(p, "vSunPos", sun);
}
}  // namespace

void landscapeRender(LandscapeState* s, Camera* camera, bool shadowPass, float time)
{
    // Lives on the stack, so draw.context is valid only until this call returns.
    LandscapeFrame frame = {s, time};
    EffectDraw draw = {};
    draw.earth = landscapeShared.earth;
    // The limit is 8 - 2 = 6, although the mesh has a level 7: subdivlevel 3.9 gives 3 and 10
    // gives 6.
    draw.earthLevel = landscape1EarthLevel(s->subdivlevel.value, LANDSCAPE_EARTH_LEVELS - 2);
    draw.tessLevel = s->tesslevel.value;
    draw.bindOnChange = true;
    // Turns the float variable into a flag; exactly 0.5 counts as off.
    draw.reflective = s->reflective.value > 0.5f ? 1 : 0;
    draw.uniforms = landscapeUniforms;
    draw.context = &frame;
    effectDrawScene(s->scene, camera, shadowPass, &draw);
}

EffectEntity* landscapeCreateEntity(LandscapeState* state)
{
    EffectEntity* entity = effectNewEntity();
    // Both callbacks hold plain pointers, so the state has to outlive the entity's last update or
    // render.
    entity->update = [state, entity](Camera*, float time) { landscapeUpdate(state, entity, time); };
    entity->render = [state, entity](Camera* camera, bool shadowPass, float time) {
        (void)entity;
        landscapeRender(state, camera, shadowPass, time);
    };
    return entity;
}
