// fx_segments.h - the timeline: the layer-type table, 32 segments of 24 layer slots, and the "demo.segments" file.
// Set up once at start-up (fx_segments_init), read by the frame render every frame, written back at exit.
#pragma once
#include <stdint.h>
#include <string>

#include "post/fx_params.h"

#define FX_LAYER_TYPES 24  // table size; codes 0..17 are defined
#define FX_SEGMENTS 32
#define FX_SEGMENT_LAYERS 24  // slots per segment

// The layer kinds by code: a slot's type, the frame render's dispatch and the tests all use these.
// tools/timeline/make_timeline.py reads this enum and the two tables below, so keep their plain form.
enum FxLayerKind {
    FX_LAYER_NONE = 0,
    FX_LAYER_CLEAR = 1,
    FX_LAYER_BACKGROUND = 2,
    FX_LAYER_FRONT_IMAGE1 = 3,
    FX_LAYER_FRONT_IMAGE2 = 4,
    FX_LAYER_EFFECT = 5,
    FX_LAYER_EDGE_DETECT = 6,
    FX_LAYER_BLUR = 7,
    FX_LAYER_GLOW = 8,
    FX_LAYER_GLITCH = 9,
    FX_LAYER_PIXELIZE = 10,
    FX_LAYER_ABERRATION = 11,
    FX_LAYER_FRONT_IMAGE3 = 12,
    FX_LAYER_FRONT_IMAGE4 = 13,
    FX_LAYER_FXAA = 14,
    FX_LAYER_TONEMAP = 15,
    FX_LAYER_RENDER_SETUP = 16,
    FX_LAYER_DOF = 17,
    FX_LAYER_KINDS = 18,  // how many codes are defined
};

// The name of each kind in the timeline file, by code.
inline constexpr const char* kFxLayerNames[FX_LAYER_KINDS] = {
    "None",   "Clear",    "Background", "Front image1", "Front image2", "Effect", "EdgeDetect", "Blur",        "Glow",
    "Glitch", "Pixelize", "Aberration", "Front image3", "Front image4", "FXAA",   "Tonemap",    "RenderSetup", "DOF",
};

// The layer list every segment starts with, by slot.
inline constexpr FxLayerKind kFxDefaultLayers[] = {
    FX_LAYER_BACKGROUND,   FX_LAYER_EFFECT,       FX_LAYER_BLUR,    FX_LAYER_EDGE_DETECT,  FX_LAYER_ABERRATION,
    FX_LAYER_GLOW,         FX_LAYER_PIXELIZE,     FX_LAYER_GLITCH,  FX_LAYER_FRONT_IMAGE1, FX_LAYER_FRONT_IMAGE2,
    FX_LAYER_FRONT_IMAGE3, FX_LAYER_FRONT_IMAGE4, FX_LAYER_TONEMAP, FX_LAYER_RENDER_SETUP, FX_LAYER_DOF,
};

struct FxLayerType {
    char name[64];             // matched exactly by the timeline reader; "" for the unused entries 18..23
    FxLayerParams* prototype;  // every slot of this type holds a clone of it; null for the unused entries
};

struct FxSegment {
    std::string name;
    FxLayerType* types[FX_SEGMENT_LAYERS];     // null = empty slot
    int enabled[FX_SEGMENT_LAYERS];            // 1 on, 0 off; the frame render reads the low byte
    FxLayerParams* params[FX_SEGMENT_LAYERS];  // owned by the slot; null only in an empty slot
    int layerCount;                            // reader state only: next free slot / highest slot seen + 1
    char status[FX_SEGMENT_LAYERS][128];       // the frame render's per-slot status text
};

struct FxLayerView {
    uint8_t type;           // type code, 0 for an empty slot
    uint8_t enabled;        // low byte of the enabled flag, 0 for an empty slot
    FxLayerParams* params;  // null for an empty slot
};

extern FxLayerType fx_layer_types[FX_LAYER_TYPES];
extern int fx_layer_type_max;  // highest defined code (17): the frame render walks slots 0..max
extern FxSegment fx_segments[FX_SEGMENTS];
extern int fx_segments_dirty;  // 1 when the segments changed since the last save

// Start-up: layer types, default layers, reads the file and registers fx_segments_save_at_exit with atexit.
void fx_segments_init(const std::string& name);
// Fills the layer-type table and gives every segment the default layer list (any earlier slot blocks are freed).
void fx_segments_setup();
// Gives a slot a type: a new zero-valued block when the type changes, else only re-enables the slot.
void fx_layer_set_type(uint32_t segment, uint32_t slot, uint32_t code);
// The 24-slot view of a segment, in one static array that the next call overwrites (all empty when out of range).
FxLayerView* fx_segment_get_layers(uint32_t segment);
// The exit handler: saves with the name that fx_segments_init remembered.
void fx_segments_save_at_exit();

// Reads the timeline file through the data layer (block form, or the older one-line-per-layer form).
void fx_segments_load(const char* name);
// Reads the older form: "segment:enabled:TypeName[:params]" per line, slots filled from 0 upward.
void fx_segments_load_legacy(const char* name);
// Writes the block form to base path + name when dirty; the previous file stays whole when the write fails.
void fx_segments_save(const char* name);
