// overlays.h - the demo's 2D images: PNG files in "zq2018/gfx" whose names carry their slot number, loaded
// once into a table of premultiplied textures (archive first, else the folder on disk), and the two image
// layers ("Front image1", "Front image2") that composite a slot over the layer stack's current target
// through a compute program, driven by the overlay variables.
#pragma once
#include <stdint.h>

struct Cvar;
struct DirListing;
struct Image;
struct Scene;
struct ShaderProgram;
struct Texture;

#define OVERLAY_FOLDER "zq2018/gfx"
// The slot whose image is the second input of "Front image1".
#define OVERLAY_SECOND_SLOT 99

// The overlay table: slots below count may be filled, slots at or above it are never drawn.
struct OverlayTable {
    uint32_t capacity;  // slots allocated
    uint32_t count;     // one more than the highest slot filled so far
    Texture** items;    // capacity entries, null where no image was loaded
};

// What one image layer reads each frame: its program and its variables (a null variable reads 0).
struct OverlayLayer {
    ShaderProgram* program;
    const Cvar* idx;    // floor = slot
    const Cvar* depth;  // "image_depth"
    const Cvar* dist;   // "image_distort"
    const Cvar* trans;  // "image_transparency"
    const Cvar* scale;  // "image_scale" = 1 / value; 0 draws nothing
};

// What the image layers take from the demo; the demo set-up fills it. currentScene gives the scene of the
// scene player drawn last (null, or a null function, before any scene was drawn: the layers do nothing).
struct OverlayDemo {
    OverlayTable* table;
    OverlayLayer layers[2];  // "Front image1", "Front image2"
    Scene* (*currentScene)(void);
};
extern OverlayDemo overlayDemo;

// The slot index a file name carries: each digit sets it, a digit followed by a digit sets the two-digit
// number and ends the scan; -1 for a name without digits (or null).
int overlayIndexFromName(const char* name);
// The name an archive entry lists under "zq2018/gfx": the rest behind "zq2018/gfx/" (or "\"), or null
// when the entry is not directly in that folder (also for the folder name itself).
const char* overlayArchiveEntryName(const char* entryName);
// Appends the archive entries directly in "zq2018/gfx" (every mounted archive in mount order, entries in
// directory order) to listing; returns how many.
int overlayListArchives(DirListing* listing);
// Multiplies red, green and blue of every RGBA8 pixel by alpha / 255 (integer, truncating).
void overlayPremultiply(Image* image);
// Puts texture into slot index, growing the array to index + 11 slots when it is too small; an earlier
// texture there is replaced, not freed (the loader frees it). 0 (and a log line) when the array cannot grow.
int overlayTableSet(OverlayTable* table, uint32_t index, Texture* texture);
// Frees every texture below count and the array; the table is empty after.
void overlayTableClear(OverlayTable* table);

// Empties the table and loads every indexed PNG of "zq2018/gfx" into it, from the archives when they hold
// any, else from the folder under the asset base path (sorted by name: a later file of the same index wins).
void load_overlays(OverlayTable* table);

// The textures a layer draws, or false when it draws nothing: a slot outside 0 .. count - 1, a scale of 0,
// an empty slot, for "Front image1" (second = true) slot 99 beyond the table or empty, or no framebuffer
// object current. image and secondImage receive the textures when given.
bool overlayDrawTextures(const OverlayTable* table, float idxValue, float scaleValue, bool second,
                         bool framebufferCurrent, Texture** image, Texture** secondImage);
// Sets the layer's uniforms from its variables, then runs its program over the current framebuffer when
// overlayDrawTextures allows; nothing at all without a scene. True when the program ran.
bool overlayRenderLayer(const OverlayTable* table, const OverlayLayer* layer, bool second, Scene* scene);

// The demo set-up's image steps: builds the two image programs (into imageProgram and overlayProgram), loads
// the overlays into table and points overlayDemo at the table, the programs, the variables of each layer (in
// the order idx, depth, dist, trans, scale; null entries read 0) and currentScene; then installs the layers.
void overlaysSetup(OverlayTable* table, ShaderProgram** imageProgram, ShaderProgram** overlayProgram,
                   const Cvar* const layer1Vars[5], const Cvar* const layer2Vars[5], Scene* (*currentScene)(void));

// The two image layers on overlayDemo.
void renderImage();
void renderImageOverlay();
// Installs the two layers in the layer stack's image-layer hook.
void overlaysInstallLayers();
