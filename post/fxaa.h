// fxaa.h - the last drawing step of a frame: the final layer target drawn anti-aliased (luma edges)
// into the current framebuffer, the window in a frame. One pass per process, shared by the post context.
#pragma once
#include <stdint.h>

struct ShaderProgram;
struct Geometry;
struct Texture;

struct FxaaPass {
    ShaderProgram*
        program;         // "shaders/fxaa/fxaa.vsh" + "shaders/fxaa/fxaa.fsh"; not shaderUsable when its build failed
    Geometry* geometry;  // the one-triangle full-screen cover
    uint32_t sampler;    // SAMPLER_LINEAR_CLAMP
    uint32_t query;      // GL_TIME_ELAPSED around the draw; never read back
    uint32_t copyFramebuffer;  // read framebuffer of the plain copy drawn while the program is unusable
    int copyWarned;            // the plain copy has been reported (once until the program works again)
    // The tiled form of the same draw, so that flat areas never run the edge search: fxaa_flat.fsh copies every
    // pixel and lists the 8 x 8 tiles with an edge, and fxaa_tiles.vsh + fxaa.fsh draw only those.
    ShaderProgram* flatProgram;  // "shaders/fxaa/fxaa.vsh" + "shaders/fxaa/fxaa_flat.fsh"
    ShaderProgram* tileProgram;  // "shaders/fxaa/fxaa_tiles.vsh" + "shaders/fxaa/fxaa.fsh"
    uint32_t tileBuffer;         // indirect draw command (16 bytes), then the tile list; made on first use
    uint32_t tileFlags;          // one word per tile: listed already
    int tileCapacity;            // tiles the buffers hold
};

// The process's pass; null until fxaaCreatePass first runs.
extern FxaaPass* fxaaPass;

// The shared pass, built on the first call (program, geometry, sampler, query); later calls return it.
FxaaPass* fxaaCreatePass(void);
// Draws source through the pass into the current framebuffer over (0, 0, width, height); the framebuffer
// is restored and the viewport reset to the render size afterwards. While the program cannot be drawn with
// (its build failed), the source is copied as it is, so the frame still reaches the screen, with one warning.
void fxaaRender(FxaaPass* pass, Texture* source, float width, float height);
