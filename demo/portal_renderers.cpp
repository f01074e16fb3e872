// portal_renderers.cpp - the renderers of the three scene-file segments: the room with its orbiting crystals
// (segments 0 and 6), the hand (segment 7) and the portal (segment 1), whose near and far worlds are drawn one
// after the other and merged where the near world shows the door. They address the scene file's entities and
// surfaces by index: an index the file does not have is skipped with one log line, never read (the entities the
// set-up appends after the file's are never taken for the file's). Light near and far planes go through
// entSetNearFar so that the point lights' faces follow them.
#include <GL/glew.h>
#include <math.h>
#include <string.h>

#include "core/log.h"
#include "demo/cubemap.h"
#include "demo/demo.h"
#include "demo/effects/distortionplane.h"
#include "engine/geometry.h"
#include "engine/mox_framebuffer.h"
#include "engine/mox_shader.h"
#include "engine/mox_texture.h"
#include "engine/pass_probe.h"
#include "render/compute_pass.h"
#include "render/deferred.h"
#include "render/scene_player.h"
#include "scene/entity.h"
#include "scene/motion.h"
#include "scene/scene.h"

// The steps of one renderer that found an index missing, each reported once.
struct DemoAddressing {
    // Passed to the log lines as their tag, so a report names the renderer whose step was left
    // out.
    const char* renderer;
    uint64_t reported;  // bit (entity * 8 + surface) or (entity * 8 + 7) for the entity itself
};

// Sets one bit per missing index and stays silent when the bit is already set. The renderers run
// frame after frame, so without this memory a missing index would add a line each frame.
static void reportMissing(DemoAddressing* a, int entity, int surface)
{
    // Eight bits per entity, the last for the entity itself: entity 2 surface 3 gives bit 19,
    // entity 5 itself gives 47. The highest index used in this file is entity 5, so the mask with
    // 63 never makes two of its reports share a bit.
    const int bit = (entity * 8 + (surface < 0 ? 7 : surface)) & 63;
    if (a->reported & (1ull << bit)) return;
    a->reported |= 1ull << bit;
    if (surface < 0)
        LOG_W(a->renderer, 36, "the scene file has no entity %d: its steps are skipped", entity);
    else
        LOG_W(a->renderer, 38, "entity %d of the scene file has no surface %d: its step is skipped", entity, surface);
}

// The result may be null, so a caller must test it before use. The index must not be negative, as
// only the upper bounds are checked.
static Entity* demoFileEntity(DemoAddressing* a, ScenePlayer* player, int fileEntities, int index)
{
    Scene* scene = player ? player->scene : nullptr;
    // Two bounds, because the scene can hold more entities than the file did: with 4 file entities
    // and 6 in the scene, index 4 exists but is refused. An empty slot counts as missing too.
    if (scene && index < fileEntities && index < scene->entities.count && scene->entities.items[index])
        return (Entity*)scene->entities.items[index];
    reportMissing(a, index, -1);
    return nullptr;
}

// The entity pointer does the lookup; index serves only the report and must be the one the entity
// was fetched with, or the log names the wrong entity.
static Surface* demoFileSurface(DemoAddressing* a, Entity* entity, int index, int k)
{
    if (!entity) return nullptr;  // reported with the entity
    Geometry* geometry = entity->geometry;
    // The cast turns a negative k into a huge number, so this one comparison refuses both ends of
    // the range.
    if (geometry && (uint32_t)k < geometry->surfaceCount && geometry->surfaces[k]) return geometry->surfaces[k];
    reportMissing(a, index, k);
    return nullptr;
}

// The entity's motion is removed for the rest of the run, so the values set here hold; nothing else holds it.
static void removeMotion(Entity* e)
{
    // Deleting null does nothing, so the renderers can call this on each frame. Clearing the
    // pointer is what keeps the next frame from deleting the same motion twice.
    delete e->motion;
    e->motion = nullptr;
}

static void fill4(float* v, float x) { v[0] = v[1] = v[2] = v[3] = x; }
static void setScale3(Entity* e, float x, float y, float z)
{
    e->scale[0] = x;
    e->scale[1] = y;
    e->scale[2] = z;
}
// The point takes effect through the target mode, so both are written together.
static void aimAt(Entity* e, float x, float y, float z)
{
    e->targetMode = ENT_TARGET_POINT;
    e->targetPoint[0] = x;
    e->targetPoint[1] = y;
    e->targetPoint[2] = z;
}

// Lights surfaces one after another: surface k fades in while bri goes from k to k + 1, then stays
// at bri2. With bri 1.5 and bri2 2, surface 0 gives 2, surface 1 gives 0.5 * 2 = 1 and surface 2
// gives 0.
float demoRoomBrightness(float bri, float bri2, int k)
{
    float d = bri - (float)k;
    float c = d < 0.0f ? 0.0f : (d < 1.0f ? d : 1.0f);
    return bri2 * c;
}

// The pose depends only on k and time, with nothing carried over from the last frame, so a jump in
// time lands on the right pose. Each coordinate stays within 0.75 of the origin. At k 0 and time 0
// the phases are 0: position (0, 0.75, 0.75), no rotation, scale 0.84.
void demoPlaceCrystal(Object* crystal, int k, float time, const float colour[4])
{
    const float s = (float)(0.3 * time);
    // The multiples of k spread the crystals along the same curves; s moves them all at one pace.
    const float a = 121.0f * k + s, b = 21.0f * k + s, c = -327.0f * k + s;
    entSetPosition(crystal, (float)(0.75 * sin(1.01 * a)), (float)(0.75 * cos(1.0123 * a)),
                   (float)(0.75 * cos(1.0112 * b + 0.1201 * a)));
    crystal->rotation[0] = (float)(20.1 * a);
    crystal->rotation[1] = (float)(30.1 * b);
    crystal->rotation[2] = (float)(-20.13 * c);
    // The scale swings between 0.59 and 1.09 and shares its sine with the x position, so a crystal
    // is largest at its greatest x.
    const float q = (float)(0.25 * sin(1.01 * a) + 0.84);
    setScale3(crystal, q, q, q);
    crystal->hidden = 0;
    // Crystals whose number ends in 7, 8 or 9 get bit 0 of the pass mask, the others lose it. Both
    // branches write the bit, so an earlier value never lingers.
    const int m10 = k % 10;
    if (m10 >= 7)
        crystal->passMask |= 1;
    else
        crystal->passMask &= ~1;
    crystal->passMask &= ~4;
    // A crystal without a surface is still placed and shown; only the material steps below are
    // left out.
    if (!crystal->geometry || crystal->geometry->surfaceCount < 1) return;
    Surface* surface = crystal->geometry->surfaces[0];
    surface->materialFlag = 1;
    surface->useDerivedNormal = 1;
    // Crystals 2, 7, 12 and so on are twenty times brighter than the rest. For a colour component
    // of 0.2 they get 10 * 1.2 = 12, the others 0.6. The added 1 keeps a black colour from turning
    // a crystal black.
    const float m = k % 5 == 2 ? 10.0f : 0.5f;
    for (int i = 0; i < 4; i++) surface->colorDiffuse[i] = m * (1.0f + colour[i]);
}

// The room's and the hand's spot light: shadowed, square, aimed at a point.
static void placeSpot(Light* spot, float x, float y, float z, const float target[3], float far, float fov)
{
    entSetPosition(spot, x, y, z);
    aimAt(spot, target[0], target[1], target[2]);
    entSetNearFar(spot, 0.1f, far);
    spot->castsShadows = 1;
    spot->aspect = 1.0f;
    spot->fov = fov;
}

// Lights, entities and crystals are posed first, because the cubemap and the main draw both show
// the same scene. A missing player also returns 1, with nothing drawn.
int renderRoom(DemoContext* c, float t)
{
    // Static, so the reported bits outlive the frame.
    static DemoAddressing addressing = {"renderRoom", 0};
    ScenePlayer* p = c->sRoom;
    if (!demoRendererBegin(p)) return 1;
    if (Light* spot = c->roomSpotLight) {
        // The sum counts half turns: 0 puts the spot at y = d, 0.5 at z = d and 1 at y = -d.
        const double a = ((double)c->tweakLight.value + c->roomSunPos.value) * M_PI;
        const float d = c->roomDistSpot.value;
        const float target[3] = {0.0f, 0.1f, 0.1f};
        placeSpot(spot, 1.0f, (float)(cos(a) * d), (float)(sin(a) * d), target, c->roomRangeSpot.value, 60.0f);
    }
    if (Light* point = c->roomPointLight) {
        // The height swings around 1.5 by a tenth of the distance variable: a value of 5 moves the
        // light between 1 and 2.
        entSetPosition(point, 0.0f, (float)(1.5 + 0.1 * c->roomDistPoint.value * sin(0.3 * t)), 0.01f);
        // tweakBri3 also scales the lamp's surface 1 below, so the light's reach and the lamp's
        // glow rise and fall together.
        entSetNearFar(point, 0.01f, c->roomRangePoint.value * c->tweakBri3.value);
        point->aspect = 1.0f;
    }
    const int files = c->roomFileEntities;
    if (Entity* rings = demoFileEntity(&addressing, p, files, 2)) {
        rings->rotation[0] = 0.0f;
        rings->rotation[1] = (float)(-2.0 * t);
        rings->rotation[2] = 0.0f;
        if (Surface* s = demoFileSurface(&addressing, rings, 2, 0)) s->materialFlag = 0;
        for (int k = 0; k < 3; k++)
            if (Surface* s = demoFileSurface(&addressing, rings, 2, k))
                fill4(s->colorDiffuse, demoRoomBrightness(c->tweakBri.value, c->tweakBri2.value, k));
        if (Surface* s = demoFileSurface(&addressing, rings, 2, 3)) fill4(s->colorDiffuse, 0.5f);
        removeMotion(rings);
    }
    if (Entity* lamp = demoFileEntity(&addressing, p, files, 5)) {
        lamp->rotation[0] = 0.0f;
        lamp->rotation[1] = (float)(10.0 * t);
        lamp->rotation[2] = 0.0f;
        if (Surface* s = demoFileSurface(&addressing, lamp, 5, 0)) s->materialFlag = 1;
        if (Surface* s = demoFileSurface(&addressing, lamp, 5, 1)) fill4(s->colorDiffuse, 2.0f * c->tweakBri3.value);
        removeMotion(lamp);
    }
    if (Entity* ground = demoFileEntity(&addressing, p, files, 3)) {
        if (Surface* s = demoFileSurface(&addressing, ground, 3, 0)) {
            s->materialFlag = 0;
            for (int i = 0; i < 4; i++) s->colorDiffuse[i] = c->roomColorGround.components[i] * 4.0f;
            s->useDerivedNormal = 1;
        }
        if (Surface* s = demoFileSurface(&addressing, ground, 3, 1)) {
            // The byte count is that of the destination array, so the variable must hold at least
            // as many components.
            memcpy(s->colorDiffuse, c->roomColorRings.components, sizeof(s->colorDiffuse));
            s->materialFlag = 0;
            s->useDerivedNormal = 1;
        }
        setScale3(ground, 1.0f, 0.3f, 1.0f);
        removeMotion(ground);
    }
    // An empty slot is passed over without renumbering, so the other crystals keep their orbits
    // and colours.
    for (int k = 0; k < DEMO_DODECAHEDRA; k++)
        if (Object* crystal = c->dodecahedra[k]) demoPlaceCrystal(crystal, k, t, c->roomColorCrystal.components);
    // The crystals reflect the room around (0, 1, 0), drawn into the faces without the volumetric spot.
    if (c->roomSpotLight) c->roomSpotLight->volumetric = 0;
    if (c->roomCubemap) {
        const float centre[3] = {0.0f, 1.0f, 0.0f};
        renderDynamicCubemap(p, c->roomCubemap, centre, t);
    }
    // The flag stays on the light between draws, so it must be set again before the main draw or
    // the beam would be missing there.
    if (c->roomSpotLight) c->roomSpotLight->volumetric = 1;
    // Cleared after the cubemap, so the main draw does not start on what the face renders left.
    deferredClearTargets();
    scenePlayerRender(p, t, 7);
    // The order is the one demoStripesPass expects, which makes the fifth value yDensity: 40 in
    // segment 0, 20 otherwise.
    const float stripes[6] = {t, -0.3f, 2.0f, 3.0f, currentFxIndex == 0 ? 40.0f : 20.0f, 1.0f};
    demoStripesPass(c, p, stripes);
    // Only sets uniforms, so it has to come before demoComposite, which draws with them.
    demoCompositeColours(p);
    demoComposite(p);
    // The distortion plane refracts the lit room: its depth and colour go into the plane's copies, and at
    // segment 6 the plane is drawn over the room image in the G-buffer colour, which then replaces the target.
    if (DistortionPlaneState* plane = c->distortionPlane) {
        fbCopyFramebufferAttachment(p->gbuffer, FB_DEPTH, plane->cloneFramebuffer, FB_DEPTH);
        fbCopyFramebufferAttachment(fbCurrent, FB_COLOR0, plane->cloneFramebuffer, FB_COLOR0);
    }
    if (currentFxIndex != 0 && c->sDistort) {
        deferredClearTargets();
        // The clear comes first and the room image is copied in after it; the other way round the
        // clear would wipe the image. sDistort is rendered without demoRendererBegin, so the room
        // stays the current player.
        fbCopyFramebufferAttachment(fbCurrent, FB_COLOR0, p->gbuffer, FB_COLOR0);
        scenePlayerRender(c->sDistort, (float)(10.0 * t), 7);
        fbCopyFramebufferAttachment(p->gbuffer, FB_COLOR0, fbCurrent, FB_COLOR0);
    }
    return 1;
}

// Takes the room's path without cubemap, stripes or distortion copies: pose, clear, draw,
// composite.
int renderHand(DemoContext* c, float t)
{
    static DemoAddressing addressing = {"renderHand", 0};
    ScenePlayer* p = c->sHand;
    if (!demoRendererBegin(p)) return 1;
    if (Light* spot = c->handSpotLight) {
        const float y =
            (float)(cos(((double)c->tweakLight.value + c->handSunPos.value) * M_PI) * c->handDistSpot.value);
        // The target follows the lamp at half its height, so the beam tilts as the light moves: a
        // lamp at y 10 aims at y 5.
        const float target[3] = {0.0f, 0.5f * y, 0.1f};
        placeSpot(spot, 0.0f, y, -20.0f, target, c->handRangeSpot.value, 40.0f);
    }
    if (Light* point = c->handPointLight) {
        entSetPosition(point, 0.0f, 1.5f, 0.1f * c->handDistPoint.value);
        entSetNearFar(point, 0.01f, c->handRangePoint.value);
        point->aspect = 1.0f;
    }
    if (EffectEntity* orb = c->distortHandEntity) {
        entSetPosition(orb, 0.0f, -1.7f, -3.1f);
        setScale3(orb, 0.1f, 0.1f, 0.1f);
        orb->rotation[0] = 0.0f;
        orb->rotation[1] = t;
        orb->rotation[2] = 0.0f;
        orb->passMask |= 1;
    }
    const int files = c->handFileEntities;
    // File entity 1 must be an Object, as it is cast to one to reach the pass mask. It loses bit
    // 0, the bit the orb above is given.
    if (Entity* hand = demoFileEntity(&addressing, p, files, 1)) {
        ((Object*)hand)->passMask &= ~1;
        for (int k = 0; k < 2; k++)
            if (Surface* s = demoFileSurface(&addressing, hand, 1, k)) s->useDerivedNormal = 1;
        if (Surface* s = demoFileSurface(&addressing, hand, 1, 1)) vec4Init(s->colorDiffuse, 10, 10, 10, 1);
    }
    if (Entity* pool = demoFileEntity(&addressing, p, files, 0)) {
        if (Surface* s = demoFileSurface(&addressing, pool, 0, 0)) {
            s->materialFlag = 1;
            s->useDerivedNormal = 1;
            fill4(s->colorDiffuse, 0.5f);
        }
    }
    // placeSpot leaves this flag alone, so it is set here.
    if (c->handSpotLight) c->handSpotLight->volumetric = 1;
    deferredClearTargets();
    scenePlayerRender(p, t, 7);
    demoCompositeColours(p);
    demoComposite(p);
    return 1;
}

// Which world of the portal a pass draws: the gate's colour, which door face shows, whether the gate, the tunnel
// and the near world's objects show, and the spot light's part.
struct PortalWorld {
    // Written to the diffuse colour of the gate's surface 0.
    float gateColour[4];
    // Copied as they are into hidden fields, so 1 hides. The far door is the gate's surface 2 and
    // the near door its surface 3; gateHidden goes to the entity itself.
    uint8_t farDoorHidden, nearDoorHidden, gateHidden, tunnelHidden, nearObjectsHidden;
    uint8_t spotVolumetric, spotShadows;
    float spotFov;
};
// The values are positional and must follow the field order. The five hidden flags here are the
// exact opposite of those in kNearWorld, so a new flag needs a value in both.
static const PortalWorld kFarWorld = {{1.1f, 1.1f, 1.1f, 1.0f}, 0, 1, 1, 0, 1, 0, 0, 120.0f};
static const PortalWorld kNearWorld = {{1.0f, 1.0f, 1.0f, 1.0f}, 1, 0, 0, 1, 0, 1, 1, 30.0f};

// Both worlds live in one scene, and this switches it between them. Each call writes the full set
// of flags, so it undoes the other world's without a reset. The player and its scene must exist;
// renderPortal has returned before this if there is no player.
static void portalShowWorld(DemoContext* c, DemoAddressing* a, Entity* gate, const PortalWorld& w)
{
    if (c->portalSunLight2) c->portalSunLight2->castsShadows = 0;
    if (c->portalSunLight1) c->portalSunLight1->castsShadows = 1;
    if (Light* spot = c->portalSpotLight) {
        spot->volumetric = w.spotVolumetric;
        spot->castsShadows = w.spotShadows;
        spot->fov = w.spotFov;
    }
    if (gate) {
        if (Surface* s = demoFileSurface(a, gate, 0, 0)) memcpy(s->colorDiffuse, w.gateColour, sizeof(w.gateColour));
        if (Surface* s = demoFileSurface(a, gate, 0, 2)) s->hidden = w.farDoorHidden;
        if (Surface* s = demoFileSurface(a, gate, 0, 3)) s->hidden = w.nearDoorHidden;
        gate->hidden = w.gateHidden;
    }
    if (c->portalTunnelEntity) c->portalTunnelEntity->hidden = w.tunnelHidden;
    Scene* scene = c->sPortal->scene;
    // Goes by name over the whole scene, so each entity of that name gets the flag, including
    // those past the file's count.
    for (int i = 0; i < scene->entities.count; i++) {
        Entity* e = (Entity*)scene->entities.items[i];
        if (e && e->name && strcmp(e->name, "portal_ok_v002.lwo") == 0) e->hidden = w.nearObjectsHidden;
    }
}

// Draws the scene twice in one frame: the far world is composited and stored in portalDoor, then
// the near world is drawn and the two are merged. The second pass reuses the deferred targets and
// the current framebuffer, so the far result must be stored before it starts.
int renderPortal(DemoContext* c, float t)
{
    static DemoAddressing addressing = {"renderPortal", 0};
    ScenePlayer* p = c->sPortal;
    if (!demoRendererBegin(p)) return 1;
    Scene* scene = p->scene;
    const double A = ((double)c->tweakLight.value + c->portalSunPos.value) * M_PI;
    const double D = c->portalDistDir.value;
    if (Light* sun = c->portalSunLight1) entSetPosition(sun, 100.0f, (float)(cos(A) * D), (float)(sin(A) * D));
    // A quarter turn ahead of the first sun and on the opposite side in x. With A at 0 the first
    // stands at (100, D, 0) and the second at about (-100, 0, D).
    if (Light* sun = c->portalSunLight2)
        entSetPosition(sun, -100.0f, (float)(cos(A + M_PI / 2) * D), (float)(sin(A + M_PI / 2) * D));
    if (EffectEntity* tunnel = c->portalTunnelEntity) {
        tunnel->rotation[0] = 0.0f;
        tunnel->rotation[1] = 90.0f;
        tunnel->rotation[2] = 0.0f;
        entSetPosition(tunnel, 0.0f, 5.0f, 0.0f);
    }
    for (Light* sun : {c->portalSunLight1, c->portalSunLight2})
        if (sun) aimAt(sun, 0.1f, -30.0f, -0.1f);
    if (Light* spot = c->portalSpotLight) {
        entSetPosition(spot, 500.0f, 70.0f, -200.0f);
        aimAt(spot, -100.0f, 5.0f, 30.0f);
        entSetNearFar(spot, 0.1f, 5.0f * c->portalRangeSpot.value);
        // portalShowWorld writes these three again before each draw; the position, aim and range
        // above hold for both worlds.
        spot->volumetric = 0;
        spot->castsShadows = 0;
        spot->fov = 120.0f;
    }
    if (Light* point = c->portalPointLight) {
        entSetPosition(point, -10.0f, 30.0f, 5.0f);
        removeMotion(point);
        point->hidden = 0;
        // The faces are lights of their own with their own shadow flag, and a face may be absent.
        for (Light* face : point->faces)
            if (face) face->castsShadows = 0;
        entSetNearFar(point, 0.01f, c->portalRangePoint.value);
        point->aspect = 1.0f;
    }
    if (c->portalSunLight2) c->portalSunLight2->castsShadows = 0;
    if (c->portalSunLight1) c->portalSunLight1->castsShadows = 1;
    // May be null. demoFileSurface and portalShowWorld both accept that, so the steps below need
    // no test of their own.
    Entity* gate = demoFileEntity(&addressing, p, c->portalFileEntities, 0);
    if (Surface* s = demoFileSurface(&addressing, gate, 0, 0)) {
        s->materialFlag = 0;
        s->useDerivedNormal = 1;
    }
    if (Surface* s = demoFileSurface(&addressing, gate, 0, 1)) s->useDerivedNormal = 1;
    // Runs before the loop that deletes the motions; after it, this call would find none left on
    // those entities.
    scnAnimate(scene, t);
    for (int i = 0; i < scene->entities.count; i++) {
        Entity* e = (Entity*)scene->entities.items[i];
        // The gate keeps the material set above, and entities without geometry, such as lights,
        // keep their motions.
        if (!e || e == gate || !e->geometry) continue;
        if (e->geometry->surfaceCount > 0) {
            vec4Init(e->geometry->surfaces[0]->colorDiffuse, -0.5f, -0.5f, -0.5f, 1.0f);
            e->geometry->surfaces[0]->useDerivedNormal = 1;
        }
        setScale3(e, 2.5f, 1.5f, 2.5f);
        removeMotion(e);
    }

    // The far world, lit, into the door target.
    portalShowWorld(c, &addressing, gate, kFarWorld);
    // Both variables belong to the player and outlive the frame. Without the restore the zoom
    // would pile up: 60 at zoom 0.5 would become 30, then 15 on the next frame.
    const float near = p->nearVar.value, fov = p->fovVar.value;
    p->nearVar.value = 10.0f;
    p->fovVar.value = fov * c->tweakZoom.value;
    scenePlayerRender(p, t, 7);
    p->nearVar.value = near;
    p->fovVar.value = fov;
    demoCompositeColours(p);
    demoComposite(p);
    // Keeps the lit far world before the near world overwrites the current framebuffer.
    fbCopyFramebufferAttachment(fbCurrent, FB_COLOR0, c->portalDoor, FB_COLOR0);

    // The near world as its G-buffer colour under the sky, the far world merged in where the door shows.
    portalShowWorld(c, &addressing, gate, kNearWorld);
    deferredClearTargets();
    p->fovVar.value = fov * c->tweakZoom.value;
    scenePlayerRender(p, t, 7);
    p->fovVar.value = fov;
    demoCompositeColours(p);
    for (Light* sun : {c->portalSunLight1, c->portalSunLight2})
        if (sun) removeMotion(sun);
    demoRenderSky(c->sSkycover3, p, t);
    // The merge works on the current framebuffer, so the near world and its sky must be there
    // first.
    fbCopyFramebufferAttachment(p->gbuffer, FB_COLOR0, fbCurrent, FB_COLOR0);
    renderMergeWorlds(c);
    return 1;
}

// Expects the far world in portalDoor and the near one in the current framebuffer, and changes the
// latter in place. On an early return the near world stays as it is, without the far one.
void renderMergeWorlds(DemoContext* c)
{
    ShaderProgram* program = c->mergeWorldsProgram;
    if (!shaderUsable(program) || !program->cs) {
        LOG_E("renderMergeWorlds", 355, "Invalid shader program. No compute shader bound");
        return;
    }
    Texture* door = fbSlotTexture(c->portalDoor, FB_COLOR0);
    Texture* frame = fbSlotTexture(fbCurrent, FB_COLOR0);
    Texture* material = fbSlotTexture(deferredTargets.deep, FB_COLOR0 + 1);
    if (!txtGLName(door) || !txtGLName(frame) || !txtGLName(material) || !material->images[0]) {
        LOG_E("renderMergeWorlds", 362, "the door, the frame or the normal/material target has no texture");
        return;
    }
    // The checks that can return lie above this, so each begin meets its end.
    passProbeBegin(PASS_COMPUTE);
    shaderUse(program);
    glBindImageTexture(0, txtGLName(door), 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA16F);
    glBindImageTexture(1, txtGLName(frame), 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA16F);
    // The same texture as unit 1, so the shader reads and writes the frame without a scratch
    // target.
    glBindImageTexture(2, txtGLName(frame), 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA16F);
    glBindImageTexture(3, txtGLName(material), 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA8);
    uint32_t gx = 0, gy = 0;
    // The group counts come from the size of the material target, not from the door or the frame.
    deferredComputeGroups(material->images[0]->width, material->images[0]->height, &gx, &gy);
    // One barrier on each side of the dispatch: earlier shader writes become visible to it, and
    // its own image writes to whatever reads the frame next.
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    if (gx > 0 && gy > 0) glDispatchCompute(gx, gy, 1);
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    for (GLuint unit = 0; unit < 4; unit++) glBindImageTexture(unit, 0, 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA8);
    passProbeEnd(PASS_COMPUTE);
}
