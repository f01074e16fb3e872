// scene_renderers.cpp - the renderers of the landscape, credits, tunnel and greets segments. Each sets its
// main player as the current one, poses its controller on the frame's camera path, places what it animates,
// draws the player, runs its compute passes over the deferred targets and brings the result into the current
// framebuffer: through the deferred composite, or as the G-buffer colour.
#include <math.h>

#include "core/log.h"
#include "demo/cubemap.h"
#include "demo/demo.h"
#include "demo/effects/instancing.h"
#include "demo/effects/landscape1.h"
#include "engine/geometry.h"
#include "engine/mox_framebuffer.h"
#include "engine/mox_shader.h"
#include "engine/pass_probe.h"
#include "render/compute_pass.h"
#include "render/deferred.h"
#include "render/deferred_composite.h"
#include "render/scene_player.h"
#include "scene/entity.h"
#include "scene/recorder.h"
#include "scene/scene.h"

// Set by demoRendererBegin at the start of a renderer, and null after one whose player is missing.
ScenePlayer* currentScenePlayer = nullptr;

// Looks the variable up on the first call and keeps the pointer, so the handle must outlive the
// frame; the callers hold theirs as statics. The lookup is never repeated: a name missing then
// stays skipped, with one warning.
void demoHandleSet(DemoVarHandle* handle, float value)
{
    if (!handle->looked) {
        handle->looked = 1;
        handle->var = CvarFind(handle->name);
        if (!handle->var) LOG_W("demoHandleSet", 28, "no variable <%s>: its writes are skipped", handle->name);
    }
    if (!handle->var) return;
    handle->var->value = value;
    // The value passes with the frame; what the files keep is the variable's tuned text.
    handle->var->drivenByCode = 1;
}

// An exact comparison, so a value between two numbers shows no credit: 2 shows credit 2, 2.5 none.
// Small whole numbers are exact in a float, which makes this work.
int demoCreditShown(float tween, int k) { return tween == (float)k; }

// Moves along z by p while turning at a different rate on each axis; time adds to the y turn only.
// With p 10 and time 1 the position is (0, 0, 10) and the rotation about (-27, 16, 41).
void demoGreetsPlacement(float p, float time, float position[3], float rotation[3], float scale[3])
{
    double d = p;
    position[0] = 0.0f;
    position[1] = 0.0f;
    position[2] = p;
    rotation[0] = (float)(-2.7 * d);
    rotation[1] = (float)(1.5 * d + time);
    rotation[2] = (float)(4.1 * d);
    scale[0] = scale[1] = scale[2] = 0.1f;
}

// The six values are matched to the names by position, so callers must keep the order of the list
// below. An unusable program skips the pass without a line, and the frame goes on without stripes.
void demoStripesPass(DemoContext* context, ScenePlayer* player, const float uniforms[6])
{
    ShaderProgram* program = context->stripesProgram;
    if (!shaderUsable(program)) return;
    static const char* const names[6] = {"gTime", "yMin", "yMax", "zRadius", "yDensity", "intensity"};
    for (int i = 0; i < 6; i++) shaderSetUniformFloat(program, names[i], uniforms[i]);
    Scene* scene = player->scene;
    passProbeBegin(PASS_COMPUTE);
    deferredRenderTexturesCompute(program, scene, scene->activeCamera, player->gbuffer, fbCurrent, nullptr);
    passProbeEnd(PASS_COMPUTE);
}

// Bright pixels of the player's frame spawn particles into the cloud (nothing without one).
static void emitParticles(DemoContext* context, ScenePlayer* player, GlobalParticlesState* particles, float threshold,
                          float probability)
{
    if (particles) emitScreenSpaceParticles(context->particleEmitterProgram, player, particles, threshold, probability);
}

static void setScale(Entity* entity, float s) { entity->scale[0] = entity->scale[1] = entity->scale[2] = s; }

// Must come first in a renderer, since the controller has to be posed before anything is drawn
// with its camera. The current player is set before the null test, so a missing player does not
// leave the previous segment's in place.
bool demoRendererBegin(ScenePlayer* player)
{
    currentScenePlayer = player;
    if (!player) return false;
    recApply(player->controller);
    return true;
}

// Draws nothing: it loads the player's ambient and fill colours into the composite program, which
// players share. Call it before demoComposite, or the values of the last player remain.
void demoCompositeColours(ScenePlayer* player)
{
    ShaderProgram* composite = deferredState.programs[DEFERRED_COMPOSITE];
    if (!shaderUsable(composite)) return;
    shaderSetUniformVec4(composite, "vGlobalAmbientColor", player->ambientVar.components);
    shaderSetUniformVec4(composite, "vGlobalFillColor", player->fillVar.components);
}

void demoComposite(ScenePlayer* player) { deferredRenderComposite(player->scene->activeCamera, fbCurrent, 3); }

// The way out for segments that skip the deferred composite; call it after the sky, so that the
// copy includes it.
static void copyGbufferColour(ScenePlayer* player)
{
    fbCopyFramebufferAttachment(player->gbuffer, FB_COLOR0, fbCurrent, FB_COLOR0);
}

// The sky player takes over the main player's controller, so both are seen from the same camera.
// Nothing is cleared here, since the sky joins what the main player has already drawn. The
// controller stays shared after the call.
void demoRenderSky(ScenePlayer* sky, ScenePlayer* main, float time)
{
    if (!sky) return;
    sky->controller = main->controller;
    scenePlayerRender(sky, time, 7);
}

int renderLandscape(DemoContext* c, float t)
{
    ScenePlayer* p = c->sLandscape1;
    if (!demoRendererBegin(p)) return 1;
    if (Entity* cables = c->cablesEntity) {
        entSetPosition(cables, 0.0f, 2.5f, 25.0f);
        setScale(cables, 1.5f);
    }
    if (Object* sphere = c->sphere) {
        // The same centre as the cables, so the two stay together; move one and the other must
        // follow.
        entSetPosition(sphere, 0.0f, 2.5f, 25.0f);
        float* colour = sphere->geometry->surfaces[0]->colorDiffuse;
        colour[0] = colour[1] = colour[2] = colour[3] = 1.0f;
        setScale(sphere, 2.0f);
        // The terrain is drawn cheaper into the faces, without the volumetric spot.
        if (c->landscape1) c->landscape1->cubemapPass = 1;
        // The reflection is taken from the sphere's own position, so the sphere has to be placed
        // first.
        renderDynamicCubemap(p, c->sphereCubemap, sphere->position, t);
        if (c->landscape1) c->landscape1->cubemapPass = 0;
    }
    // The cubemap comes before this clear and the main draw, so the sphere shows this frame's
    // reflection.
    deferredClearTargets();
    scenePlayerRender(p, t, 7);
    demoCompositeColours(p);
    demoRenderSky(c->sSkycover, p, t);
    copyGbufferColour(p);
    return 1;
}

int renderCredits(DemoContext* c, float t)
{
    ScenePlayer* p = c->sLandscapeCredits;
    if (!demoRendererBegin(p)) return 1;
    const float tween = c->tweakTween.value;
    // Visits each credit on every frame, hidden ones too, so the one shown last is switched off
    // when the tween moves on.
    for (int k = 0; k < DEMO_CREDITS; k++) {
        const int hidden = demoCreditShown(tween, k) ? 0 : 1;
        // The instancing entity carries the credit (its parent); without one the credit takes its place.
        Entity* carrier = c->instancingEntities[k] ? (Entity*)c->instancingEntities[k] : c->credits[k];
        if (carrier) {
            entSetPosition(carrier, -1.5f, 0.0f, 0.0f);
            carrier->rotation[0] = 0.0f;
            carrier->rotation[1] = -90.0f;
            carrier->rotation[2] = 0.0f;
        }
        // The carrier and its credit get the same flag.
        if (Entity* instancing = c->instancingEntities[k]) instancing->hidden = hidden;
        if (Object* credit = c->credits[k]) {
            credit->geometry->surfaces[0]->useDerivedNormal = 1;
            credit->hidden = hidden;
        }
        // A hidden credit's ribbons are held at 0, so they start from the beginning when it
        // appears. While it is shown, a tween of 0.3 gives a play time of 3.
        if (InstancingState* ribbons = c->instancingCredits[k])
            ribbons->playTime = hidden ? 0.0f : (float)((double)c->tweakTween2.value * 10.0);
    }
    scenePlayerRender(p, t, 7);
    const float stripes[6] = {2.0f * t, -6.0f, 6.0f, 13.0f, 10.0f, 1.0f};
    demoStripesPass(c, p, stripes);
    // Emission reads the player's frame, so it follows the draw.
    emitParticles(c, p, c->globalParticles16k, 10.0f, 0.05f);
    demoCompositeColours(p);
    demoComposite(p);
    return 1;
}

int renderTunnel(DemoContext* c, float t)
{
    ScenePlayer* p = c->sTunnel;
    if (!demoRendererBegin(p)) return 1;
    // Static handles, so each name is looked up once and not on every frame.
    static DemoVarHandle tween = {"landscape_satellitetween", nullptr, 0};
    static DemoVarHandle tweenScale = {"landscape_satellitetweenscale", nullptr, 0};
    static DemoVarHandle lightDist = {"landscape_lightdist", nullptr, 0};
    demoHandleSet(&tween, c->tweakTween.value);
    demoHandleSet(&tweenScale, c->tweakTween2.value);
    demoHandleSet(&lightDist, c->tweakLight.value);
    scenePlayerRender(p, t, 7);
    // The tween sets how many particles appear: 0 gives probability 0, and 10 gives 0.05, the
    // fixed value of the credits.
    emitParticles(c, p, c->globalParticlesTunnel, 7.0f, (float)((double)c->tweakTween3.value * 0.005));
    demoCompositeColours(p);
    demoComposite(p);
    return 1;
}

int renderGreets(DemoContext* c, float t)
{
    ScenePlayer* p = c->sGreets;
    if (!demoRendererBegin(p)) return 1;
    static DemoVarHandle sunPos = {"sGreets_sunpos", nullptr, 0};
    static DemoVarHandle tween = {"distort_satellitetween", nullptr, 0};
    demoHandleSet(&sunPos, c->tweakLight.value);
    demoHandleSet(&tween, c->tweakTween.value);
    if (Entity* distort = c->greetsDistortEntity)
        demoGreetsPlacement(c->tweakPos.value, t, distort->position, distort->rotation, distort->scale);
    // Only the scene's first light projects the texture; a scene without lights is left alone.
    if (p->scene->lights.count > 0) ((Light*)p->scene->lights.items[0])->projector = c->projectorTexture;
    scenePlayerRender(p, t, 7);
    // Time runs fifteen times faster than the segment's, and the last value keeps the stripes at
    // 0.3 intensity.
    const float stripes[6] = {(float)(15.0 * t), -6.0f, 6.0f, 13.0f, 5.0f, 0.3f};
    demoStripesPass(c, p, stripes);
    emitParticles(c, p, c->globalParticles16k, 10.0f, 0.05f);
    demoCompositeColours(p);
    demoRenderSky(c->sSkycover2, p, t);
    // As in the landscape, the G-buffer colour with the sky in it becomes the picture.
    copyGbufferColour(p);
    return 1;
}
