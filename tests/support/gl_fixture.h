// gl_fixture.h - one hidden window with a GL 4.5 core context per test process, and pixel read-back.
// GL tests derive from GlTest (or call GL_FIXTURE_REQUIRE) and are skipped when no display exists.
#pragma once
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <stdint.h>

#include <vector>

#include "engine/render_size.h"

// Creates the context on first use and keeps it until exit; false (see glFixtureSkipReason) without one.
bool glFixtureContext();
// Why the context could not be made.
const char* glFixtureSkipReason();
// Sets the render size the device layer uses; call before the first target is made.
inline void glFixtureSetRenderSize(int width, int height)
{
    g_renderWidth = width;
    g_renderHeight = height;
}

#define GL_FIXTURE_REQUIRE()                                                                                           \
    do {                                                                                                               \
        if (!glFixtureContext()) GTEST_SKIP() << glFixtureSkipReason();                                                \
    } while (0)

// Keeps an object the test made reachable until exit, as the engine keeps its GL objects and materials,
// so that the leak checker reports only real leaks.
template <class T> T* glFixtureKeep(T* object)
{
    static std::vector<const void*>* kept = new std::vector<const void*>;
    kept->push_back(object);
    return object;
}

class GlTest : public ::testing::Test {
protected:
    void SetUp() override { GL_FIXTURE_REQUIRE(); }
};

// Level of a texture as RGBA8 / RGBA float; target is GL_TEXTURE_2D or a cube face target.
std::vector<uint8_t> glReadTextureRGBA8(GLuint texture, GLenum target, int level, int* width = nullptr,
                                        int* height = nullptr);
std::vector<float> glReadTextureFloat(GLuint texture, GLenum target, int level, int* width = nullptr,
                                      int* height = nullptr);
// Level of a texture in any format and type the caller names (tight rows).
std::vector<uint8_t> glReadTextureRaw(GLuint texture, GLenum target, int level, GLenum format, GLenum type,
                                      size_t bytesPerPixel);
// A rectangle of a framebuffer attachment (GL_COLOR_ATTACHMENTi) as RGBA8 / RGBA float, rows bottom up.
std::vector<uint8_t> glReadFramebufferRGBA8(GLuint framebuffer, GLenum attachment, int x, int y, int w, int h);
std::vector<float> glReadFramebufferFloat(GLuint framebuffer, GLenum attachment, int x, int y, int w, int h);
// A rectangle of a framebuffer's depth attachment.
std::vector<float> glReadFramebufferDepth(GLuint framebuffer, int x, int y, int w, int h);
