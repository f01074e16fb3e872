// demo.h - the demo's one state record and what the set-up, the Effect layer and the scene renderers share.
// Only the set-up and the renderers include it; effect modules see their own state blocks, never this record.
// The record holds the demo's scenes with their players, lights and objects, its compute programs and the
// variables that follow sync tracks. Effect instances join it as their modules arrive, each at its place in
// the set-up's order (see demo_setup.cpp).
#pragma once
#include <stdint.h>

#include "demo/overlays.h"
#include "tweak/cvar.h"

class Camera;
class EffectEntity;
class Entity;
class Light;
class Object;
struct Framebuffer;
struct GlobalParticlesState;
struct InstancingState;
struct Landscape1State;
struct LandscapeState;
struct Material;
struct PtrArray;
struct Scene;
struct ScenePlayer;
struct ShaderProgram;
struct SkycoverState;
struct Texture;
struct CablesState;
struct DistortState;
struct DistortionPlaneState;

enum { DEMO_CREDITS = 4, DEMO_DODECAHEDRA = 50, DEMO_CAMERA_PATHS = 35 };

struct DemoContext {
    int32_t width, height;  // the render size given to demo_setup
    CablesState* cables1;
    DistortionPlaneState* distortionPlane;
    DistortState* distort;
    ScenePlayer* sTunnel;
    ScenePlayer* sDistort;
    ScenePlayer* sSkycover2;
    Landscape1State* landscape1;
    LandscapeState* landscape;
    SkycoverState* skycover2;
    SkycoverState* skycover3;
    ScenePlayer* sSkycover3;
    LandscapeState* landscapeCredits;
    ScenePlayer* sLandscapeCredits;
    GlobalParticlesState* globalParticles1m;
    GlobalParticlesState* globalParticles16k;
    GlobalParticlesState* globalParticlesTunnel;
    GlobalParticlesState* globalParticlesFree;
    InstancingState* instancingCredits[DEMO_CREDITS];
    EffectEntity* instancingEntities[DEMO_CREDITS];
    Object* credits[DEMO_CREDITS];
    EffectEntity* greetsDistortEntity;  // null until the distort effect makes it
    ScenePlayer* sGreets;
    ScenePlayer* sLandscape1;
    SkycoverState* skycover1;
    ScenePlayer* sSkycover;
    EffectEntity* cablesEntity;  // null until the cables effect makes it
    Object* sphere;
    Texture* sphereCubemap;

    ScenePlayer* sRoom;
    Light* roomPointLight;
    Light* roomSpotLight;
    Cvar roomColorGround, roomColorRings, roomColorCrystal, roomDistSpot, roomDistPoint, roomRangePoint, roomRangeSpot,
        roomSunPos;
    Object* dodecahedron;       // the loaded crystal the 50 are cloned from (never drawn)
    Material* crystalMaterial;  // the crystals' "cubemap" copy (reflecting roomCubemap)
    Material* crystalShadowMaterial;
    Object* dodecahedra[DEMO_DODECAHEDRA];
    Texture* roomCubemap;
    int32_t roomFileEntities, handFileEntities, portalFileEntities;  // entities of the scene files, before the
                                                                     // set-up's own (0 without the scene)

    ScenePlayer* sPortal;
    Light* portalPointLight;
    Light* portalSpotLight;
    Light* portalSunLight1;
    Light* portalSunLight2;
    Cvar portalColorGround, portalColorRings, portalColorCrystal, portalDistSpot, portalDistPoint, portalDistDir,
        portalRangePoint, portalRangeSpot, portalRangeDir, portalSunPos;
    Framebuffer* portalDoor;
    Material* portalMaterial;
    Material* portalShadowMaterial;
    EffectEntity* portalTunnelEntity;  // the far world's tunnel (landscape effect under "portaltunnel_")
    ShaderProgram* mergeWorldsProgram;

    ScenePlayer* sHand;
    DistortState* distortHand;
    EffectEntity* distortHandEntity;
    Light* handPointLight;
    Light* handSpotLight;
    Cvar handDistSpot, handDistPoint, handRangePoint, handRangeSpot, handSunPos;

    ShaderProgram* stripesProgram;
    ShaderProgram* particleEmitterProgram;
    Texture* projectorTexture;

    Cvar fxCamIdx, fxCamTime, tweakLight, tweakZoom, tweakPos, tweakBri, tweakBri2, tweakBri3, tweakTween, tweakTween2,
        tweakTween3;
    OverlayTable overlays;
    Cvar overlayIdx1, overlayDepth1, overlayScale1, overlayIdx2, overlayDepth2, overlayScale2, overlayDist1,
        overlayTrans1, overlayDist2, overlayTrans2;
    ShaderProgram* renderImageProgram;
    ShaderProgram* renderImageOverlayProgram;
};

// The context the program keeps for the run (set by the demo start-up); the Effect layer draws nothing while
// it is null.
extern DemoContext* demoContext;

// Builds everything the demo draws, once, in its fixed order (the order of the registry, of the sync tracks
// and of the GL objects); installs the Effect layer. Never null.
DemoContext* demo_setup(int width, int height);
// Fills four floats; returns the vector.
float* vec4Init(float* vector, float x, float y, float z, float w);
// A scene with a 90-degree camera at the render aspect as its active camera; with an object, the object as its
// entity and the camera at (0, 0, bboxMin.z - 0.4 (bboxMax.z - bboxMin.z)).
Scene* scnCreateWithCamera(Object* object);

// The portal scene's lights: every entry of lights into list in order; the first directional light becomes
// sun1, later ones sun2 (the last wins), the last point light point.
void demoAssignPortalLights(const PtrArray* lights, PtrArray* list, Light** sun1, Light** sun2, Light** point);

// Effect layer.
extern const char* const cameraPathNames[DEMO_CAMERA_PATHS];
// The segment number of the current frame (floor of "fx_idx").
extern int32_t currentFxIndex;
// The path index of an "fx_cam_idx" value: floor(value + 0.5) within 0..34 (NaN gives 0).
int demoCameraPathIndex(float value);
// The segment number of an "fx_idx" value: its floor, within the int range (NaN gives -1, drawing nothing).
int demoSegmentIndex(float value);
// The Effect layer of the timeline: camera path, then the scene renderer of the segment.
void renderEffectLayer(float time);
// Makes renderEffectLayer what the timeline's Effect layer draws.
void demoInstallEffectLayer(void);

// Scene renderers: each draws its scene into the current framebuffer and returns 1.
typedef int (*DemoRenderer)(DemoContext* context, float time);
// The renderer of a segment number; null where the segment draws nothing.
DemoRenderer demoRendererForSegment(int segment);
// The player the image layers draw with: the main player of the renderer that ran last; null before.
extern ScenePlayer* currentScenePlayer;
int renderLandscape(DemoContext* context, float time);
int renderCredits(DemoContext* context, float time);
int renderTunnel(DemoContext* context, float time);
int renderGreets(DemoContext* context, float time);
int renderRoom(DemoContext* context, float time);
int renderHand(DemoContext* context, float time);
int renderPortal(DemoContext* context, float time);
// The portal's merge: where the near world's normal/material target holds the door class (0x1C), the door
// target's pixel (the lit far world) replaces the current framebuffer's; the rest is kept. Logs and does
// nothing without a usable compute program or without one of the three textures.
void renderMergeWorlds(DemoContext* context);

// What the renderers share. The current player, posed on the frame's camera path; false without a player.
bool demoRendererBegin(ScenePlayer* player);
// The player's ambient and fill colours on the composite program, kept there until the next renderer.
void demoCompositeColours(ScenePlayer* player);
// The deferred composite of the player's scene camera into the current framebuffer (flags 3).
void demoComposite(ScenePlayer* player);
// A sky player drawn from the main player's view: it takes the main player's controller (nothing without sky).
void demoRenderSky(ScenePlayer* sky, ScenePlayer* main, float time);
// The colour of room entity 2's surface k: bri2 times (bri - k) clamped to 0..1.
float demoRoomBrightness(float bri, float bri2, int k);
// Crystal k of the room at time t: its orbit, spin, size, shadow bit (k mod 10 in 7..9), cube-map bit cleared,
// and its first surface's colour (10 or 0.5 times (1 + colour), bright when k mod 5 is 2).
void demoPlaceCrystal(Object* crystal, int k, float time, const float colour[4]);

// A variable handle of the renderers: found by name on first use and kept; a missing variable is logged once
// and its writes are skipped.
struct DemoVarHandle {
    const char* name;
    Cvar* var;
    uint8_t looked;
};
// Writes value into the variable's value (no text, no callback) and marks it driven, so the vars files keep its
// tuned text rather than a frame's value; nothing for a missing variable.
void demoHandleSet(DemoVarHandle* handle, float value);
// 1 when credit k is shown for a "tweak_tween" value (exact equality; NaN shows none).
int demoCreditShown(float tween, int k);
// The greets distort entity's position, rotation and scale for "tweak_pos" p at time t.
void demoGreetsPlacement(float p, float time, float position[3], float rotation[3], float scale[3]);
// The six uniforms of the stripes pass, set on the program, then the pass over the player's G-buffer into the
// current framebuffer.
void demoStripesPass(DemoContext* context, ScenePlayer* player, const float uniforms[6]);
