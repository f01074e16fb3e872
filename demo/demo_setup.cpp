// demo_setup.cpp - demo_setup: every creation of the demo, once, as one list in its fixed order. The order is
// the order of the variables in the registry and the vars files, of the sync tracks and of the GL objects.
// Effect instances are created at their places in this list by their modules, each under its prefix.
#include <GL/glew.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>

#include "core/log.h"
#include "core/ptrarray.h"
#include "demo/demo.h"
#include "demo/effect.h"
#include "demo/effects/cables.h"
#include "demo/effects/distort.h"
#include "demo/effects/distortionplane.h"
#include "demo/effects/globalparticles.h"
#include "demo/effects/instancing.h"
#include "demo/effects/landscape.h"
#include "demo/effects/landscape1.h"
#include "demo/effects/skycover.h"
#include "engine/geometry.h"
#include "engine/geometry_build.h"
#include "engine/image.h"
#include "engine/mox_framebuffer.h"
#include "engine/mox_shader.h"
#include "engine/mox_texture.h"
#include "engine/render_size.h"
#include "platform/plat_window.h"
#include "render/scene_pass.h"
#include "render/scene_player.h"
#include "scene/load_lobj.h"
#include "scene/load_lwo.h"
#include "scene/load_lws.h"
#include "scene/material.h"
#include "scene/scene.h"
#include "tweak/sync.h"
#include "tweak/vars.h"

DemoContext* demoContext = nullptr;

float* vec4Init(float* vector, float x, float y, float z, float w)
{
    vector[0] = x;
    vector[1] = y;
    vector[2] = z;
    vector[3] = w;
    return vector;
}

Scene* scnCreateWithCamera(Object* object)
{
    Scene* scene = scnCreate();
    if (!scene) return nullptr;
    Camera* camera = entCreateCamera(90.0f);
    ptrArrayPush(&scene->cameras, camera);
    scene->activeCamera = camera;
    if (object) {
        scnAddEntity(scene, object);
        float depth = object->bboxMax[2] - object->bboxMin[2];
        entSetPosition(camera, 0.0f, 0.0f, object->bboxMin[2] - 0.4f * depth);
    }
    camera->aspect = (float)g_renderWidth / (float)g_renderHeight;
    return scene;
}

void demoAssignPortalLights(const PtrArray* lights, PtrArray* list, Light** sun1, Light** sun2, Light** point)
{
    for (int i = 0; lights && i < lights->count; i++) {
        Light* light = (Light*)lights->items[i];
        ptrArrayPush(list, light);
        if (!light) continue;
        if (light->lightType == LIGHT_DIRECTIONAL) {
            if (!*sun1)
                *sun1 = light;
            else
                *sun2 = light;
        } else if (light->lightType == LIGHT_POINT) {
            *point = light;
        }
    }
}

// The window shows a frame while the set-up loads.
static void present()
{
    glGetError();
    platSwapBuffers();
    glGetError();
}

// The first surface of a loaded object, or null (logged) when the object did not load.
static Surface* firstSurface(Object* object, const char* what)
{
    if (object && object->geometry && object->geometry->surfaceCount > 0) return object->geometry->surfaces[0];
    LOG_E("demo_setup", 71, "%s did not load: its step is skipped", what);
    return nullptr;
}

// A cube map of the render's reflections (no mip chain), uploaded at once, in a new copy of "cubemap".
static Material* cubemapMaterial(Texture** cubemap)
{
    Material* material = MaterialManager::getMaterial("cubemap");
    *cubemap = txtCreateCubeMap(false);
    txtSetupForGL(*cubemap);
    if (material) material->reflectionCubemap = *cubemap;
    return material;
}

static ScenePlayer* cameraScenePlayer(Object* object, const char* name, PtrArray* lights)
{
    Scene* scene = scnCreateWithCamera(object);
    return scene ? scenePlayerCreateForScene(scene, name, lights) : nullptr;
}

// The lights of an effect's private scene, which the player that shows the effect adopts; null without them.
static PtrArray* privateLights(Scene* scene) { return scene ? &scene->lights : nullptr; }

// Adds an effect's entity to a player's scene; nothing without the player or the entity.
static void addEntity(ScenePlayer* player, Entity* entity)
{
    if (player && entity) scnAddEntity(player->scene, entity);
}

// A light list of capacity 2: a 40-degree spot, then a point light reaching 500, both shadowed, diffuse 0.4.
static PtrArray* spotAndPointLights(Light** spot, Light** point)
{
    *spot = entCreateLightSpot(40.0f, true);
    *point = entCreateLightPoint(500.0f, true);
    for (Light* light : {*spot, *point}) vec4Init(light->diffuse, 0.4f, 0.4f, 0.4f, 1.0f);
    PtrArray* list = (PtrArray*)calloc(1, sizeof(PtrArray));
    ptrArrayInit(list, 2);
    ptrArrayPush(list, *spot);
    ptrArrayPush(list, *point);
    return list;
}

// A light list no player adopted (the lights stay in the context).
static void freeList(PtrArray* list)
{
    free(list->items);
    free(list);
}

static const float kWhite[4] = {1, 1, 1, 1};

// The set-up variables of the three scenes, in their registration order.
static const CvarField kRoomSetupVars[] = {
    {offsetof(DemoContext, roomColorRings), "colorrings", 0, 0, 0, kWhite},
    {offsetof(DemoContext, roomColorGround), "colorground", 0, 0, 0, kWhite},
    {offsetof(DemoContext, roomColorCrystal), "colorcrystal", 0, 0, 0, kWhite},
    {offsetof(DemoContext, roomRangeSpot), "rangespot", 40, 1, 100, nullptr},
    {offsetof(DemoContext, roomRangePoint), "rangepoint", 40, 1, 100, nullptr},
    {offsetof(DemoContext, roomSunPos), "sunpos", 0, -1, 1, nullptr},
    {offsetof(DemoContext, roomDistSpot), "distspot", 40, 5, 500, nullptr},
    {offsetof(DemoContext, roomDistPoint), "distpoint", 40, -50, 500, nullptr},
};
static const CvarField kHandSetupVars[] = {
    {offsetof(DemoContext, handRangeSpot), "rangespot", 40, 1, 100, nullptr},
    {offsetof(DemoContext, handRangePoint), "rangepoint", 40, 1, 100, nullptr},
    {offsetof(DemoContext, handSunPos), "sunpos", 0, -1, 1, nullptr},
    {offsetof(DemoContext, handDistSpot), "distspot", 40, 5, 500, nullptr},
    {offsetof(DemoContext, handDistPoint), "distpoint", 40, -50, 500, nullptr},
};
static const CvarField kPortalSetupVars[] = {
    {offsetof(DemoContext, portalColorRings), "colorrings", 0, 0, 0, kWhite},
    {offsetof(DemoContext, portalColorGround), "colorground", 0, 0, 0, kWhite},
    {offsetof(DemoContext, portalColorCrystal), "colorcrystal", 0, 0, 0, kWhite},
    {offsetof(DemoContext, portalRangeSpot), "rangespot", 40, 1, 500, nullptr},
    {offsetof(DemoContext, portalRangePoint), "rangepoint", 40, 1, 500, nullptr},
    {offsetof(DemoContext, portalRangeDir), "rangedir", 40, 1, 500, nullptr},
    {offsetof(DemoContext, portalSunPos), "sunpos", 0, -1, 1, nullptr},
    {offsetof(DemoContext, portalDistSpot), "distspot", 40, 5, 500, nullptr},
    {offsetof(DemoContext, portalDistPoint), "distpoint", 40, -50, 500, nullptr},
    {offsetof(DemoContext, portalDistDir), "distdir", 40, -50, 500, nullptr},
};
// The demo-wide variables that follow tracks, in registration order; bound in kGlobalBindOrder.
static const CvarField kCameraVars[] = {
    {offsetof(DemoContext, fxCamTime), "fx_cam_time", 0, 0, 100, nullptr},
    {offsetof(DemoContext, fxCamIdx), "fx_cam_idx", 0, 0, 20, nullptr},
};
static const CvarField kTweakVars[] = {
    {offsetof(DemoContext, tweakBri), "tweak_bri", 0, 0, 2, nullptr},
    {offsetof(DemoContext, tweakBri2), "tweak_bri2", 0, 0, 2, nullptr},
    {offsetof(DemoContext, tweakBri3), "tweak_bri3", 0, 0, 2, nullptr},
    {offsetof(DemoContext, tweakTween), "tweak_tween", 0, 0, 2, nullptr},
    {offsetof(DemoContext, tweakTween2), "tweak_tween2", 0, 0, 2, nullptr},
    {offsetof(DemoContext, tweakTween3), "tweak_tween3", 0, 0, 2, nullptr},
    {offsetof(DemoContext, tweakLight), "tweak_light", 0, -1, 1, nullptr},
    {offsetof(DemoContext, tweakPos), "tweak_pos", 0, -1, 1, nullptr},
    {offsetof(DemoContext, tweakZoom), "tweak_zoom", 0, 0, 180, nullptr},
    {offsetof(DemoContext, overlayIdx1), "overlay_idx1", 0, 0, 64, nullptr},
    {offsetof(DemoContext, overlayDepth1), "overlay_depth1", 0, 0, 100, nullptr},
    {offsetof(DemoContext, overlayScale1), "overlay_scale1", 0, 0, 2, nullptr},
    {offsetof(DemoContext, overlayDist1), "overlay_dist1", 0, 0, 2, nullptr},
    {offsetof(DemoContext, overlayTrans1), "overlay_trans1", 0, 0, 2, nullptr},
    {offsetof(DemoContext, overlayIdx2), "overlay_idx2", 0, 0, 64, nullptr},
    {offsetof(DemoContext, overlayDepth2), "overlay_depth2", 0, 0, 100, nullptr},
    {offsetof(DemoContext, overlayScale2), "overlay_scale2", 0, 0, 2, nullptr},
    {offsetof(DemoContext, overlayDist2), "overlay_dist2", 0, 0, 2, nullptr},
    {offsetof(DemoContext, overlayTrans2), "overlay_trans2", 0, 0, 2, nullptr},
};
static const size_t kTweakBindOrder[] = {
    offsetof(DemoContext, tweakBri),      offsetof(DemoContext, tweakBri2),     offsetof(DemoContext, tweakBri3),
    offsetof(DemoContext, tweakLight),    offsetof(DemoContext, tweakPos),      offsetof(DemoContext, tweakZoom),
    offsetof(DemoContext, tweakTween),    offsetof(DemoContext, tweakTween2),   offsetof(DemoContext, tweakTween3),
    offsetof(DemoContext, overlayIdx1),   offsetof(DemoContext, overlayDepth1), offsetof(DemoContext, overlayScale1),
    offsetof(DemoContext, overlayDist1),  offsetof(DemoContext, overlayTrans1), offsetof(DemoContext, overlayIdx2),
    offsetof(DemoContext, overlayDepth2), offsetof(DemoContext, overlayScale2), offsetof(DemoContext, overlayDist2),
    offsetof(DemoContext, overlayTrans2),
};

static Cvar* field(DemoContext* c, size_t offset) { return (Cvar*)((char*)c + offset); }

// Runs an effect's Create with its variable prefix pushed.
template <typename Create> static void registerUnderPrefix(const char* prefix, Create create)
{
    CvarPushPrefix(prefix);
    create();
    CvarPopPrefix();
}

static void registerUnder(const char* prefix, DemoContext* c, const CvarField* vars, int count)
{
    CvarPushPrefix(prefix);
    CvarRegisterFields(c, "", vars, count);
    CvarPopPrefix();
}

// Step 6, after distort_: the four particle clouds, each under its prefix.
static void setupParticles(DemoContext* c)
{
    static const struct {
        const char* prefix;
        int count, variant;
    } clouds[4] = {{"globalparticles1m_", 1048576, 0},
                   {"globalparticles16k_", 16384, 1},
                   {"globalparticlestunnel_", 16384, 1},
                   {"globalparticlesfree_", 4096, 0}};
    GlobalParticlesState** fields[4] = {&c->globalParticles1m, &c->globalParticles16k, &c->globalParticlesTunnel,
                                        &c->globalParticlesFree};
    for (int i = 0; i < 4; i++) {
        CvarPushPrefix(clouds[i].prefix);
        *fields[i] = globalParticlesCreate(clouds[i].count, clouds[i].variant);
        CvarPopPrefix();
    }
}

// A cloud's entity added to a player's scene (nothing without either).
static void addParticles(ScenePlayer* player, GlobalParticlesState* particles)
{
    if (player && particles) scnAddEntity(player->scene, globalParticlesCreateEntity(particles));
}

// The credits meshes, scaled and brightened, each growing its ribbons; the ribbons' entity carries the credit.
static void setupCredits(DemoContext* c)
{
    static const char* const files[DEMO_CREDITS] = {"zq2018/credits/kredyt_pavrel.lwo",
                                                    "zq2018/credits/kredyt_omsa.lwo", "zq2018/credits/kredyt_teld.lwo",
                                                    "zq2018/credits/kredyt_norvin.lwo"};
    for (int k = 0; k < DEMO_CREDITS; k++) {
        char prefix[256];
        snprintf(prefix, sizeof(prefix), "instancingcredits%d_", k);
        CvarPushPrefix(prefix);
        c->credits[k] = entLoadLWO(files[k]);
        if (Surface* s = firstSurface(c->credits[k], files[k])) {
            geomScale(c->credits[k]->geometry, 2.0f, 2.0f, 1.7f);
            vec4Init(s->colorDiffuse, 2, 2, 2, 1);
        }
        c->instancingCredits[k] = instancingCreate(c->credits[k]);
        CvarPopPrefix();
    }
    LandscapeState* landscape = c->landscapeCredits;
    c->sLandscapeCredits = cameraScenePlayer(entCreateEmptyObject(), "sLandscapeCredits",
                                             landscape ? privateLights(landscape->scene) : nullptr);
    if (!c->sLandscapeCredits) return;
    if (landscape) addEntity(c->sLandscapeCredits, landscapeCreateEntity(landscape));
    for (int k = 0; k < DEMO_CREDITS; k++) {
        if (c->instancingCredits[k]) {
            c->instancingEntities[k] = instancingCreateEntity(c->instancingCredits[k]);
            if (c->credits[k]) c->credits[k]->parent = c->instancingEntities[k];
            scnAddEntity(c->sLandscapeCredits->scene, c->instancingEntities[k]);
        }
        if (c->credits[k]) scnAddEntity(c->sLandscapeCredits->scene, c->credits[k]);
    }
}

static void setupLandscape1(DemoContext* c)
{
    Landscape1State* landscape1 = c->landscape1;
    c->sLandscape1 = cameraScenePlayer(entCreateEmptyObject(), "sLandscape1",
                                       landscape1 ? privateLights(landscape1->scene) : nullptr);
    if (landscape1) addEntity(c->sLandscape1, landscape1CreateEntity(landscape1));
    if (c->cables1) {
        c->cablesEntity = cablesCreateEntity(c->cables1);
        addEntity(c->sLandscape1, c->cablesEntity);
    }
    c->sphere = entLoadFile("lwobj/sphere.lobj");
    Surface* s = firstSurface(c->sphere, "lwobj/sphere.lobj");
    if (!s || !c->sLandscape1) return;
    c->sphere->passMask &= ~SCENE_PASS_CUBEMAP;
    s->material = cubemapMaterial(&c->sphereCubemap);
    s->shadowMaterial = MaterialManager::getMaterial("shadowmap");
    scnAddEntity(c->sLandscape1->scene, c->sphere);
}

static ScenePlayer* skyPlayer(const char* name, SkycoverState* sky)
{
    ScenePlayer* player = cameraScenePlayer(nullptr, name, (PtrArray*)calloc(1, sizeof(PtrArray)));
    if (player) player->controllerActive = 0;
    if (sky) addEntity(player, skycoverCreateEntity(sky));
    return player;
}

static void setupGreets(DemoContext* c)
{
    Object* halfpipe = entLoadLWO("zq2018/misc/halfpipe.lwo");
    if (Surface* s = firstSurface(halfpipe, "zq2018/misc/halfpipe.lwo")) {
        vec4Init(s->colorDiffuse, 0.5f, 0.5f, 0.5f, 1.0f);
        s->materialFlag = 1;
        geomScale(halfpipe->geometry, 10.0f, 10.0f, 10.0f);
    }
    c->sGreets = cameraScenePlayer(halfpipe, "sGreets", nullptr);
}

static void setupRoom(DemoContext* c)
{
    PtrArray* lights = spotAndPointLights(&c->roomSpotLight, &c->roomPointLight);
    c->sRoom = scenePlayerCreate("zq2018/kregi/01_kregi_scena1.lws", "sRoom", lights);
    if (!c->sRoom) {
        LOG_E("demo_setup", 190, "the room scene did not load: the room has no crystals");
        freeList(lights);
    } else {
        c->roomFileEntities = c->sRoom->scene->entities.count;
    }
    CvarPushPrefix("roomsetup_");
    CvarRegisterFields(c, "", kRoomSetupVars, (int)(sizeof(kRoomSetupVars) / sizeof(kRoomSetupVars[0])));
    Material* cubemap = c->crystalMaterial = cubemapMaterial(&c->roomCubemap);
    Material* shadow = c->crystalShadowMaterial = MaterialManager::getMaterial("shadowmap");
    Object* crystal = c->dodecahedron = entLoadLWO("lwobj/dodocahedron_bevel.lwo");
    if (firstSurface(crystal, "lwobj/dodocahedron_bevel.lwo") && c->sRoom) {
        for (int i = 0; i < DEMO_DODECAHEDRA; i++) {
            Object* clone = entClone(crystal);
            c->dodecahedra[i] = clone;
            if (!clone) continue;
            clone->passMask &= ~SCENE_PASS_CUBEMAP;
            clone->geometry->surfaces[0]->material = cubemap;
            clone->geometry->surfaces[0]->shadowMaterial = shadow;
            scnAddEntity(c->sRoom->scene, clone);
        }
    }
    CvarPopPrefix();
}

static void setupHand(DemoContext* c)
{
    PtrArray* lights = spotAndPointLights(&c->handSpotLight, &c->handPointLight);
    c->sHand = scenePlayerCreate("zq2018/reka/03_reka_scena.lws", "sHand", lights);
    if (!c->sHand) {
        LOG_E("demo_setup", 213, "the hand scene did not load");
        freeList(lights);
    } else {
        c->handFileEntities = c->sHand->scene->entities.count;
    }
    registerUnder("handsetup_", c, kHandSetupVars, (int)(sizeof(kHandSetupVars) / sizeof(kHandSetupVars[0])));
    // 17. The bare distort sphere of the hand.
    registerUnderPrefix("distorthand_", [c] { c->distortHand = distortCreate(0); });
    c->distortHandEntity = c->distortHand ? distortCreateEntity(c->distortHand) : nullptr;
    if (c->distortHandEntity && c->sHand) scnAddEntity(c->sHand->scene, c->distortHandEntity);
}

static void setupPortal(DemoContext* c)
{
    Scene* scene = scnLoadLWS("zq2018/portal/02_portal_scena.lws", true);
    if (scene) {
        PtrArray* list = (PtrArray*)calloc(1, sizeof(PtrArray));
        ptrArrayInit(list, scene->lights.count);
        demoAssignPortalLights(&scene->lights, list, &c->portalSunLight1, &c->portalSunLight2, &c->portalPointLight);
        c->portalSpotLight = entCreateLightSpot(60.0f, true);
        ptrArrayPush(list, c->portalSpotLight);
        c->sPortal = scenePlayerCreateForScene(scene, "sPortal", list);
        c->portalFileEntities = scene->entities.count;
    } else {
        LOG_E("demo_setup", 232, "the portal scene did not load");
    }
    CvarPushPrefix("portalsetup_");
    CvarRegisterFields(c, "", kPortalSetupVars, (int)(sizeof(kPortalSetupVars) / sizeof(kPortalSetupVars[0])));
    c->portalDoor = fbCreate("portal_door");
    fbAttachTexture(c->portalDoor, FB_COLOR0, 0, txtCreate(c->width, c->height, IMG_RGBA16F));
    c->mergeWorldsProgram = shaderLoadProgramCompute("shaders/compute/merge_worlds.comp", nullptr);
    c->portalMaterial = effectMaterial("flat", ~0x23u, 0x1cu);
    Material* shadow = c->portalShadowMaterial = MaterialManager::getMaterial("shadowmap");
    Entity* portal =
        c->sPortal && c->sPortal->scene->entities.count > 0 ? (Entity*)c->sPortal->scene->entities.items[0] : nullptr;
    if (portal && portal->geometry && portal->geometry->surfaceCount >= 4) {
        for (int i = 2; i <= 3; i++) {
            portal->geometry->surfaces[i]->material = c->portalMaterial;
            portal->geometry->surfaces[i]->shadowMaterial = shadow;
        }
    } else {
        LOG_E("demo_setup", 250, "the portal object has fewer than four surfaces: its doors stay as they are");
    }
    CvarPopPrefix();
}

static void setupGlobals(DemoContext* c)
{
    CvarRegisterFields(c, "", kCameraVars, 2);
    CvarBindToSync(&c->fxCamIdx);
    CvarBindToSync(&c->fxCamTime);
    CvarRegisterFields(c, "", kTweakVars, (int)(sizeof(kTweakVars) / sizeof(kTweakVars[0])));
    for (size_t offset : kTweakBindOrder) CvarBindToSync(field(c, offset));
}

// The scene the image layers look through: that of the player the last scene renderer drew.
static Scene* currentPlayerScene() { return currentScenePlayer ? currentScenePlayer->scene : nullptr; }

static void setupOverlays(DemoContext* c)
{
    const Cvar* const image1[5] = {&c->overlayIdx1, &c->overlayDepth1, &c->overlayDist1, &c->overlayTrans1,
                                   &c->overlayScale1};
    const Cvar* const image2[5] = {&c->overlayIdx2, &c->overlayDepth2, &c->overlayDist2, &c->overlayTrans2,
                                   &c->overlayScale2};
    overlaysSetup(&c->overlays, &c->renderImageProgram, &c->renderImageOverlayProgram, image1, image2,
                  currentPlayerScene);
}

// The large meshes are drawn (and moved, by compute) from their GL buffers alone once set-up has written them
// for the last time: their CPU copies are released right there, so that they never add to the set-up's peak.
// The other meshes keep theirs (small, or read again by their effects).
static void releaseCopy(Object* object)
{
    if (object) geomReleaseCPUCopy(object->geometry);
}

// A path-deformed tube: the compute pass reads its source and writes its mesh, both on the GPU.
static void releaseTubes(Object* const* tubes)
{
    for (int k = 0; k < PATHDEFORM_TUBES; k++)
        if (tubes[k]) {
            geomReleaseCPUCopy(tubes[k]->geometry);
            geomReleaseCPUCopy(tubes[k]->sourceGeometry);
        }
}

static void releaseDistort(DistortState* d)
{
    if (!d) return;
    releaseCopy(d->earth);
    releaseTubes(d->tubes);
}

DemoContext* demo_setup(int width, int height)
{
    // 1. The record, and a first frame on screen.
    DemoContext* c = (DemoContext*)calloc(1, sizeof(DemoContext));
    if (!c) {
        LOG_E("demo_setup", 270, "out of memory");
        abort();
    }
    c->width = width;
    c->height = height;
    present();
    // 2. Effects, each under its prefix.
    registerUnderPrefix("cables1_", [c] { c->cables1 = cablesCreate(); });
    if (c->cables1) releaseTubes(c->cables1->tubes);
    registerUnderPrefix("landscape_", [c] { c->landscape = landscapeCreate(); });
    registerUnderPrefix("landscape1_", [c] { c->landscape1 = landscape1Create(); });
    releaseCopy(landscape1Shared.earth);
    registerUnderPrefix("landscapecredits_", [c] { c->landscapeCredits = landscapeCreate(); });
    registerUnderPrefix("skycover1_", [c] { c->skycover1 = skycoverCreate(false); });
    registerUnderPrefix("skycover2_", [c] { c->skycover2 = skycoverCreate(false); });
    registerUnderPrefix("skycover3_", [c] { c->skycover3 = skycoverCreate(true); });
    registerUnderPrefix("distortionplane_", [c] { c->distortionPlane = distortionPlaneCreate(); });
    // 3.
    present();
    // 4. The greets projector: uploaded once, never drawn into.
    c->projectorTexture = txtCreate(256, 256, IMG_RGBA8);
    txtSetupForGL(c->projectorTexture);
    // 5. The demo's compute programs.
    c->stripesProgram = effectBuildCompute("shaders/post/world_coloring_stripes.comp", nullptr);
    c->particleEmitterProgram =
        effectBuildCompute("shaders/post/screen_space_particle_emitter_brightness.comp", nullptr);
    // 6. Effects: distort_, globalparticles1m_, globalparticles16k_, globalparticlestunnel_, globalparticlesfree_.
    registerUnderPrefix("distort_",
                        [c] { c->distort = distortCreate(DISTORT_LIGHTS | DISTORT_SATELLITES | DISTORT_TUBES); });
    setupParticles(c);
    releaseDistort(c->distort);
    for (GlobalParticlesState* p :
         {c->globalParticles1m, c->globalParticles16k, c->globalParticlesTunnel, c->globalParticlesFree})
        if (p) releaseCopy(p->particles);
    // 7-8. Credits with their ribbons, and their scene with the credits landscape.
    setupCredits(c);
    for (InstancingState* credit : c->instancingCredits)
        if (credit) releaseCopy(credit->ribbons);
    // 9. The tunnel with the landscape's lights and entity, then its particles.
    c->sTunnel = cameraScenePlayer(entCreateEmptyObject(), "sTunnel",
                                   c->landscape ? privateLights(c->landscape->scene) : nullptr);
    if (c->landscape) addEntity(c->sTunnel, landscapeCreateEntity(c->landscape));
    addParticles(c->sTunnel, c->globalParticlesTunnel);
    // 10. The landscape scene with the landscape1 entity and lights, the cables and the mirror sphere.
    setupLandscape1(c);
    // 11. The sky players, without lights, following a borrowed controller.
    c->sSkycover = skyPlayer("sSkycover", c->skycover1);
    c->sSkycover2 = skyPlayer("sSkycover2", c->skycover2);
    c->sSkycover3 = skyPlayer("sSkycover3", c->skycover3);
    // 12. Greets: the halfpipe under the default lights.
    setupGreets(c);
    // 13-14. The room, its set-up variables and its 50 crystals.
    setupRoom(c);
    // 15-17. The hand and its distort effect.
    setupHand(c);
    releaseDistort(c->distortHand);
    // 18-19. The portal with the file's lights, its set-up variables, door target, merge program and door
    //        material.
    setupPortal(c);
    // 20. The portal's tunnel: a landscape instance of its own (not kept), its entity in the portal scene.
    LandscapeState* portalTunnel = nullptr;
    registerUnderPrefix("portaltunnel_", [&portalTunnel] { portalTunnel = landscapeCreate(); });
    if (portalTunnel) {
        c->portalTunnelEntity = landscapeCreateEntity(portalTunnel);
        addEntity(c->sPortal, c->portalTunnelEntity);
    }
    // The tunnel earth's last writer was the portal tunnel's set-up.
    releaseCopy(landscapeShared.earth);
    // 21. The distortion plane's player around the plane's entity, 10 units before its camera.
    EffectEntity* plane = c->distortionPlane ? distortionPlaneCreateEntity(c->distortionPlane) : nullptr;
    c->sDistort = cameraScenePlayer(plane, "sDistort", nullptr);
    if (c->sDistort) c->sDistort->controllerActive = 0;
    entSetPosition(plane, 0.0f, 0.0f, 10.0f);
    // 22. The greets distort entity, then the greets particles.
    if (c->distort) {
        c->greetsDistortEntity = distortCreateEntity(c->distort);
        entSetPosition(c->greetsDistortEntity, 0.0f, 45.0f, 0.0f);
        if (c->sGreets) scnAddEntity(c->sGreets->scene, c->greetsDistortEntity);
    }
    addParticles(c->sGreets, c->globalParticles16k);
    // 23. The variables that follow tracks.
    setupGlobals(c);
    // 24-25. The image programs and the overlays, and the image layers on them.
    setupOverlays(c);
    // 26. The distort variables' file, listed a second time.
    CvarAddVarsFile("default_distort.vars");
    demoInstallEffectLayer();
    // 27.
    present();
    return c;
}
