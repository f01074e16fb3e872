// render_size.h - the size every render target, viewport and projection of the system uses.
// Fixed once at start-up (1920 x 1080), whatever the window's size; tests may set a smaller one first.
#pragma once

extern int g_renderWidth, g_renderHeight;
