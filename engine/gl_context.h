// gl_context.h - bringing up GL on the current context, and a window of its own for tests and tools.
#pragma once

// Loads the GL entry points for the current context, drops the errors the loader leaves behind and
// selects the zero-to-one depth range; 1 on success, 0 when the entry points cannot be loaded.
int glLoadEntryPoints(void);
// The next pending GL error, or 0 when none is left; a drain starts with *count = 0 and stops after 64
// errors, since a lost context reports errors for ever.
unsigned glTakeError(int* count);
// Drops every pending GL error (bounded as glTakeError).
void glDrainErrors(void);
// Opens a window (hidden when asked) of width x height with a GL 4.5 core context and loads GL;
// returns a platform window result (0 on success) or -1 when the entry points cannot be loaded.
int glOpenContext(int width, int height, int hidden);
