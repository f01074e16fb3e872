// landscape1.cpp - the terrain with its satellites: the earth built and warped once, 32 satellites each from
// its own load of the bevelled box, the instance's scene, lights and attributes, the per-frame placement and
// the surface draw both landscape modules share.
#include "demo/effects/landscape1.h"

#include <math.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "core/random.h"
#include "engine/geometry.h"
#include "engine/geometry_build.h"
#include "engine/mox_shader.h"
#include "render/scene_pass.h"
#include "scene/camera.h"
#include "scene/load_lobj.h"
#include "scene/material.h"
#include "scene/scene.h"
#include "scene/skybox.h"
#include "scene/subdivide.h"

// Builds a ground sheet whose vertices spread out with distance and moves pairs of boxes along it.
// landscape1Create fills the shared block on first use through landscape1Init, then makes the
// instance's scene, lights, vertex attributes and variables. The entity's callbacks run
// landscape1Update, which poses the shared objects, and landscape1Render, which hands them to
// effectDrawScene. Both read cubemapPass, so it has to be set before either runs. The update and
// the uniforms compute the terrain phase with the same expression, which keeps the satellites in
// step with the terrain noise.
Landscape1Shared landscape1Shared;
uint8_t landscape1Built;

namespace {
const float kAmbient[4] = {0.3f, 0.3f, 0.3f, 1.0f};
const float kFill[4] = {0.1f, 0.1f, 0.1f, 1.0f};
const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
// The arrays landscape1SetAttributes needs on each mesh: normals and the integer slots 0 and 1.
const uint32_t kAttributeArrays = GEOM_NORMAL | (GEOM_ATTR_U32 << 0) | (GEOM_ATTR_U32 << 1);  // 0xc08
}  // namespace

// The offset leads effectRegisterVars to the Cvar and the string names it, so both have to refer
// to the same member of Landscape1State. Colour rows give their four values through the last
// pointer.
const CvarField kLandscape1Vars[] = {
    {offsetof(Landscape1State, ambient), "ambient", 0.0f, 0.0f, 0.0f, kAmbient},
    {offsetof(Landscape1State, fill), "fill", 0.0f, 0.0f, 0.0f, kFill},
    {offsetof(Landscape1State, light_color), "light_color", 0.0f, 0.0f, 0.0f, kWhite},
    {offsetof(Landscape1State, noisescale), "noisescale", 0.0f, 0.0f, 10.0f, nullptr},
    {offsetof(Landscape1State, noisefactor), "noisefactor", 1.0f, -5.0f, 5.0f, nullptr},
    {offsetof(Landscape1State, noisespeed), "noisespeed", 1.0f, -5.0f, 5.0f, nullptr},
    {offsetof(Landscape1State, terrainnoisespeed), "terrainnoisespeed", 1.0f, -5.0f, 5.0f, nullptr},
    {offsetof(Landscape1State, tweenbase), "tweenbase", 0.5f, -1.0f, 1.0f, nullptr},
    {offsetof(Landscape1State, satellitetween), "satellitetween", 0.0f, 0.0f, 10.0f, nullptr},
    {offsetof(Landscape1State, satellitetweenscale), "satellitetweenscale", 1.0f, 0.0f, 5.0f, nullptr},
    {offsetof(Landscape1State, time), "time", 0.0f, -5.0f, 30.0f, nullptr},
    {offsetof(Landscape1State, lightdist), "lightdist", 10.0f, -300.0f, 150.0f, nullptr},
    {offsetof(Landscape1State, lightrange), "lightrange", 20.0f, 0.0f, 150.0f, nullptr},
    {offsetof(Landscape1State, lightfov), "lightfov", 90.0f, 5.0f, 90.0f, nullptr},
    {offsetof(Landscape1State, groundpos), "groundpos", 0.0f, -1.0f, 1.0f, nullptr},
    {offsetof(Landscape1State, sunpos), "sunpos", 0.0f, -1.0f, 1.0f, nullptr},
    {offsetof(Landscape1State, subdivlevel), "subdivlevel", 0.0f, 0.0f, 10.0f, nullptr},
    {offsetof(Landscape1State, objectscale), "objectscale", 1.0f, 0.0f, 10.0f, nullptr},
    {offsetof(Landscape1State, shift), "shift", 0.0f, 0.0f, 100.0f, nullptr},
    {offsetof(Landscape1State, terrainshift), "terrainshift", 0.0f, 0.0f, 100.0f, nullptr},
    {offsetof(Landscape1State, tesslevel), "tesslevel", 1.0f, 1.0f, 64.0f, nullptr},
    {offsetof(Landscape1State, shadowsplit), "shadowsplit", 0.75f, 0.1f, 0.995f, nullptr},
};
const int kLandscape1VarCount = (int)(sizeof(kLandscape1Vars) / sizeof(kLandscape1Vars[0]));

// Returns a mesh the caller owns, or null. The sheet is subdivided while flat and warped
// afterwards, so one pass over the vertices serves all levels, and the even grid turns into rows
// that lie further apart with distance.
Geometry* landscape1EarthGeometry(void)
{
    Geometry* g = geomCreateExpandable(0, 64, LANDSCAPE1_EARTH_LEVELS, GEOM_COORDS | GEOM_NORMAL);
    if (!g) return nullptr;
    // A strip in the plane y = 0, from x = -1 to 1 and z = 0 to -0.75, with its corners listed in
    // order around the edge.
    const float corners[4][3] = {{-1, 0, 0}, {1, 0, 0}, {1, 0, -0.75f}, {-1, 0, -0.75f}};
    const float down[3] = {0, -1, 0};
    for (int i = 0; i < 4; i++) {
        uint32_t v = geomAddVertex(g);
        memcpy(geomCoord(g, v), corners[i], sizeof(corners[i]));
        memcpy(geomNormal(g, v), down, sizeof(down));
    }
    Surface* level0 = g->surfaces[0];
    srfSetTriangleCount(level0, 2);
    // The winding agrees with the downward normals: the cross product of the edges 0 to 2 and 0 to
    // 1 points along -y.
    const uint32_t triangles[6] = {0, 2, 1, 0, 3, 2};
    memcpy(level0->triangles, triangles, sizeof(triangles));
    // Level k has to be complete before level k + 1 is made from it. The loop stops one short
    // because level 0 is already filled in.
    for (uint32_t k = 0; k + 1 < LANDSCAPE1_EARTH_LEVELS; k++) geomSubdivideFlat(g, k);
    // The near edge (z = 0) lands at z = 1 unchanged in x; towards the far edge both axes grow as (|z| + 1)^8.
    for (uint32_t i = 0; i < g->vertexCount; i++) {
        float* p = geomCoord(g, i);
        float az = fabsf(p[2]);
        double s = p[2] > 0.0f ? 1.0 : -1.0;
        // At z = -0.75, 1.75^8 is about 87.96, so w is -86.96, the half width grows from 1 to
        // 87.96 and z ends at -85.96. At z = -0.375, w is about -11.78 and z ends at -10.78, so
        // the near half of the grid covers less than a seventh of the final length.
        float w = (float)(s * (pow((double)az + 1.0, 8.0) - 1.0));
        p[0] *= fabsf(w) + 1.0f;
        p[2] = w + 1.0f;
    }
    return g;
}

// Returns null when the mesh could not be built. The geometry is attached before the bounds are
// taken from it; materials and colour are left to landscape1Init.
Object* landscape1BuildEarth(void)
{
    Geometry* g = landscape1EarthGeometry();
    if (!g) return nullptr;
    Object* earth = entCreateEmptyObject();
    earth->geometry = g;
    earth->name = strdup("earth");
    entUpdateBounds(earth);
    geomCreateVBO(g);
    return earth;
}

// One satellite from its own load of the bevelled box, shrunk and turned inside out, then made two-sided;
// null (and nothing else done) when the mesh is missing.
static Object* landscape1LoadSatellite(void)
{
    Object* o = entLoadFile("lwobj/bevelbox_tess.lobj");
    if (!o || !o->geometry) return nullptr;
    Geometry* g = o->geometry;
    // Baked into the vertices, so it multiplies with the scale landscape1Update sets: 0.04 * 12 =
    // 0.48 in x and z, 0.04 * 80 = 3.2 in y, and the lift of 0.05 becomes 4. Editing in place is
    // possible because each satellite has its own load.
    for (uint32_t i = 0; i < g->vertexCount; i++) {
        float* p = geomCoord(g, i);
        p[0] *= 0.04f;
        p[1] = p[1] * 0.04f + 0.05f;
        p[2] *= 0.04f;
    }
    geomFlipWinding(g);
    geomUpdateVBO(g, 0, g->vertexCount);
    geomMakeTwoSided(g);
    // Uploaded again because geomMakeTwoSided changed the mesh after the first upload; vertexCount
    // is read afresh.
    geomUpdateVBO(g, 0, g->vertexCount);
    return o;
}

void landscape1Init(void)
{
    if (landscape1Built) return;
    // Marks the block as built before anything is loaded, so there is one attempt only and pieces
    // that fail remain null.
    landscape1Built = 1;
    Landscape1Shared& sh = landscape1Shared;
    sh.terrainMaterial = effectMaterial("flatterrain", ~0x22u, 0x1D);
    sh.satelliteMaterial = effectMaterial("flatterrain", ~0x24u, 0x1B);
    sh.terrainShadowMaterial = effectMaterial("flatterrain_shadowmap", ~0u, 0);
    sh.earth = landscape1BuildEarth();
    if (sh.earth) {
        entUpdateBounds(sh.earth);
        geomUpdateVBO(sh.earth->geometry, 0, sh.earth->geometry->vertexCount);
        for (int k = 0; k < 4; k++) sh.earth->geometry->surfaces[0]->colorDiffuse[k] = 0.4f;
    }
    sh.skybox = entCreateSkybox();
    if (sh.skybox) sh.skybox->scale[0] = sh.skybox->scale[1] = sh.skybox->scale[2] = 15000.0f;
    for (int k = 0; k < LANDSCAPE1_SATELLITES; k++) {
        Object* o = landscape1LoadSatellite();
        // Drawn even for a missing mesh, so that later users of the C generator see the same sequence.
        int r1 = crtRand(), r2 = crtRand();
        // A missing mesh is stored as null, and the loops in landscape1Create and landscape1Update
        // step over it.
        sh.satellites[k] = o;
        if (!o) continue;
        // Maps 0 .. 32767 to -180 .. 180 degrees. These angles last until the first
        // landscape1Update, which sets all three.
        o->rotation[2] = (float)(r1 * 360.0 / 32767.0) - 180.0f;
        o->rotation[0] = (float)(r2 * 360.0 / 32767.0) - 180.0f;
        o->rotation[1] = 0.0f;
        o->parent = sh.earth;
        o->geometry->surfaces[0]->material = sh.satelliteMaterial;
        o->geometry->surfaces[0]->shadowMaterial = sh.terrainShadowMaterial;
    }
    if (sh.earth) {
        sh.earth->geometry->surfaces[0]->material = sh.terrainMaterial;
        sh.earth->geometry->surfaces[0]->shadowMaterial = sh.terrainShadowMaterial;
    }
}

// Attribute 0 marks the terrain (1), attribute 1 numbers each satellite vertex base + 1 .. base + 4 (0 on
// the earth and the skybox), from the xorshift sequence both landscape modules seed the same way.
static void landscape1SetAttributes(Scene* scene, const Entity* earth, const Entity* skybox)
{
    // The fixed seed makes each instance write the same numbers into the shared meshes, as long as
    // the order of draws is the same. There is one draw per member plus one per satellite vertex,
    // so a change in member order or vertex count changes the numbers that follow.
    xorshiftSeed(24393, 709379581, 362460462);
    for (int m = 0; m < scene->entities.count; m++) {
        Entity* member = (Entity*)scene->entities.items[m];
        // Drawn before the geometry test, so a member without a mesh still uses up a number. The
        // mask keeps it in 0 .. 31.
        uint32_t base = xorshiftNext() & 31;
        Geometry* g = member->geometry;
        if (!g || !geomSetArrays(g, g->arrays | kAttributeArrays)) continue;
        for (uint32_t i = 0; i < g->vertexCount; i++) {
            uint32_t a0 = member == earth ? 1 : 0, a1 = 0;
            // The result lies in 1 .. 35: base 31 gives 32 to 35. The draw sits inside the
            // condition, so vertices of the earth and the skybox take nothing from the generator.
            if (member != earth && member != skybox) a1 = base + 1 + (xorshiftNext() & 3);
            memcpy(geomAttribute(g, 0, i), &a0, 4);
            memcpy(geomAttribute(g, 1, i), &a1, 4);
        }
        geomUpdateVBO(g, 0, g->vertexCount);
    }
}

// A null return means the state itself could not be allocated. If only the scene is missing, the
// state comes back without lights, controller or registered variables.
Landscape1State* landscape1Create(void)
{
    Landscape1State* s = (Landscape1State*)calloc(1, sizeof(Landscape1State));
    if (!s) return nullptr;
    landscape1Init();
    Landscape1Shared& sh = landscape1Shared;
    Entity* members[2 + LANDSCAPE1_SATELLITES];
    int count = 0;
    if (sh.earth) members[count++] = sh.earth;
    if (sh.skybox) members[count++] = sh.skybox;
    for (Object* satellite : sh.satellites)
        if (satellite) members[count++] = satellite;
    s->scene = effectCreateScene(members, count);
    if (!s->scene) return s;
    if (sh.earth && s->scene->cameras.count > 0) {
        float zmin = sh.earth->bboxMin[2], zmax = sh.earth->bboxMax[2];
        // The warped sheet spans about z = -85.96 to 1, so the camera starts at about -85.96 - 0.4
        // * 86.96 = -120.75, beyond the far edge.
        entSetPosition((Entity*)s->scene->cameras.items[0], 0, 0, zmin - 0.4f * (zmax - zmin));
    }
    s->lightSpot = entCreateLightSpot(45.0f, true);
    s->lightPoint = entCreateLightPoint(1000.0f, false);
    for (Light* light : {s->lightSpot, s->lightPoint}) {
        const float grey[4] = {0.4f, 0.4f, 0.4f, 1.0f};
        memcpy(light->diffuse, grey, sizeof(grey));
        scnAddLight(s->scene, light);
    }
    // Runs once the scene exists, because it walks the scene's own entity list.
    landscape1SetAttributes(s->scene, sh.earth, sh.skybox);
    s->controller = effectCreateController("landscape", s->scene);
    effectRegisterVars(s, kLandscape1Vars, kLandscape1VarCount);
    return s;
}

void landscape1Update(Landscape1State* s, Entity* entity, float time)
{
    Landscape1Shared& sh = landscape1Shared;
    // terrainshift is added before the multiplication, so it acts as extra time: time 10, shift 2
    // and speed 1.5 give 18. Any change here has to be made to vTerrainNoiseShift as well.
    float e = (time + s->terrainshift.value) * s->terrainnoisespeed.value;
    if (sh.earth) {
        float scale = s->objectscale.value;
        sh.earth->scale[0] = sh.earth->scale[1] = sh.earth->scale[2] = scale;
    }
    for (int k = 0; k < LANDSCAPE1_SATELLITES; k++) {
        Object* o = sh.satellites[k];
        if (!o) continue;
        bool odd = k & 1;
        float x = odd ? -8.0f : 8.0f;
        // k / 2 is an integer division, so satellites 2n and 2n + 1 share a row, one on either
        // side. Rows are 8 apart, and 16 of them fill the 128 after which h wraps. With e = 0, k =
        // 5 gives x = -8, h = 16 and z = -88; with e = 120, h is 136 - 128 = 8 and z is -80.
        float h = fmodf(8.0f * (float)(k / 2) + e, 128.0f);
        entSetPosition(o, x, -0.5f, -(h + 72.0f));
        o->scale[0] = 12.0f;
        o->scale[1] = 80.0f;
        o->scale[2] = 12.0f;
        // The length of the position set above; 0.25 is the square of its y of -0.5.
        float d = sqrtf(x * x + 0.25f + (h + 72.0f) * (h + 72.0f));
        if (d > 56.0f) d = 56.0f;
        o->rotation[0] = 0.0f;
        o->rotation[1] = 0.0f;
        // The tilt reaches a full quarter turn at distance 56. For e of 0 or more, h + 72 is at
        // least 72, so the clamp gives 270 for odd k and 90 for even k. A negative e makes h
        // negative, since fmodf keeps the sign: at h = -72, d is about 8 and an odd satellite gets
        // about 192.9.
        o->rotation[2] = d / 56.0f * (odd ? 90.0f : -90.0f) + 180.0f;
        const float dark[4] = {0.05f, 0.05f, 0.05f, 0.02f};
        memcpy(o->geometry->surfaces[0]->colorDiffuse, dark, sizeof(dark));
    }
    if (sh.earth) {
        // A half turn about x takes (x, y, z) to (x, -y, -z), so the sheet built facing down faces
        // up and its far edge lies towards +z.
        sh.earth->rotation[0] = 180.0f;
        sh.earth->rotation[1] = 0.0f;
        sh.earth->rotation[2] = 0.0f;
    }
    float ld = s->lightdist.value;
    Light* spot = s->lightSpot;
    Light* point = s->lightPoint;
    if (spot && point) {
        // Positions and target all scale with lightdist except the point light's height: at 10 the
        // spot stands at (0, 2, 20), the point light at (0, 10, -11), and both aim at z = 3.
        entSetPosition(spot, 0.0f, 0.2f * ld, 2.0f * ld);
        memset(spot->rotation, 0, sizeof(spot->rotation));
        entSetPosition(point, 0.0f, 10.0f, -1.1f * ld);
        point->rotation[0] = 40.0f;
        point->rotation[1] = -45.0f;
        point->rotation[2] = 0.0f;
        for (Light* light : {spot, point}) {
            light->targetMode = ENT_TARGET_POINT;
            light->targetPoint[0] = 0.0f;
            light->targetPoint[1] = 0.0f;
            light->targetPoint[2] = 0.3f * ld;
        }
        // One variable sets both far distances in different shares: a lightrange of 20 gives 40
        // for the spot and 18 for the point light.
        entSetNearFar(spot, 1.0f, 2.0f * s->lightrange.value);
        entSetNearFar(point, 1.0f, 0.9f * s->lightrange.value);
        memcpy(spot->diffuse, s->light_color.components, sizeof(spot->diffuse));
        // light_color reaches the spot alone; the point light keeps this fixed colour.
        const float pointColor[4] = {0.45f, 1.05f, 1.5f, 1.5f};
        memcpy(point->diffuse, pointColor, sizeof(pointColor));
        // The spot is volumetric except in the cubemap pass.
        spot->volumetric = s->cubemapPass == 0;
        spot->fov = s->lightfov.value;
        point->fov = s->lightfov.value;
    }
    // Comes last, so that the scene is placed with the transforms of this frame.
    effectMergeTransforms(s->scene, entity);
}

// Rounds down to a whole level within 0 .. maxLevel: 0.99 gives 0, 3.9 gives 3, and 10 with
// maxLevel 7 gives 7.
int landscape1EarthLevel(float subdivlevel, int maxLevel)
{
    if (!(subdivlevel >= 1.0f)) return 0;  // below 1, negative or not a number
    // Tested before the cast, because converting a float too large for int is undefined.
    if (subdivlevel >= (float)maxLevel) return maxLevel;
    return (int)subdivlevel;
}

namespace {
// Bundles what landscape1Uniforms needs, since the callback receives a single pointer.
struct Landscape1Frame {
    const Landscape1State* state;
    float time;
};

void landscape1Uniforms(ShaderProgram* p, const void* context)
{
    const Landscape1Frame* f = (const Landscape1Frame*)context;
    const Landscape1State* s = f->state;
    shaderSetUniformFloat(p, "vNoiseFactor", 4.0f * s->noisefactor.value);
    shaderSetUniformFloat(p, "vNoiseScale", s->noisescale.value);
    shaderSetUniformFloat(p, "vTweenFactor", s->satellitetween.value);
    shaderSetUniformFloat(p, "vTweenScale", s->satellitetweenscale.value);
    shaderSetUniformFloat(p, "vNoiseShift", (f->time + s->shift.value) * s->noisespeed.value);
    shaderSetUniformFloat(p, "vTerrainNoiseShift", (f->time + s->terrainshift.value) * s->terrainnoisespeed.value);
    shaderSetUniformFloat(p, "vTweenBase", s->tweenbase.value);
    // sunpos counts half turns from +y towards +z: 0.25 gives about (0, 0.707, 0.707), so the
    // length stays 1.
    const float sun[3] = {0.0f, cosf((float)M_PI * s->sunpos.value), sinf((float)M_PI * s->sunpos.value)};
    shaderSetUniformVec3(p, "vSunPos", sun);
}
}  // namespace

void landscape1Render(Landscape1State* s, Camera* camera, bool shadowPass, float time)
{
    Landscape1Frame frame = {s, time};
    EffectDraw draw = {};
    draw.earth = landscape1Shared.earth;
    draw.earthLevel = landscape1EarthLevel(s->subdivlevel.value, 7);
    // The cubemap pass asks for coarser patches: a tesslevel of 10 becomes 3.
    draw.tessLevel = s->tesslevel.value * (s->cubemapPass ? 0.3f : 1.0f);
    draw.bindOnChange = false;
    // Neither of the states 0 and 1 that landscapeRender passes; this effect has no reflective
    // variable.
    draw.reflective = -1;
    draw.uniforms = landscape1Uniforms;
    draw.context = &frame;
    effectDrawScene(s->scene, camera, shadowPass, &draw);
}

EffectEntity* landscape1CreateEntity(Landscape1State* state)
{
    EffectEntity* entity = effectNewEntity();
    // Captures plain pointers, so the state has to stay alive as long as the callbacks can run.
    // The entity passes itself on as the one the scene is placed under.
    entity->update = [state, entity](Camera*, float time) { landscape1Update(state, entity, time); };
    entity->render = [state, entity](Camera* camera, bool shadowPass, float time) {
        (void)entity;
        landscape1Render(state, camera, shadowPass, time);
    };
    return entity;
}
