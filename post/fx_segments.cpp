// fx_segments.cpp - layer types, the 32 timeline segments and the "demo.segments" reader and writer.
// Reads go through the data layer (archive first); the save goes to base path + name on disk, replaced atomically.
#include "post/fx_segments.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/data.h"
#include "core/log.h"

FxLayerType fx_layer_types[FX_LAYER_TYPES];
int fx_layer_type_max = 0;
FxSegment fx_segments[FX_SEGMENTS];
int fx_segments_dirty = 0;

namespace {

// Prototypes are never destroyed; every layer kind without parameters shares the one dummy block.
FxLayerDummyParams s_protoDummy;
FxLayerGlowParams s_protoGlow;
FxLayerRenderSetupParams s_protoRenderSetup;
FxLayerTonemapParams s_protoTonemap;
FxLayerAberrationParams s_protoAberration;
FxLayerDOFParams s_protoDOF;

FxLayerView s_view[FX_SEGMENT_LAYERS];
std::string s_fileName;
bool s_atExitRegistered = false;
// What a read of the file left out, told by the file's name at its end: lines ignored, and whether the file
// ended inside a block.
int s_linesDropped = 0;
bool s_cutShort = false;

// The kinds with parameters and their prototypes; every other kind shares the dummy block.
const struct {
    FxLayerKind kind;
    FxLayerParams* prototype;
} kPrototypes[] = {
    {FX_LAYER_GLOW, &s_protoGlow},       {FX_LAYER_RENDER_SETUP, &s_protoRenderSetup},
    {FX_LAYER_TONEMAP, &s_protoTonemap}, {FX_LAYER_ABERRATION, &s_protoAberration},
    {FX_LAYER_DOF, &s_protoDOF},
};

// Lines are read in pieces of at most 510 characters, as the file format has always been read.
const int kLineMax = 511;
const int kMaxFields = 16;

struct FxLine {
    char text[kLineMax];
    const char* fields[kMaxFields];
    int count;
};

// After a read: one line naming the file when some of it was not taken.
void reportDropped(const char* name)
{
    if (s_linesDropped)
        LOG_W("fx_segments_load", 270, "Segments file %s: %d lines were not understood, ignored", name, s_linesDropped);
    if (s_cutShort)
        LOG_W("fx_segments_load", 272, "Segments file %s ends inside a block: what it would hold stays as it was",
              name);
    s_linesDropped = 0;
    s_cutShort = false;
}

// Reads one line, cuts it at the first LF and the first CR, and splits it at ':' (the 16th field keeps the rest).
bool readLine(DataFile* file, FxLine* line)
{
    if (!dataFileGets(file, line->text, kLineMax)) return false;
    line->text[strcspn(line->text, "\n")] = 0;
    line->text[strcspn(line->text, "\r")] = 0;
    line->count = 1;
    line->fields[0] = line->text;
    for (char* p = line->text; *p && line->count < kMaxFields; p++) {
        if (*p == ':') {
            *p = 0;
            line->fields[line->count++] = p + 1;
        }
    }
    return true;
}

bool isKey(const FxLine& line, const char* key) { return strcmp(line.fields[0], key) == 0; }

FxLayerType* findType(const char* name)
{
    for (int code = 0; code <= fx_layer_type_max; code++)
        if (strcmp(fx_layer_types[code].name, name) == 0) return &fx_layer_types[code];
    return nullptr;
}

// Gives a slot a type with a fresh copy of the type's prototype; the old block is released.
void replaceSlotType(FxSegment* seg, int slot, FxLayerType* type)
{
    delete seg->params[slot];
    seg->types[slot] = type;
    seg->params[slot] = type->prototype->clone();
}

// Parameter text from the file: garbage pieces still read as 0 (as atof makes them), but say so.
void applyParams(FxLayerParams* params, const char* text, const char* func, int line)
{
    if (fx_params_count_bad(text) > 0) {
        s_linesDropped++;
        LOG_W(func, line, "Layer params are not all numbers, non-numbers read as 0:%s", text);
    }
    params->fromString(text);
}

// Reads one LAYER block up to LAYER_END; with a null segment the block is only skipped.
// Returns false when the file ended before LAYER_END.
bool load_layer(DataFile* file, FxSegment* seg, uint32_t segment, uint32_t slot)
{
    FxLine line;
    while (readLine(file, &line)) {
        if (isKey(line, "LAYER_END")) return true;
        if (!seg) continue;
        if (line.count < 2) {
            if (line.text[0]) s_linesDropped++;
            continue;
        }
        if (isKey(line, "NAME")) {
            FxLayerType* type = findType(line.fields[1]);
            if (type) {
                replaceSlotType(seg, (int)slot, type);
            } else {
                s_linesDropped++;
                LOG_E("load_layer", 359, "Failed to setup layer name. Ignoring:%s\\n", line.fields[1]);
            }
        } else if (isKey(line, "ENABLED")) {
            seg->enabled[slot] = atoi(line.fields[1]);
        } else if (isKey(line, "PARAMS")) {
            if (line.fields[1][0] && seg->params[slot])
                applyParams(seg->params[slot], line.fields[1], "load_layer", 371);
        } else {
            s_linesDropped++;
        }
    }
    if (seg) {
        s_cutShort = true;
        LOG_W("load_layer", 377, "Layer %u of segment %u ends without LAYER_END", slot, segment);
    }
    return false;
}

// Reads one SEGMENT block up to SEGMENT_END; an index outside 0..31 skips the block.
void load_segment(DataFile* file, int segment)
{
    FxSegment* seg = nullptr;
    if (segment >= 0 && segment < FX_SEGMENTS)
        seg = &fx_segments[segment];
    else {
        s_linesDropped++;
        LOG_W("load_segment", 322, "Segment index %d out of range 0..%d. Ignoring its block", segment, FX_SEGMENTS - 1);
    }
    FxLine line;
    while (readLine(file, &line)) {
        if (isKey(line, "SEGMENT_END")) return;
        if (!seg) continue;
        if (line.count < 2) {
            if (line.text[0]) s_linesDropped++;
            continue;
        }
        if (isKey(line, "NAME")) {
            seg->name = line.fields[1];
        } else if (isKey(line, "LAYER")) {
            // The index is read as a float and truncated toward zero ("3.9" is slot 3); range-test it first,
            // since a huge or NaN value cannot be converted to an int.
            double k = atof(line.fields[1]);
            if (!(k > -1.0 && k < (double)FX_SEGMENT_LAYERS)) {
                s_linesDropped++;
                LOG_W("load_segment", 336, "Layer index out of range 0..%d in segment %d. Ignoring:%s",
                      FX_SEGMENT_LAYERS - 1, segment, line.fields[1]);
                if (!load_layer(file, nullptr, (uint32_t)segment, 0)) break;
                continue;
            }
            uint32_t slot = (uint32_t)(int)k;
            if ((uint32_t)seg->layerCount < slot + 1) seg->layerCount = (int)(slot + 1);
            if (!load_layer(file, seg, (uint32_t)segment, slot)) break;
        } else {
            s_linesDropped++;
        }
    }
    if (seg) {
        s_cutShort = true;
        LOG_W("load_segment", 349, "Segment %d ends without SEGMENT_END", segment);
    }
}

}  // namespace

void fx_segments_setup()
{
    memset(fx_layer_types, 0, sizeof fx_layer_types);
    for (int code = 0; code < FX_LAYER_KINDS; code++) {
        snprintf(fx_layer_types[code].name, sizeof fx_layer_types[code].name, "%s", kFxLayerNames[code]);
        fx_layer_types[code].prototype = &s_protoDummy;
    }
    for (const auto& row : kPrototypes) fx_layer_types[row.kind].prototype = row.prototype;
    fx_layer_type_max = FX_LAYER_KINDS - 1;

    for (FxSegment& seg : fx_segments) {
        for (int slot = 0; slot < FX_SEGMENT_LAYERS; slot++) {
            delete seg.params[slot];
            seg.params[slot] = nullptr;
            seg.types[slot] = nullptr;
            seg.enabled[slot] = 0;
            seg.status[slot][0] = 0;
        }
        seg.name.clear();
        seg.layerCount = 0;
    }
    for (uint32_t s = 0; s < FX_SEGMENTS; s++)
        for (uint32_t slot = 0; slot < sizeof kFxDefaultLayers / sizeof kFxDefaultLayers[0]; slot++)
            fx_layer_set_type(s, slot, kFxDefaultLayers[slot]);
}

void fx_segments_init(const std::string& name)
{
    fx_segments_setup();
    fx_segments_load(name.c_str());
    s_fileName = name;
    if (!s_atExitRegistered) {
        atexit(fx_segments_save_at_exit);
        s_atExitRegistered = true;
    }
}

void fx_layer_set_type(uint32_t segment, uint32_t slot, uint32_t code)
{
    if (segment >= FX_SEGMENTS || slot >= FX_SEGMENT_LAYERS || code > (uint32_t)fx_layer_type_max) {
        LOG_E("fx_layer_set_type", 151, "Layer out of range: segment %u, slot %u, type %u", segment, slot, code);
        return;
    }
    FxSegment& seg = fx_segments[segment];
    FxLayerType* type = &fx_layer_types[code];
    if (seg.types[slot] != type) {
        delete seg.params[slot];
        seg.params[slot] = type->prototype->clone();
    } else if (seg.enabled[slot] == 1) {
        return;
    }
    seg.types[slot] = type;
    seg.enabled[slot] = 1;
    fx_segments_dirty = 1;
}

FxLayerView* fx_segment_get_layers(uint32_t segment)
{
    const FxSegment* seg = segment < FX_SEGMENTS ? &fx_segments[segment] : nullptr;
    for (int slot = 0; slot < FX_SEGMENT_LAYERS; slot++) {
        if (seg && seg->types[slot]) {
            s_view[slot].type = (uint8_t)(seg->types[slot] - fx_layer_types);
            s_view[slot].enabled = (uint8_t)seg->enabled[slot];
            s_view[slot].params = seg->params[slot];
        } else {
            s_view[slot] = FxLayerView{0, 0, nullptr};
        }
    }
    return s_view;
}

void fx_segments_save_at_exit() { fx_segments_save(s_fileName.c_str()); }

void fx_segments_load(const char* name)
{
    for (int s = 0; s < FX_SEGMENTS; s++) {
        char text[32];
        snprintf(text, sizeof text, "Segment %d", s);
        fx_segments[s].name = text;
        fx_segments[s].layerCount = 0;
    }
    DataFile* file = dataTuningFileOpen(name, 0);
    if (!file) return;
    FxLine line;
    if (!readLine(file, &line)) {
        LOG_W("fx_segments_load", 262, "Segments file %s is empty, keeping the default layers", name);
        dataFileClose(file);
        return;
    }
    if (!strstr(line.fields[0], "VERSION")) {
        dataFileClose(file);
        fx_segments_load_legacy(name);
        return;
    }
    s_linesDropped = 0;
    s_cutShort = false;
    bool first = true;
    do {
        if (line.count == 2 && isKey(line, "SEGMENT"))
            load_segment(file, atoi(line.fields[1]));
        else if (!first && line.text[0])
            s_linesDropped++;
        first = false;
    } while (readLine(file, &line));
    dataFileClose(file);
    reportDropped(name);
}

void fx_segments_load_legacy(const char* name)
{
    DataFile* file = dataTuningFileOpen(name, 0);
    for (FxSegment& seg : fx_segments) seg.layerCount = 0;
    if (!file) return;
    s_linesDropped = 0;
    s_cutShort = false;
    FxLine line;
    while (readLine(file, &line)) {
        if (line.count < 3) {
            if (line.text[0]) s_linesDropped++;
            continue;
        }
        int segment = atoi(line.fields[0]);
        int enabled = atoi(line.fields[1]);
        FxLayerType* type = findType(line.fields[2]);
        if (!type) {
            s_linesDropped++;
            LOG_E("fx_segments_load_legacy", 306, "Failed to setup layer name. Ignoring:%s\\n", line.fields[2]);
            continue;
        }
        if (segment < 0 || segment >= FX_SEGMENTS) {
            s_linesDropped++;
            LOG_W("fx_segments_load_legacy", 296, "Segment index %d out of range 0..%d. Ignoring:%s", segment,
                  FX_SEGMENTS - 1, line.fields[2]);
            continue;
        }
        FxSegment& seg = fx_segments[segment];
        if (seg.layerCount < 0 || seg.layerCount >= FX_SEGMENT_LAYERS) {
            s_linesDropped++;
            LOG_W("fx_segments_load_legacy", 299, "Segment %d has no free layer slot (%d). Ignoring:%s", segment,
                  FX_SEGMENT_LAYERS, line.fields[2]);
            continue;
        }
        int slot = seg.layerCount;
        replaceSlotType(&seg, slot, type);
        seg.enabled[slot] = enabled;
        if (line.count > 3 && line.fields[3][0])
            applyParams(seg.params[slot], line.fields[3], "fx_segments_load_legacy", 318);
        seg.layerCount++;
    }
    dataFileClose(file);
    reportDropped(name);
}

void fx_segments_save(const char* name)
{
    if (!fx_segments_dirty) return;
    fx_segments_dirty = 0;

    // Written beside the old file and renamed over it, so a failed or interrupted save leaves the old one whole.
    DataSave save;
    int status = dataSaveBegin(&save, name);
    if (status == DATA_SAVE_KEPT) return;  // logged by the data layer
    if (status == DATA_SAVE_PATH_TOO_LONG) {
        LOG_E("fx_segments_save", 204, "Segments path too long, not saved:%s", name);
        return;
    }
    if (status != DATA_SAVE_OK) {
        LOG_E("fx_segments_save", 209, "Failed to open %s for writing, segments not saved", save.temp);
        return;
    }
    FILE* f = save.file;
    bool ok = fputs("VERSION:2\n", f) >= 0;
    for (int s = 0; s < FX_SEGMENTS && ok; s++) {
        const FxSegment& seg = fx_segments[s];
        ok = fprintf(f, "SEGMENT:%d\nNAME:%s\n", s, seg.name.c_str()) >= 0;
        for (int slot = 0; slot < FX_SEGMENT_LAYERS && ok; slot++) {
            if (!seg.types[slot]) continue;
            ok = fprintf(f, "LAYER:%d\nENABLED:%d\nNAME:%s\n", slot, seg.enabled[slot], seg.types[slot]->name) >= 0;
            std::string params = seg.params[slot] ? seg.params[slot]->toString() : std::string();
            if (ok && !params.empty()) ok = fprintf(f, "PARAMS:%s\n", params.c_str()) >= 0;
            if (ok) ok = fputs("LAYER_END\n", f) >= 0;
        }
        if (ok) ok = fputs("SEGMENT_END\n", f) >= 0;
    }
    status = dataSaveEnd(&save, ok);
    if (status == DATA_SAVE_WRITE_FAILED) {
        LOG_E("fx_segments_save", 215, "Failed to write %s, previous segments file kept", save.temp);
        return;
    }
    if (status == DATA_SAVE_REPLACE_FAILED) {
        LOG_E("fx_segments_save", 217, "Failed to replace %s, previous segments file kept", save.path);
        return;
    }
    LOG_I("fx_segments_save", 218, "Saved segments definition to %s", name);
}
