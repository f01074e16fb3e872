// overlays.cpp - the overlay table, its loader and the two image layers (see overlays.h).
#include "demo/overlays.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/data.h"
#include "core/dir.h"
#include "core/log.h"
#include "core/ptrarray.h"
#include "core/timer.h"
#include "engine/image.h"
#include "engine/mox_framebuffer.h"
#include "engine/mox_shader.h"
#include "engine/mox_texture.h"
#include "post/frame_render.h"
#include "render/compute_pass.h"
#include "render/deferred.h"
#include "scene/scene.h"
#include "tweak/cvar.h"

// Loads numbered images into a slot table and composites chosen slots over the current
// framebuffer. Set-up builds the two programs, fills the table, records everything in overlayDemo
// and only then installs the hook. From there each hook call picks a layer, asks for the current
// scene, reads the layer's variables and runs its compute program if the slot can be drawn.
// overlayDemo only borrows the table, programs and variables, so they must outlive the installed
// hook.
OverlayDemo overlayDemo;

// A plain range test also holds for negative char values in non-ASCII names, for which the
// library's isdigit is undefined.
static bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The result is between -1 and 99. "img7.png" gives 7 and "a1b23.png" gives 23, because the first
// pair of digits ends the scan; "123.png" gives 12. With single digits only, the last one wins, so
// "a3b5.png" gives 5. Any digit counts, including one in the extension.
int overlayIndexFromName(const char* name)
{
    if (!name) return -1;
    int index = -1;
    for (const char* p = name; *p; p++) {
        if (!isDigit(*p)) continue;
        if (isDigit(p[1])) return (p[0] - '0') * 10 + (p[1] - '0');
        index = *p - '0';
    }
    return index;
}

// The result points into entryName and lives only as long as it does. "zq2018/gfx/a.png" gives
// "a.png", while "zq2018/gfx/sub/a.png" gives null because of the second separator. The comparison
// is case-sensitive.
const char* overlayArchiveEntryName(const char* entryName)
{
    const size_t n = sizeof(OVERLAY_FOLDER) - 1;
    // The folder's own name (or a name that merely starts like it) has no separator at n: nothing behind it
    // may be read.
    if (!entryName || strncmp(entryName, OVERLAY_FOLDER, n) != 0) return nullptr;
    if (entryName[n] != '/' && entryName[n] != '\\') return nullptr;
    const char* rest = entryName + n + 1;
    if (strchr(rest, '/') || strchr(rest, '\\')) return nullptr;
    return rest;
}

// Only entries that were really appended are counted; a result of 0 is what sends overlayListing
// to the folder on disk.
int overlayListArchives(DirListing* listing)
{
    int added = 0;
    PtrArray* archives = dataArchives();
    for (int a = 0; archives && a < archives->count; a++) {
        DataArchive* archive = (DataArchive*)archives->items[a];
        for (DataArchiveEntry* e = archive ? archive->first : nullptr; e; e = e->next) {
            const char* name = overlayArchiveEntryName(e->name);
            if (name && dirEntryAppend(listing, name, false)) added++;
        }
    }
    return added;
}

// Alpha itself stays as it is. A channel of 200 at alpha 128 becomes 25600 / 255 = 100, alpha 255
// changes nothing and alpha 0 gives black. A second run would darken the pixels again, so it must
// happen once per image.
void overlayPremultiply(Image* image)
{
    if (!image || !image->pixels || image->type != IMG_RGBA8) return;
    uint8_t* p = (uint8_t*)image->pixels;
    // The cast widens the first factor, so on 64-bit builds the product of large dimensions does
    // not overflow.
    size_t n = (size_t)image->width * image->height;
    for (size_t i = 0; i < n; i++, p += 4) {
        uint32_t a = p[3];
        p[0] = (uint8_t)(p[0] * a / 255);
        p[1] = (uint8_t)(p[1] * a / 255);
        p[2] = (uint8_t)(p[2] * a / 255);
    }
}

// Index 5 in an empty table allocates 16 slots and sets count to 6. The new array is zeroed, so
// skipped slots read as null, which the drawing code takes as empty. When the allocation fails,
// the old array and its textures remain untouched.
int overlayTableSet(OverlayTable* table, uint32_t index, Texture* texture)
{
    if (table->capacity < index + 1) {
        uint32_t capacity = index + 11;
        Texture** items = (Texture**)calloc(capacity, sizeof(Texture*));
        if (!items) {
            LOG_E("load_overlays", 143, "Not enough memory for %u overlay slots", capacity);
            return 0;
        }
        if (table->items) memcpy(items, table->items, table->capacity * sizeof(Texture*));
        free(table->items);
        table->items = items;
        table->capacity = capacity;
    }
    table->items[index] = texture;
    if (table->count < index + 1) table->count = index + 1;
    return 1;
}

// Slots that were never filled are passed to txtFree as null. All three fields are reset, so the
// table can be filled again or cleared twice.
void overlayTableClear(OverlayTable* table)
{
    for (uint32_t i = 0; i < table->count && table->items; i++) txtFree(table->items[i]);
    free(table->items);
    table->items = nullptr;
    table->capacity = 0;
    table->count = 0;
}

// The listing of "zq2018/gfx": the archives' entries, else the folder on disk.
static DirListing* overlayListing()
{
    DirListing* listing = dirListingCreate(OVERLAY_FOLDER);
    // One matching archive entry is enough to ignore the disk folder: the two sources are not
    // merged.
    if (listing && overlayListArchives(listing) > 0) {
        LOG_I("load_overlays", 97, "Using .dat content for graphics");
        return listing;
    }
    directoryFree(listing);
    LOG_I("load_overlays", 101, "Using filesystem content for graphics");
    char path[1025];
    snprintf(path, sizeof(path), "%s%s", dataBasePath(), OVERLAY_FOLDER);
    return directoryScan(path);
}

void load_overlays(OverlayTable* table)
{
    DirListing* listing = overlayListing();
    // The table is emptied before the listing is checked, so a failed listing leaves no old
    // overlays behind.
    overlayTableClear(table);
    if (!listing) return;
    for (DirEntry* e = listing->head; e; e = e->next) {
        if (e->isDirectory) continue;
        int index = overlayIndexFromName(e->name);
        if (index < 0) {
            LOG_E("load_overlays", 118, "Overlay name contains no index! <%s>", e->name ? e->name : "");
            continue;
        }
        char path[512];
        // The path has the same relative form whether the name came from an archive or from disk.
        snprintf(path, sizeof(path), OVERLAY_FOLDER "/%s", e->name);
        Image* image = imgLoadType(path, IMG_RGBA8);
        if (!image) {
            LOG_E("load_overlays", 125, "Failed to load overlay image:%s", path);
            continue;
        }
        Texture* texture = (Texture*)calloc(1, sizeof(Texture));
        if (!texture) {
            imgFree(image);
            continue;
        }
        texture->kind = TXT_2D;
        texture->images[0] = image;
        // Must precede the upload below, since the texture takes its pixels from this image and
        // the processor copy is dropped afterwards.
        overlayPremultiply(image);
        LOG_I("load_overlays", 136, "Loaded overlay image:%s at idx:%d", path, index);
        // A later file of the same index wins; the earlier image is released, not kept unreachable.
        Texture* earlier = (uint32_t)index < table->capacity ? table->items[index] : nullptr;
        if (earlier)
            LOG_W("load_overlays", 139, "Overlay idx:%d given again by %s, replacing the earlier image", index, path);
        // The call overwrites the slot, which is why the earlier texture was fetched first. It is
        // freed only after success; on failure the slot still holds it and only the new texture
        // goes.
        if (!overlayTableSet(table, (uint32_t)index, texture)) {
            txtFree(texture);
            continue;
        }
        txtFree(earlier);
        txtSetupForGL(texture);
        txtFreeImageData(texture);
    }
    directoryFree(listing);
}

// The output pointers are written only when the result is true. The index is floored, not rounded:
// 2.9 picks slot 2, and -0.5 becomes -1 and draws nothing.
bool overlayDrawTextures(const OverlayTable* table, float idxValue, float scaleValue, bool second,
                         bool framebufferCurrent, Texture** image, Texture** secondImage)
{
    // NaN and values beyond the int range compare false here and draw nothing.
    float slot = floorf(idxValue);
    if (!(slot >= 0.0f && slot < (float)table->count)) return false;
    if (scaleValue == 0.0f) return false;
    Texture* first = table->items[(uint32_t)slot];
    if (!first) return false;
    Texture* extra = nullptr;
    if (second) {
        // Capacity bounds the read here, not count. If the only image has index 90, the array has
        // 101 slots, so slot 99 can be read but is null and the layer draws nothing.
        if (table->capacity <= OVERLAY_SECOND_SLOT || !table->items[OVERLAY_SECOND_SLOT]) return false;
        extra = table->items[OVERLAY_SECOND_SLOT];
    }
    if (!framebufferCurrent) return false;
    if (image) *image = first;
    if (secondImage) *secondImage = extra;
    return true;
}

static float varValue(const Cvar* cvar) { return cvar ? cvar->value : 0.0f; }

bool overlayRenderLayer(const OverlayTable* table, const OverlayLayer* layer, bool second, Scene* scene)
{
    if (!scene || !table) return false;
    ShaderProgram* program = layer->program;
    float scale = varValue(layer->scale);
    shaderSetUniformFloat(program, "gTime", timerClockB(1.0f) * 5.0f);
    shaderSetUniformFloat(program, "image_depth", varValue(layer->depth));
    shaderSetUniformFloat(program, "image_distort", varValue(layer->dist));
    shaderSetUniformFloat(program, "image_transparency", varValue(layer->trans));
    // A scale of 2 sends 0.5. A scale of 0 sends infinity, which is never drawn with, because
    // overlayDrawTextures refuses that scale below.
    shaderSetUniformFloat(program, "image_scale", (float)(1.0 / (double)scale));
    Texture* image = nullptr;
    Texture* secondImage = nullptr;
    if (!overlayDrawTextures(table, varValue(layer->idx), scale, second, fbCurrent != nullptr, &image, &secondImage))
        return false;
    // The wrap modes stay those of the upload: clamping is the program's own business.
    deferredCreateTargets();
    // The null ends the texture list and is cast because a bare nullptr does not carry the
    // Texture* type. For the second layer secondImage is already null.
    deferredRenderTexturesCompute(program, scene, scene->activeCamera, deferredTargets.deep, fbCurrent, image,
                                  secondImage, (Texture*)nullptr);
    return true;
}

void renderImage()
{
    Scene* scene = overlayDemo.currentScene ? overlayDemo.currentScene() : nullptr;
    overlayRenderLayer(overlayDemo.table, &overlayDemo.layers[0], true, scene);
}

void renderImageOverlay()
{
    Scene* scene = overlayDemo.currentScene ? overlayDemo.currentScene() : nullptr;
    overlayRenderLayer(overlayDemo.table, &overlayDemo.layers[1], false, scene);
}

// 0 selects the first layer, and any other value the second.
static void overlayImageLayer(int overlay)
{
    if (overlay == 0)
        renderImage();
    else
        renderImageOverlay();
}

void overlaysInstallLayers() { postImageLayerHook = overlayImageLayer; }

void overlaysSetup(OverlayTable* table, ShaderProgram** imageProgram, ShaderProgram** overlayProgram,
                   const Cvar* const layer1Vars[5], const Cvar* const layer2Vars[5], Scene* (*currentScene)(void))
{
    *imageProgram = shaderLoadProgramCompute("shaders/post/render_image.comp", nullptr);
    *overlayProgram = shaderLoadProgramCompute("shaders/post/render_image_overlay.comp", nullptr);
    load_overlays(table);
    overlayDemo.table = table;
    const Cvar* const* vars[2] = {layer1Vars, layer2Vars};
    // The program pointers are copied here, so a program assigned to *imageProgram or
    // *overlayProgram later does not reach the layers.
    ShaderProgram* programs[2] = {*imageProgram, *overlayProgram};
    for (int i = 0; i < 2; i++) {
        const Cvar* const* v = vars[i];
        // The initialiser follows the member order of OverlayLayer after program: idx, depth,
        // dist, trans, scale. Reordering that struct would silently swap variables, since all five
        // have the same type.
        overlayDemo.layers[i] = {programs[i], v[0], v[1], v[2], v[3], v[4]};
    }
    overlayDemo.currentScene = currentScene;
    // Installed last, so the hook cannot run on a partly filled overlayDemo.
    overlaysInstallLayers();
}
