// font.h - the bitmap-font text printer: a 16 x 16 sheet of character cells in one R8 texture, drawn one
// quad per character in pixel coordinates (origin top left, y down) over the render area.
#pragma once

struct Texture;
struct ShaderProgram;
struct Geometry;

struct Font {
    char* name;        // owned copy of the image file name
    Texture* texture;  // IMG_R8 sheet; null when the image could not be loaded
    int charWidth;     // 10
    int charHeight;    // 16
};

// Where one character is drawn: its cell's texture offset and its quad's pixel position.
struct FontGlyphPlacement {
    float toffset[3];
    float voffset[3];
};

// The font program and quad shared by every font, built on first use (null until then; a failed build is kept, not shaderUsable).
extern ShaderProgram* fontProgram;
extern Geometry* fontQuad;

// Builds the font program and quad once, then a font for the image: loaded as IMG_R8, uploaded, CPU pixels freed.
// Never null; its texture stays null when the image cannot be loaded.
Font* fontCreate(const char* imagePath);
// Frees the font's texture, name and record; null is ignored.
void fontFree(Font* font);
// The placement of character c (taken as a signed byte) at index i of a text printed at (x, y).
FontGlyphPlacement fontGlyphPlacement(const Font* font, int c, int i, int x, int y);
// Prints formatted text at pixel (x, y); returns 0. Draws nothing without a font texture or program.
int fontPrintf(Font* font, int x, int y, const char* format, ...) __attribute__((format(printf, 4, 5)));
