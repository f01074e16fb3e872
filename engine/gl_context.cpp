// gl_context.cpp - GLEW start-up shared by the shell, the tests and the benchmarks.
#include "engine/gl_context.h"

#include <GL/glew.h>
#include <stdio.h>

#include "core/log.h"
#include "platform/plat_window.h"

unsigned glTakeError(int* count)
{
    if (*count >= 64) return 0;
    GLenum error = glGetError();
    if (error != GL_NO_ERROR) (*count)++;
    return error;
}

void glLogErrorsV(const char* func, int line, const char* format, va_list args)
{
    int count = 0;
    unsigned error = glTakeError(&count);
    if (!error) return;
    char step[512];
    vsnprintf(step, sizeof(step), format, args);
    for (; error; error = glTakeError(&count)) LOG_I(func, line, "GLError:%s() : (0x%x)", step, error);
}

void glDrainErrors(void)
{
    int count = 0;
    while (glTakeError(&count)) {}
}

int glLoadEntryPoints(void)
{
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK) return 0;
    // The loader probes with calls a core context rejects; the errors it leaves are not ours.
    glDrainErrors();
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    return 1;
}

int glOpenContext(int width, int height, int hidden)
{
    if (!platWindowInit()) return PWIN_FAIL_CLASS;
    PlatWindowConfig config = {};
    config.width = width;
    config.height = height;
    config.hidden = hidden;
    config.top = 64;
    config.glMajor = 4;
    config.glMinor = 5;
    config.title = "Rendering Window";
    int result = platWindowOpen(&config);
    if (result != PWIN_OK) return result;
    return glLoadEntryPoints() ? PWIN_OK : -1;
}
