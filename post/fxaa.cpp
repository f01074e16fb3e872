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
    pass->program = shaderLoadProgram("shaders/fxaa/fxaa.vsh", "shaders/fxaa/fxaa.fsh", nullptr, nullptr, nullptr,
                                      nullptr);
    pass->flatProgram = shaderLoadProgram("shaders/fxaa/fxaa.vsh", "shaders/fxaa/fxaa_flat.fsh", nullptr, nullptr,
                                          nullptr, nullptr);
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

// Makes program current with the composite pass's projection and the cover's arrays bound to it.
static void fxaaUseCover(ShaderProgram* program, Geometry* geometry, Surface* surface)
{
    shaderUse(program);
    // The composite pass's projection: the cover's texture coordinate (0, 0) lands at the bottom left.
    shaderSetOrthoProjection(program, -0.5f, 0.5f, 100, 1, -1, -200);
    if (surface) {
        shaderSetAttributesFromGeometry(program, geometry, 0xffffffffu);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, surface->ibo);
    }
}

// Every pixel as the clamped, opaque source: what the FXAA program leaves where the image is flat.
static void fxaaDrawFlat(FxaaPass* pass, Texture* source, Geometry* geometry, Surface* surface, int width, int height)
{
    ShaderProgram* flat = pass->flatProgram;
    if (!shaderUsable(flat) || !surface) {
        fxaaBlit(pass, source, width, height);  // unclamped, but the frame still arrives
        return;
    }
    fxaaUseCover(flat, geometry, surface);
    shaderSetUniformInt(flat, "tex0", 0);
    glDrawElements(GL_TRIANGLES, (GLsizei)(surface->triangleCount * 3), GL_UNSIGNED_INT, nullptr);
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
    if (program) {
        shaderSetUniformFloat(program, "width", width);
        shaderSetUniformFloat(program, "height", height);
        const float rcpFrameSize[2] = {(float)(1.0 / (double)width), (float)(1.0 / (double)height)};
        shaderSetUniformVec2(program, "rcpFrameSize", rcpFrameSize);
        shaderSetUniformFloat(program, "FXAA_SPAN_MAX", 8.0f);
        shaderSetUniformFloat(program, "FXAA_REDUCE_MUL", 0.125f);
        shaderSetUniformFloat(program, "FXAA_SUBPIX_SHIFT", 0.25f);
    }

    txtBindUnit(program, "tex0", 0, source, pass->sampler);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);

    glViewport(0, 0, (int)width, (int)height);
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);

    glBeginQuery(GL_TIME_ELAPSED, pass->query);
    // Two draws: the flat copy everywhere, then the FXAA program, which discards flat pixels. A branch costs
    // both of its sides on a software rasteriser that shades pixel blocks in lockstep; a discard that kills a
    // whole block ends the block's work there, so only blocks with an edge pay for the edge search.
    if (program) {
        fxaaDrawFlat(pass, source, geometry, surface, (int)width, (int)height);
        fxaaUseCover(program, geometry, surface);
        if (surface) glDrawElements(GL_TRIANGLES, (GLsizei)(surface->triangleCount * 3), GL_UNSIGNED_INT, nullptr);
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
