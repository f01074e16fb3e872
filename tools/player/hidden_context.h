// hidden_context.h - a hidden 64 x 64 window with a GL 4.5 core context set up as the program sets its own
// (GLEW loaded, errors drained, clip control lower left and zero to one), for tools that draw off screen.
#pragma once
#include <GL/glew.h>

#include "platform/plat_window.h"

// False when no window or context can be made (no display).
inline bool toolOpenHiddenContext(const char* title)
{
    if (!platWindowInit()) return false;
    PlatWindowConfig config = {};
    config.width = 64;
    config.height = 64;
    config.hidden = 1;
    config.glMajor = 4;
    config.glMinor = 5;
    config.title = title;
    if (platWindowOpen(&config) != PWIN_OK) return false;
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK) return false;
    while (glGetError() != GL_NO_ERROR) {}
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    return true;
}
