// render_size.cpp - storage of the render size.
// The shell sets it before the first target is made; nothing changes it afterwards.
#include "engine/render_size.h"

int g_renderWidth = 1920;
int g_renderHeight = 1080;
