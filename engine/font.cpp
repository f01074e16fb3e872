// font.cpp - the font program, quad and sheet texture, and the per-character draw loop of fontPrintf.
// Text is formatted into a bounded buffer; everything the draw leaves bound stays bound.
#include "engine/font.h"

#include <GL/glew.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/log.h"
#include "engine/geometry.h"
#include "engine/geometry_build.h"
#include "engine/image.h"
#include "engine/mox_shader.h"
#include "engine/mox_texture.h"
#include "engine/render_size.h"

// Prints text by drawing one shared quad per character, shifted to its pixel position and to its
// cell in the font's sheet texture. The first fontCreate builds the program and quad that later
// fonts reuse, so fontPrintf needs a fontCreate before it. fontPrintf formats the text, sets the
// state common to the whole string once, then gets two offsets per character from
// fontGlyphPlacement and issues one draw call for each.
ShaderProgram* fontProgram;
Geometry* fontQuad;
// Set after the first attempt whatever its outcome, so later fonts do not retry a failed build.
static bool fontBuilt;

enum { FONT_TEXT_SIZE = 1024, FONT_CHAR_WIDTH = 10, FONT_CHAR_HEIGHT = 16 };

Font* fontCreate(const char* imagePath)
{
    if (!fontBuilt) {
        fontProgram =
            shaderLoadProgram("shaders/font/render.vsh", "shaders/font/render.fsh", nullptr, nullptr, nullptr, nullptr);
        fontQuad = geomCreateQuad(1, 1, 0x2);
        fontBuilt = true;
    }
    Font* font = (Font*)calloc(1, sizeof(Font));
    if (!font) return nullptr;
    font->name = imagePath ? strdup(imagePath) : nullptr;
    font->charWidth = FONT_CHAR_WIDTH;
    font->charHeight = FONT_CHAR_HEIGHT;
    Image* image = imagePath ? imgLoadType(imagePath, IMG_R8) : nullptr;
    if (image) {
        Texture* texture = (Texture*)calloc(1, sizeof(Texture));
        if (texture) {
            texture->kind = TXT_2D;
            texture->images[0] = image;
            // The pixels must be uploaded before they are freed.
            txtSetupForGL(texture);
            txtFreeImageData(texture);
            font->texture = texture;
        } else {
            // Without a texture record to own it, the image has to be released here.
            imgFree(image);
        }
    }
    return font;
}

void fontFree(Font* font)
{
    if (!font) return;
    txtFree(font->texture);
    free(font->name);
    free(font);
}

// With 'A' (65) at i = 2, x = 5 and width 10, column 65 % 16 = 1 and row 65 / 16 = 4 give toffset
// (0.0625, 0.6875), as rows count down from 15; voffset x is 2 * 10 + 5 = 25.
FontGlyphPlacement fontGlyphPlacement(const Font* font, int c, int i, int x, int y)
{
    // C division truncates toward zero, as the sheet layout expects; bytes above 127 land outside the sheet.
    signed char s = (signed char)c;
    FontGlyphPlacement p;
    p.toffset[0] = (float)((s % 16) * 0.0625);
    p.toffset[1] = (float)((15 - s / 16) * 0.0625);
    p.toffset[2] = 0;
    p.voffset[0] = (float)(i * font->charWidth + x);
    p.voffset[1] = (float)y;
    p.voffset[2] = 0;
    return p;
}

int fontPrintf(Font* font, int x, int y, const char* format, ...)
{
    // Without a sheet (image missing) or a program there is nothing to draw with.
    if (!font || !font->texture || !shaderUsable(fontProgram) || !fontQuad || !format) return 0;
    char text[FONT_TEXT_SIZE];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 1023 characters and still terminated, which the loop below relies on.
    vsnprintf(text, sizeof text, format, args);
    va_end(args);

    ShaderProgram* program = fontProgram;
    shaderUse(program);
    shaderSetOrthoProjection(program, 0, (float)g_renderHeight, -100, (float)g_renderWidth, (float)-g_renderHeight,
                             200);
    shaderSetAttributesFromGeometry(program, fontQuad, 0xFF);
    // glDrawElements takes its indices from this binding.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, fontQuad->surfaces[0]->ibo);
    glBindBuffer(GL_ARRAY_BUFFER, fontQuad->vbo);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, font->texture->glName);
    shaderSetUniformInt(program, "s_texture0", 0);

    float size[3] = {(float)font->charWidth, (float)font->charHeight, 0};
    GLsizei indices = (GLsizei)(fontQuad->surfaces[0]->triangleCount * 3);
    for (int i = 0; text[i]; i++) {
        FontGlyphPlacement p = fontGlyphPlacement(font, text[i], i, x, y);
        shaderSetUniformVec3(program, "toffset", p.toffset);
        shaderSetUniformVec3(program, "tcharsize", size);
        shaderSetUniformVec3(program, "voffset", p.voffset);
        glDrawElements(GL_TRIANGLES, indices, GL_UNSIGNED_INT, nullptr);
    }
    return 0;
}
