// mox_texture.cpp - texture records, CPU mip generation and the one-time upload into immutable storage.
// Uploads use an unpack alignment of 1: rows of 1-, 2-, 3- and 6-byte pixels are not padded to 4 bytes.
#include "engine/mox_texture.h"

#include <GL/glew.h>
#include <stdio.h>
#include <stdlib.h>

#include "core/log.h"
#include "engine/gl_context.h"

// Textures are built in two stages: a CPU record holding one image (2D) or six faces (cube map),
// then a GL object made from it. A creator or loader fills the images, txtGenerateMipmaps may add
// smaller levels, and txtSetupForGL reserves immutable storage and sends what the CPU holds. The
// GL name marks the stage: zero lets txtSetupForGL run, non-zero lets txtUpdate resend level 0 and
// txtFreeImageData drop the CPU pixels. Mip generation must therefore come before the upload, and
// the upload before the pixels are freed. The GL steps need a current context.
#define TXT_SOURCE "engine/mox_texture"

// The order is fixed: index i is uploaded to GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, so rt is +X, lf
// -X, up +Y, dn -Y, bk +Z and ft -Z. Reordering the names would swap faces.
const char* const txtCubeFaceNames[6] = {"rt", "lf", "up", "dn", "bk", "ft"};

// Loops until glTakeError returns 0, since GL can hold more than one pending error. The caller
// passes its own __LINE__, so the log points at the upload step.
static void txtCheckGlError(int line, const char* text)
{
    int count = 0;
    while (unsigned error = glTakeError(&count))
        LOG_E("__checkGlError", 34, "%s:%d: %s() glError (0x%x)\\n", TXT_SOURCE, line, text, error);
}

// calloc leaves all image slots null and the GL name 0, which the rest of the code reads as no
// image and not uploaded yet.
static Texture* txtNew(int kind)
{
    Texture* texture = (Texture*)calloc(1, sizeof(Texture));
    if (texture) texture->kind = kind;
    return texture;
}

Texture* txtCreate(int width, int height, uint32_t type)
{
    Texture* texture = txtNew(TXT_2D);
    if (texture) texture->images[0] = imgCreate((uint32_t)width, (uint32_t)height, type);
    // One branch serves both failures: txtFree accepts a null record as well as one whose image
    // could not be made.
    if (!texture || !texture->images[0]) {
        LOG_E("txtCreate", 271, "Not enough memory for texture: %d %d x %d %d", 1, width, height, (int)type);
        txtFree(texture);
        return nullptr;
    }
    return texture;
}

// Makes an image record with a size and type but no pixel buffer, so a large render target costs
// no CPU memory. With pixels null, txtSetupForGL reserves storage and clears a colour target
// instead of uploading.
Texture* txtCreateTarget(int width, int height, uint32_t type)
{
    Texture* texture = txtNew(TXT_2D);
    // The side limits are checked here because the record is built by hand, without imgCreate. A
    // negative or too large side leaves image null and ends in the same failure path as a failed
    // allocation.
    Image* image = texture && width >= 0 && height >= 0 && width <= IMG_MAX_SIDE && height <= IMG_MAX_SIDE
                       ? (Image*)calloc(1, sizeof(Image))
                       : nullptr;
    if (!image) {
        LOG_E("txtCreate", 271, "Not enough memory for texture: %d %d x %d %d", 1, width, height, (int)type);
        txtFree(texture);
        return nullptr;
    }
    image->width = width;
    image->height = height;
    image->type = (int)type;
    image->mipCount = 1;
    texture->images[0] = image;
    return texture;
}

Texture* txtLoadCubeMap(const char* folder)
{
    Texture* texture = txtNew(TXT_CUBEMAP);
    if (!texture) return nullptr;
    for (int i = 0; i < 6; i++) {
        char path[512];
        snprintf(path, sizeof(path), "%s/%s.png", folder, txtCubeFaceNames[i]);
        // A face that fails to load leaves its slot null and the texture is still returned. Later
        // steps skip null faces, except that txtSetupForGL refuses a texture whose face 0 is
        // missing.
        texture->images[i] = imgLoadType(path, IMG_RGBA8);
    }
    return texture;
}

Texture* txtCreateCubeMap(bool withMips)
{
    Texture* texture = txtNew(TXT_CUBEMAP);
    if (!texture) return nullptr;
    for (int i = 0; i < 6; i++) {
        Image* face = (Image*)calloc(1, sizeof(Image));
        if (!face) continue;
        face->width = 512;
        face->height = 512;
        face->type = IMG_RGBA16F;
        texture->images[i] = face;
    }
    // The faces have no pixels, so this only raises mipCount: 512 halves to 1 in nine steps,
    // giving 9. That is what makes txtSetupForGL reserve a mip chain.
    if (withMips) txtGenerateMipmaps(texture);
    return texture;
}

// A power of two shares no bit with the number below it: 8 & 7 is 0, while 6 & 5 is 4. One such
// side is enough for a non-zero result; a side of 0 counts as a power of two.
int txtIsNPOT(uint32_t width, uint32_t height) { return (width & (width - 1)) != 0 || (height & (height - 1)) != 0; }

static int txtIs8BitType(int type)
{
    return type == IMG_RGBA8 || type == IMG_RGB8 || type == IMG_R8 || type == IMG_RG8;
}

// One level from the one above: 2x2, 2x1 or 1x2 boxes per byte, the size halved where it is at least 2.
static uint8_t* txtHalve(const uint8_t* src, int w, int h, int bpp, int type)
{
    // Odd sides round down, so 5 becomes 2 and the last column is not sampled. This matches the
    // level sizes GL expects. At least one side must be 2 or more, because the last branch below
    // reads a second row.
    int lw = w >= 2 ? w / 2 : w, lh = h >= 2 ? h / 2 : h;
    Image* level = imgCreate((uint32_t)lw, (uint32_t)lh, (uint32_t)type);
    if (!level) return nullptr;
    uint8_t* dst = (uint8_t*)level->pixels;
    // Only the Image record is freed; its pixel buffer lives on in dst and passes to the caller,
    // who must free it.
    free(level);
    size_t row = (size_t)w * bpp;
    for (int y = 0; y < lh; y++) {
        for (int x = 0; x < lw; x++) {
            uint8_t* out = dst + ((size_t)y * lw + x) * bpp;
            for (int c = 0; c < bpp; c++) {
                if (w >= 2 && h >= 2) {
                    const uint8_t* p = src + (size_t)(2 * y) * row + (size_t)(2 * x) * bpp + c;
                    // The four bytes are the same channel of neighbouring pixels. They are summed
                    // as int, so nothing overflows, and the shift rounds down: 10, 20, 30 and 41
                    // give 101 >> 2 = 25.
                    out[c] = (uint8_t)((p[0] + p[bpp] + p[row] + p[row + bpp]) >> 2);
                } else if (w >= 2) {
                    const uint8_t* p = src + (size_t)y * row + (size_t)(2 * x) * bpp + c;
                    out[c] = (uint8_t)((p[0] + p[bpp]) >> 1);
                } else {
                    const uint8_t* p = src + (size_t)(2 * y) * row + (size_t)x * bpp + c;
                    out[c] = (uint8_t)((p[0] + p[row]) >> 1);
                }
            }
        }
    }
    return dst;
}

// Builds each level from the one before it, so an 8x4 image gets 4x2, 2x1 and 1x1 and ends with
// mipCount 3. Returns 0 for an unsupported texture kind or when a face with pixels is not 8-bit;
// the other faces are still processed.
int txtGenerateMipmaps(Texture* texture)
{
    if (!texture || (texture->kind != TXT_2D && texture->kind != TXT_CUBEMAP)) return 0;
    int faces = texture->kind == TXT_2D ? 1 : 6, result = 1;
    for (int f = 0; f < faces; f++) {
        Image* face = texture->images[f];
        if (!face) continue;  // a cube face that failed to load
        // Averaging bytes is only meaningful for 8-bit channels; faces without pixels only count levels.
        if (face->pixels && !txtIs8BitType(face->type)) {
            LOG_E("txtGenerateMipmaps", 930, "Mip generation needs 8-bit pixels, image type:0x%x", face->type);
            result = 0;
            continue;
        }
        int bpp = face->pixels ? imgBytesForImageType((uint32_t)face->type) : 4;
        // Level 0 is the same buffer as pixels, not a copy, so it must never be freed separately.
        face->levels[0] = face->pixels;
        int w = face->width, h = face->height;
        const uint8_t* source = (const uint8_t*)face->pixels;
        // levels[] ends at 11: sides above 2048 keep their smallest levels unbuilt.
        for (int j = 1; !(w <= 1 && h <= 1) && j < IMG_MAX_LEVELS; j++) {
            // If an allocation fails, source becomes null and all smaller levels stay null too,
            // while mipCount still counts them. The upload loops stop at the first null level.
            uint8_t* level = source ? txtHalve(source, w, h, bpp, face->type) : nullptr;
            // Frees the level left by an earlier call, so mips can be generated again without a
            // leak.
            free(face->levels[j]);
            face->levels[j] = level;
            face->mipCount = j;
            source = level;
            if (w >= 2) w /= 2;
            if (h >= 2) h /= 2;
        }
    }
    return result;
}

// Counts the full chain down to 1 from the longer side: 512 gives 10, and 300 gives 9 (300, 150,
// 75, 37, 18, 9, 4, 2, 1).
static int txtLevelCount(int w, int h)
{
    int side = w > h ? w : h, count = 1;
    while (side > 1) {
        side >>= 1;
        count++;
    }
    return count;
}

// Clears level 0 of a 2D colour texture to zero the way a render target is cleared (the fast path of a
// framebuffer clear, where clearing a texture image goes texel by texel); framebuffer, scissor and colour
// mask are restored.
static void txtClearTarget(GLuint name)
{
    // Created on first use and kept for later clears, so its name belongs to the context current
    // at that moment.
    static GLuint clearFramebuffer = 0;
    if (!clearFramebuffer) glGenFramebuffers(1, &clearFramebuffer);
    GLint drawFramebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST), mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    // Both the scissor test and the colour mask limit glClearBufferfv, so either could leave part
    // of the texture uncleared.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, clearFramebuffer);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
    const GLfloat zero[4] = {0, 0, 0, 0};
    glClearBufferfv(GL_COLOR, 0, zero);
    // Detached before the framebuffer is unbound, so the kept framebuffer holds no reference to a
    // texture that is deleted later.
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)drawFramebuffer);
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    if (scissor) glEnable(GL_SCISSOR_TEST);
}

void txtSetupForGL(Texture* texture)
{
    // A second call does nothing, because immutable storage cannot be specified again. The early
    // returns below leave the GL name 0, so the call can be repeated once the image is corrected.
    if (!texture || texture->glName) return;
    Image* first = texture->images[0];
    if (!first) {
        LOG_E("txtSetupForGL", 880, "Texture has no image in slot 0");
        return;
    }
    int type = first->type;
    if (type < 1 || type > 12) {
        LOG_E("txtSetupForGL", 886, "Invalid image type:0x%x", type);
        return;
    }
    GLenum format = txtGetFormat((uint32_t)type);
    // Errors left by earlier GL calls are cleared first, so the checks below report only this
    // upload.
    glDrainErrors();
    GLenum internalFormat = txtGetInternalFormat((uint32_t)type);
    GLenum dataType = txtGetDataType((uint32_t)type);
    GLenum target = texture->kind == TXT_2D ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP;
    glGenTextures(1, &texture->glName);
    glBindTexture(target, texture->glName);
    GLint oldAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &oldAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    // Image 0 decides the type, the formats and whether there are mips for all faces. The cube
    // storage is also sized from face 0, so the other faces must match it.
    bool hasMips = first->mipCount >= 2;
    int faces = texture->kind == TXT_2D ? 1 : 6;
    for (int i = 0; i < faces; i++) {
        Image* image = texture->images[i];
        if (!image) continue;  // a missing cube face stays undefined in GL
        int W = image->width, H = image->height;
        int levelCount = txtLevelCount(W, H);
        // CPU levels end at 11, so mip-mapped storage never holds more than the levels that can be sent.
        int mipLevels = levelCount < IMG_MAX_LEVELS ? levelCount : IMG_MAX_LEVELS;
        // Kept in the image because txtUpdate sends with these values later.
        image->glFormat = format;
        image->glType = dataType;
        if (texture->kind == TXT_2D) {
            // Depth images without pixels are left uncleared, since txtClearTarget attaches the
            // texture as a colour buffer.
            if (!hasMips || levelCount < 2) {
                glTexStorage2D(target, 1, internalFormat, W, H);
                if (image->pixels)
                    glTexSubImage2D(target, 0, 0, 0, W, H, format, dataType, image->pixels);
                else if (!imgIsDepthType((uint32_t)type))  // a target: zero, as an upload of zeros gave
                    txtClearTarget(texture->glName);
            } else {
                glTexStorage2D(target, mipLevels, internalFormat, W, H);
                if (image->levels[0]) {
                    for (int j = 0; j < mipLevels; j++) {
                        // Each side is halved j times but never below 1: an 8x2 image has levels
                        // 8x2, 4x1, 2x1 and 1x1.
                        int lw = W >> j > 0 ? W >> j : 1, lh = H >> j > 0 ? H >> j : 1;
                        if (image->levels[j])
                            glTexSubImage2D(target, j, 0, 0, lw, lh, format, dataType, image->levels[j]);
                        if (j + 1 >= IMG_MAX_LEVELS || !image->levels[j + 1]) break;
                    }
                }
            }
        } else if (hasMips && levelCount >= 2) {
            if (i == 0) glTexStorage2D(target, mipLevels, internalFormat, W, H);
            for (int j = 0; j < IMG_MAX_LEVELS && image->levels[j]; j++) {
                int lw = W >> j > 0 ? W >> j : 1, lh = H >> j > 0 ? H >> j : 1;
                glTexSubImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, j, 0, 0, lw, lh, format, dataType,
                                image->levels[j]);
                txtCheckGlError(__LINE__, "texture creation subimage update");
            }
        } else {
            // Cube maps always reserve the whole chain (GPU mips may be built into it later).
            if (i == 0) glTexStorage2D(target, levelCount, internalFormat, W, H);
            txtCheckGlError(__LINE__, "texture creation update mip");
            if (image->pixels)
                glTexSubImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, 0, 0, 0, W, H, format, dataType, image->pixels);
            else if (i == 0 && !imgIsDepthType((uint32_t)type))
                glClearTexImage(texture->glName, 0, format, dataType, nullptr);  // every face of level 0
        }
        txtCheckGlError(__LINE__, "texture creation");
        // Without mips the filter stays GL_LINEAR, so the reserved but unfilled levels of a cube
        // map are not sampled.
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, hasMips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        GLint wrap = GL_REPEAT;
        // Only power-of-two 2D colour textures keep GL_REPEAT; clamping stops the opposite edge
        // from bleeding in on the rest.
        if (txtIsNPOT((uint32_t)W, (uint32_t)H) || texture->kind == TXT_CUBEMAP) {
            LOG_I("txtSetupForGL", 1013, "Created NPOT texture for ID:%d : %d x %d", (int)texture->glName, W, H);
            wrap = GL_CLAMP_TO_EDGE;
        } else if (imgIsDepthType((uint32_t)type)) {
            wrap = GL_CLAMP_TO_EDGE;
        }
        glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, oldAlignment);
    glBindTexture(target, 0);
}

// Resends the whole of level 0 at the size in the image, which must still fit the storage reserved
// at setup. Smaller levels are not resent, and the texture stays bound to GL_TEXTURE_2D
// afterwards.
void txtUpdate(Texture* texture)
{
    // Cube maps are never updated; a texture whose pixels were freed has nothing to send.
    if (!texture || !texture->glName || texture->kind != TXT_2D) return;
    Image* image = texture->images[0];
    if (!image || !image->pixels) return;
    GLint oldAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &oldAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, texture->glName);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image->width, image->height, image->glFormat, image->glType, image->pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, oldAlignment);
}

// Keeps the Image records, so size and type remain readable after the pixels are gone.
void txtFreeImageData(Texture* texture)
{
    // Before the upload the pixels are still needed.
    if (!texture || !texture->glName) return;
    int faces = texture->kind == TXT_2D ? 1 : 6;
    for (int i = 0; i < faces; i++) {
        Image* image = texture->images[i];
        if (!image) continue;
        free(image->pixels);
        image->pixels = nullptr;
        // This pointer may equal the pixels just freed, so it is only nulled, and the loop frees
        // from level 1.
        image->levels[0] = nullptr;
        for (int j = 1; j < IMG_MAX_LEVELS; j++) {
            free(image->levels[j]);
            image->levels[j] = nullptr;
        }
    }
}

// Takes partly built textures too: the GL object is deleted only if one was made.
void txtFree(Texture* texture)
{
    if (!texture) return;
    // Levels above 0 go too: a texture never uploaded still owns them (txtFreeImageData nulls what it frees).
    for (int i = 0; i < 6; i++) imgFree(texture->images[i]);
    if (texture->glName) glDeleteTextures(1, &texture->glName);
    free(texture);
}
