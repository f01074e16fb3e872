// composite.cpp - the composite pass: framebuffer push/bind, orthographic quad, inputs on units 0..n-1,
// resolution uniforms, one draw, then every unit and buffer unbound and the previous framebuffer restored.
#include "engine/composite.h"

#include <GL/glew.h>
#include <stdarg.h>
#include <stdio.h>

#include "core/log.h"
#include "engine/geometry.h"
#include "engine/geometry_build.h"
#include "engine/mox_framebuffer.h"
#include "engine/mox_shader.h"
#include "engine/mox_texture.h"
#include "engine/render_size.h"

static Geometry* compositeQuadGeometry;

Geometry* compositeQuad(void)
{
    if (!compositeQuadGeometry) compositeQuadGeometry = geomCreateQuad(1, 1, 0x2);
    return compositeQuadGeometry;
}

int compositeTextures(Framebuffer* target, ShaderProgram* program, Texture* first, ...)
{
    // One slot more than a composite binds, so that an over-long list is still seen (and refused) as such.
    Texture* list[COMPOSITE_MAX_TEXTURES + 2] = {};
    int n = 0;
    va_list args;
    va_start(args, first);
    for (Texture* t = first; t; t = va_arg(args, Texture*)) {
        if (n <= COMPOSITE_MAX_TEXTURES) list[n++] = t;
    }
    va_end(args);
    return composite(target, program, list);
}

int composite(Framebuffer* target, ShaderProgram* program, Texture* const* textures)
{
    Geometry* quad = compositeQuad();
    if (!program || !quad) {
        LOG_E("composite", 58, "No %s for the composite pass", program ? "quad" : "shader program");
        return 0;
    }
    // A program whose build failed was logged then; it is absent here, frame after frame, without a line.
    if (!shaderUsable(program)) return 0;
    int count = 0;
    while (textures && textures[count]) count++;
    if (count > COMPOSITE_MAX_TEXTURES) {
        LOG_E("composite", 64, "Too many textures for the composite pass: %d (at most %d)", count,
              (int)COMPOSITE_MAX_TEXTURES);
        count = COMPOSITE_MAX_TEXTURES;
    }

    fbPush();
    int width, height;
    if (target) {
        if (!fbSetCurrent(target)) {
            LOG_I("composite", 70, "Destination framebuffer %s not valid", target->name ? target->name : "");
            fbPop();
            return 0;
        }
        width = target->width;
        height = target->height;
    } else {
        fbSetCurrent(nullptr);
        width = g_renderWidth;
        height = g_renderHeight;
    }

    shaderUse(program);
    // The quad covers the viewport with y turned over: texture coordinate (0, 0) at the bottom left.
    shaderSetOrthoProjection(program, -0.5f, 0.5f, 100, 1, -1, -200);
    shaderSetAttributesFromGeometry(program, quad, 0xFFFFFFFFu);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quad->surfaces[0]->ibo);

    for (int n = 0; n < count; n++) {
        char name[16];
        snprintf(name, sizeof name, "s_texture%d", n);
        glBindSampler(n, 0);
        glActiveTexture(GL_TEXTURE0 + n);
        shaderSetUniformInt(program, name, n);
        const Texture* t = textures[n];
        if (t->kind == TXT_CUBEMAP) {
            glBindTexture(GL_TEXTURE_2D, 0);
            glBindTexture(GL_TEXTURE_CUBE_MAP, t->glName);
        } else {
            glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
            glBindTexture(GL_TEXTURE_2D, t->glName);
        }
    }

    float resolution[2] = {(float)width, (float)height};
    float inverse[2] = {(float)(1.0 / (double)width), (float)(1.0 / (double)height)};
    shaderSetUniformVec2(program, "vResolution", resolution);
    shaderSetUniformVec2(program, "vResolutionInv", inverse);

    glViewport(0, 0, width, height);
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDrawElements(GL_TRIANGLES, (GLsizei)(quad->surfaces[0]->triangleCount * 3), GL_UNSIGNED_INT, nullptr);
    glViewport(0, 0, width, height);

    for (int n = count - 1; n >= 0; n--) {
        glActiveTexture(GL_TEXTURE0 + n);
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    fbPop();
    return 1;
}
