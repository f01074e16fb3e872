// gl_fixture.cpp - the shared GL context of a test process, made the way the shell makes its own.
// Pixel read-backs save and restore the bindings they change so that tests see no side effect.
#include "tests/support/gl_fixture.h"

#include <stdlib.h>
#include <string.h>

#include <string>

#include "engine/gl_context.h"

// The window system's D-Bus connection keeps allocations alive past exit; not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

// Opens one GL context per process on demand and reads textures and framebuffers back into
// vectors. The first glFixtureContext call decides the outcome for the whole process, and a
// failure leaves its explanation in s_reason for the skip message. The public readers only choose
// format, type and pixel size; readTexture and readFramebuffer do the GL work, with rows packed
// without padding. The readers need a current context, so glFixtureContext must have succeeded
// before they are called.
static int s_state = 0;  // 0 not tried, 1 ready, -1 unavailable
static std::string s_reason;

static bool glFixtureOpen()
{
    const char* display = getenv("DISPLAY");
    if (!display || !*display) {
        s_reason = "no display (DISPLAY unset): run GL tests under xvfb-run -a -s \"-screen 0 1920x1080x24\"";
        return false;
    }
    int result = glOpenContext(64, 64, 1);
    if (result != 0) {
        s_reason =
            std::string("no GL 4.5 core context on DISPLAY=") + display + " (result " + std::to_string(result) + ")";
        return false;
    }
    if (!GLEW_VERSION_4_5) {
        s_reason = std::string("GL 4.5 needed, got ") + (const char*)glGetString(GL_VERSION);
        return false;
    }
    return true;
}

bool glFixtureContext()
{
    // A failure is remembered as -1, so later tests skip at once instead of trying to open a
    // window again.
    if (s_state == 0) s_state = glFixtureOpen() ? 1 : -1;
    return s_state == 1;
}

const char* glFixtureSkipReason() { return s_reason.c_str(); }

static GLenum bindingTarget(GLenum target)
{
    // A cube face can be queried and read but not bound; binding needs the cube map target. The
    // six face constants are consecutive, which makes the range test valid.
    return target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z ? GL_TEXTURE_CUBE_MAP
                                                                                                : target;
}

static std::vector<uint8_t> readTexture(GLuint texture, GLenum target, int level, GLenum format, GLenum type,
                                        size_t pixelBytes, int* width, int* height)
{
    GLenum bind = bindingTarget(target);
    GLint old = 0, oldPack = 4;
    // Every target other than a cube face is treated as 2D here, so another kind of texture would
    // have the wrong binding saved.
    glGetIntegerv(bind == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_BINDING_CUBE_MAP : GL_TEXTURE_BINDING_2D, &old);
    glGetIntegerv(GL_PACK_ALIGNMENT, &oldPack);
    glBindTexture(bind, texture);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(target, level, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(target, level, GL_TEXTURE_HEIGHT, &h);
    std::vector<uint8_t> out((size_t)w * h * pixelBytes);
    // With the default alignment of 4, a row of three one-byte pixels would take 4 bytes and GL
    // would write past the end of out, which is sized for 3.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // A level that does not exist reports size 0, which leaves nothing to read and returns an
    // empty vector.
    if (!out.empty()) glGetTexImage(target, level, format, type, out.data());
    glPixelStorei(GL_PACK_ALIGNMENT, oldPack);
    glBindTexture(bind, (GLuint)old);
    if (width) *width = w;
    if (height) *height = h;
    return out;
}

std::vector<uint8_t> glReadTextureRGBA8(GLuint texture, GLenum target, int level, int* width, int* height)
{
    return readTexture(texture, target, level, GL_RGBA, GL_UNSIGNED_BYTE, 4, width, height);
}

std::vector<float> glReadTextureFloat(GLuint texture, GLenum target, int level, int* width, int* height)
{
    // Four channels of four bytes make 16 bytes a pixel. The bytes are then copied into real
    // floats rather than read through a cast pointer.
    std::vector<uint8_t> raw = readTexture(texture, target, level, GL_RGBA, GL_FLOAT, 16, width, height);
    std::vector<float> out(raw.size() / 4);
    memcpy(out.data(), raw.data(), raw.size());
    return out;
}

std::vector<uint8_t> glReadTextureRaw(GLuint texture, GLenum target, int level, GLenum format, GLenum type,
                                      size_t bytesPerPixel)
{
    return readTexture(texture, target, level, format, type, bytesPerPixel, nullptr, nullptr);
}

static void readFramebuffer(GLuint framebuffer, GLenum attachment, int x, int y, int w, int h, GLenum format,
                            GLenum type, void* out)
{
    GLint oldRead = 0, oldPack = 4, oldBuffer = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &oldRead);
    glGetIntegerv(GL_PACK_ALIGNMENT, &oldPack);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    // The read buffer belongs to the framebuffer object, so it is queried after the bind and must
    // be put back before the old framebuffer is bound again.
    glGetIntegerv(GL_READ_BUFFER, &oldBuffer);
    // Depth reads pass GL_NONE, since the read buffer selects only colour attachments.
    if (attachment != GL_NONE) glReadBuffer(attachment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, format, type, out);
    glPixelStorei(GL_PACK_ALIGNMENT, oldPack);
    if (attachment != GL_NONE) glReadBuffer((GLenum)oldBuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)oldRead);
}

std::vector<uint8_t> glReadFramebufferRGBA8(GLuint framebuffer, GLenum attachment, int x, int y, int w, int h)
{
    // Pixel (x + i, y + j) starts at element 4 * (j * w + i). w and h must not be negative, as the
    // cast would turn them into huge sizes.
    std::vector<uint8_t> out((size_t)w * h * 4);
    readFramebuffer(framebuffer, attachment, x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

std::vector<float> glReadFramebufferFloat(GLuint framebuffer, GLenum attachment, int x, int y, int w, int h)
{
    std::vector<float> out((size_t)w * h * 4);
    readFramebuffer(framebuffer, attachment, x, y, w, h, GL_RGBA, GL_FLOAT, out.data());
    return out;
}

std::vector<float> glReadFramebufferDepth(GLuint framebuffer, int x, int y, int w, int h)
{
    // Depth has one value per pixel, so pixel (x + i, y + j) is element j * w + i.
    std::vector<float> out((size_t)w * h);
    readFramebuffer(framebuffer, GL_NONE, x, y, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, out.data());
    return out;
}
