// effect_layer.cpp - the timeline's Effect layer: the frame's camera path from "fx_cam_idx" and "fx_cam_time"
// (a path file is read only when the chosen name changes), then the scene renderer of the segment "fx_idx".
#include <limits.h>
#include <math.h>

#include "core/log.h"
#include "demo/demo.h"
#include "post/frame_render.h"
#include "scene/recorder.h"

const char* const cameraPathNames[DEMO_CAMERA_PATHS] = {
    "room1",      "room2",      "room3",      "room4",      "room5",      "portal1",  "portal2",
    "portal3",    "portal4",    "portal5",    "landscape1", "landscape2", "landscape3", "landscape4",
    "landscape5", "credits1",   "credits2",   "credits3",   "credits4",   "credits5", "tunnel1",
    "tunnel2",    "tunnel3",    "tunnel4",    "tunnel5",    "distort1",   "distort2", "distort3",
    "distort4",   "distort5",   "hand1",      "hand2",      "hand3",      "hand4",    "hand5",
};

int32_t currentFxIndex = 0;

int demoCameraPathIndex(float value)
{
    // Rounded and clamped in double before the conversion: a track may carry NaN or any size.
    double i = floor((double)value + 0.5);
    if (!(i >= 0.0)) return 0;
    if (i > DEMO_CAMERA_PATHS - 1) return DEMO_CAMERA_PATHS - 1;
    return (int)i;
}

int demoSegmentIndex(float value)
{
    double i = floor((double)value);
    if (i != i) return -1;
    if (i < (double)INT_MIN) return INT_MIN;
    if (i > (double)INT_MAX) return INT_MAX;
    return (int)i;
}

DemoRenderer demoRendererForSegment(int segment)
{
    // Room (0 and 6), portal (1) and hand (7) join with their renderers.
    switch (segment) {
    case 2: return renderLandscape;
    case 3: return renderCredits;
    case 4: return renderTunnel;
    case 5: return renderGreets;
    default: return nullptr;
    }
}

void renderEffectLayer(float time)
{
    static Cvar* fxIdx = nullptr;
    static bool looked = false;
    if (!looked) {
        looked = true;
        fxIdx = CvarFind("fx_idx");
        if (!fxIdx) LOG_E("renderEffectLayer", 52, "no variable <fx_idx>: the Effect layer draws nothing");
    }
    DemoContext* c = demoContext;
    if (!fxIdx || !c) return;
    currentFxIndex = demoSegmentIndex(fxIdx->value);

    RecorderMotion* motion = recCurrentMotion;
    if (motion) {
        const char* name = cameraPathNames[demoCameraPathIndex(c->fxCamIdx.value)];
        if (motion->name != name) recLoadMotion(motion, name);
        motion->playPosition = c->fxCamTime.value;
        recApply(nullptr);
    }
    if (DemoRenderer render = demoRendererForSegment(currentFxIndex)) render(c, time);
}

void demoInstallEffectLayer(void) { postEffectLayerHook = renderEffectLayer; }
