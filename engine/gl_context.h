// gl_context.h - bringing up GL on the current context, and a window of its own for tests and tools.
#pragma once

// Loads the GL entry points for the current context, drops the errors the loader leaves behind and
// selects the zero-to-one depth range; 1 on success, 0 when the entry points cannot be loaded.
int glLoadEntryPoints(void);
// Opens a window (hidden when asked) of width x height with a GL 4.5 core context and loads GL;
// returns a platform window result (0 on success) or -1 when the entry points cannot be loaded.
int glOpenContext(int width, int height, int hidden);
