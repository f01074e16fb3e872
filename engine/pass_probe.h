// pass_probe.h - marks where each family of the frame's passes begins and ends, for a tool that times them
// (it finishes GL at the marks it cares about). Without a hook a mark does nothing; marks never change a frame.
#pragma once

enum PassFamily {
    PASS_SHADOW,     // the scene players' shadow maps
    PASS_GBUFFER,    // the scene players' G-buffer passes
    PASS_LIGHTS,     // the deferred lights into the light buffer
    PASS_AO_SSR,     // linear depth, occlusion and reflections ahead of the deferred composite
    PASS_COMPUTE,    // the compute effects: stripes, particle emission and simulation, tubes, sky, merges
    PASS_POST,       // the post layers, the image layers and FXAA
    PASS_COMPOSITE,  // the deferred composite's own draw
    PASS_CLEAR,      // the clears of the deferred targets (the Clear layer's and the scene renderers')
    PASS_FAMILIES
};

// Short names of the families, in their order ("shadow", "gbuffer", "lights", "ao_ssr", "compute", "post",
// "composite", "clear").
extern const char* const passFamilyNames[PASS_FAMILIES];

// Called at every mark: begin 1 where a pass of the family starts, 0 where it ends. Marks nest: a compute
// effect drawn inside a G-buffer pass marks inside the G-buffer pass's marks.
typedef void (*PassProbeHook)(PassFamily family, int begin, void* user);

// Sets the hook and its user pointer (null: marks do nothing).
void passProbeSetHook(PassProbeHook hook, void* user);
// The marks around a pass of a family.
void passProbeBegin(PassFamily family);
void passProbeEnd(PassFamily family);
