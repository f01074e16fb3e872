// fxaa.cpp - the FXAA pass: one triangle over the viewport sampling the source on unit 0 (linear,
// clamped), timed with its own elapsed-time query. Leaves depth off and the framebuffer as it found it.
#include "post/fxaa.h"

#include <GL/glew.h>
#include <stdlib.h>

#include "core/log.h"
#include "engine/geometry.h"
#include "engine/geometry_build.h"
#include "engine/mox_framebuffer.h"
#include "engine/mox_shader.h"
#include "engine/mox_texture.h"
#include "engine/render_size.h"
#include "engine/sampler.h"

FxaaPass* fxaaPass = nullptr;

FxaaPass* fxaaCreatePass(void)
{
    if (fxaaPass) return fxaaPass;
    FxaaPass* pass = (FxaaPass*)calloc(1, sizeof(FxaaPass));
    if (!pass) return nullptr;
    pass->program =
        shaderLoadProgram("shaders/fxaa/fxaa.vsh", "shaders/fxaa/fxaa.fsh", nullptr, nullptr, nullptr, nullptr);
    pass->flatProgram =
        shaderLoadProgram("shaders/fxaa/fxaa.vsh", "shaders/fxaa/fxaa_flat.fsh", nullptr, nullptr, nullptr, nullptr);
    pass->tileProgram =
        shaderLoadProgram("shaders/fxaa/fxaa_tiles.vsh", "shaders/fxaa/fxaa.fsh", nullptr, nullptr, nullptr, nullptr);
    pass->geometry = geomCreateFullscreenTriangle(1, 1);
    pass->sampler = samplerGet(SAMPLER_LINEAR_CLAMP);
    glGenQueries(1, &pass->query);
    fxaaPass = pass;
    return pass;
}

// The source blitted into the current draw framebuffer over (0, 0, width, height).
static void fxaaBlit(FxaaPass* pass, Texture* source, int width, int height)
{
    if (!source || !source->glName || width <= 0 || height <= 0) return;
    if (!pass->copyFramebuffer) glGenFramebuffers(1, &pass->copyFramebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, pass->copyFramebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source->glName, 0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
}

// The frame without anti-aliasing, reported once until the FXAA program works again.
static void fxaaPlainCopy(FxaaPass* pass, Texture* source, int width, int height)
{
    if (!pass->copyWarned) {
        LOG_W("fxaaRender", 60, "FXAA program is not usable: the frame is shown as a plain copy until it builds");
        pass->copyWarned = 1;
    }
    fxaaBlit(pass, source, width, height);
}

// The pass's uniforms, the composite pass's projection and the cover's arrays on program, made current.
static void fxaaUseProgram(ShaderProgram* program, Geometry* geometry, Surface* surface, float width, float height)
{
    shaderUse(program);
    // The composite pass's projection: the cover's texture coordinate (0, 0) lands at the bottom left.
    shaderSetOrthoProjection(program, -0.5f, 0.5f, 100, 1, -1, -200);
    shaderSetUniformFloat(program, "width", width);
    shaderSetUniformFloat(program, "height", height);
    const float rcpFrameSize[2] = {(float)(1.0 / (double)width), (float)(1.0 / (double)height)};
    shaderSetUniformVec2(program, "rcpFrameSize", rcpFrameSize);
    shaderSetUniformFloat(program, "FXAA_SPAN_MAX", 8.0f);
    shaderSetUniformFloat(program, "FXAA_REDUCE_MUL", 0.125f);
    shaderSetUniformFloat(program, "FXAA_SUBPIX_SHIFT", 0.25f);
    shaderSetUniformInt(program, "tex0", 0);
    if (surface) {
        shaderSetAttributesFromGeometry(program, geometry, 0xffffffffu);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, surface->ibo);
    }
}

// Side of the square tiles that the tile finder lists (its work group size).
static const int kTile = 8;

// 1 when the three programs of the tiled draw can run and the tile buffer holds a list for width x height.
static int fxaaTilesReady(FxaaPass* pass, int width, int height)
{
    if (!shaderUsable(pass->flatProgram) || !shaderUsable(pass->tileProgram)) return 0;
    int tiles = ((width + kTile - 1) / kTile) * ((height + kTile - 1) / kTile);
    if (tiles <= 0) return 0;
    if (tiles > pass->tileCapacity) {
        if (!pass->tileBuffer) glGenBuffers(1, &pass->tileBuffer);
        if (!pass->tileFlags) glGenBuffers(1, &pass->tileFlags);
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, pass->tileBuffer);
        glBufferData(GL_SHADER_STORAGE_BUFFER, 16 + (GLsizeiptr)tiles * 8, nullptr, GL_DYNAMIC_DRAW);
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, pass->tileFlags);
        glBufferData(GL_SHADER_STORAGE_BUFFER, (GLsizeiptr)tiles * 4, nullptr, GL_DYNAMIC_DRAW);
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
        pass->tileCapacity = tiles;
    }
    return 1;
}

// The tiled draw: every pixel copied, then the FXAA program over the tiles that hold an edge. A branch in one
// program would not spare the flat pixels the edge search: a software rasteriser shades pixel blocks in
// lockstep, through both sides of a branch, and shades what a depth test or a discard drops as well.
static void fxaaDrawTiled(FxaaPass* pass, Geometry* geometry, Surface* surface, float width, float height)
{
    const uint32_t command[4] = {6, 0, 0, 0};  // 6 vertices a tile, no tiles yet
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, pass->tileBuffer);
    glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, sizeof(command), command);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, pass->tileFlags);
    glClearBufferData(GL_SHADER_STORAGE_BUFFER, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, nullptr);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, pass->tileBuffer);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, pass->tileFlags);

    fxaaUseProgram(pass->flatProgram, geometry, surface, width, height);
    glDrawElements(GL_TRIANGLES, (GLsizei)(surface->triangleCount * 3), GL_UNSIGNED_INT, nullptr);

    glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT | GL_COMMAND_BARRIER_BIT);
    fxaaUseProgram(pass->tileProgram, nullptr, nullptr, width, height);
    glBindBuffer(GL_DRAW_INDIRECT_BUFFER, pass->tileBuffer);
    glDrawArraysIndirect(GL_TRIANGLES, nullptr);
    glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, 0);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, 0);
    // The program of the pass is left current with its uniforms, as after the one-draw form.
    fxaaUseProgram(pass->program, geometry, surface, width, height);
}

void fxaaRender(FxaaPass* pass, Texture* source, float width, float height)
{
    if (!pass) return;
    fbPush();
    // A program whose build failed (logged then) is absent: nothing is made current or drawn with it, and the
    // frame is copied as it is in place of the draw.
    ShaderProgram* program = shaderUsable(pass->program) ? pass->program : nullptr;
    if (program) pass->copyWarned = 0;  // a rebuilt program that fails again is reported again
    Geometry* geometry = pass->geometry;
    Surface* surface = geometry && geometry->surfaceCount ? geometry->surfaces[0] : nullptr;
    const GLsizei indexCount = surface ? (GLsizei)(surface->triangleCount * 3) : 0;

    txtBindUnit(program, "tex0", 0, source, pass->sampler);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);

    glViewport(0, 0, (int)width, (int)height);
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);

    glBeginQuery(GL_TIME_ELAPSED, pass->query);
    if (program && surface && fxaaTilesReady(pass, (int)width, (int)height)) {
        fxaaDrawTiled(pass, geometry, surface, width, height);
    } else if (program) {
        fxaaUseProgram(program, geometry, surface, width, height);
        if (surface) glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr);
    } else {
        // Without a program the state is still set and restored as usual; fbPop binds the framebuffer that the
        // copy read from back for reading too.
        fxaaPlainCopy(pass, source, (int)width, (int)height);
    }
    glEndQuery(GL_TIME_ELAPSED);

    glViewport(0, 0, g_renderWidth, g_renderHeight);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    fbPop();
}
