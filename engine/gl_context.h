// gl_context.h - bringing up GL on the current context, and a window of its own for tests and tools.
#pragma once
#include <stdarg.h>

// Loads the GL entry points for the current context, drops the errors the loader leaves behind and
// selects the zero-to-one depth range; 1 on success, 0 when the entry points cannot be loaded.
int glLoadEntryPoints(void);
// The next pending GL error, or 0 when none is left; a drain starts with *count = 0 and stops after 64
// errors, since a lost context reports errors for ever.
unsigned glTakeError(int* count);
// Logs every pending GL error (bounded as glTakeError) as the info line "GLError:<step>() : (0x..)" of the
// reporting (func, line), with the step formatted from format and args.
void glLogErrorsV(const char* func, int line, const char* format, va_list args);
// Drops every pending GL error (bounded as glTakeError).
void glDrainErrors(void);
// Opens a window (hidden when asked) of width x height with a GL 4.5 core context and loads GL;
// returns a platform window result (0 on success) or -1 when the entry points cannot be loaded.
int glOpenContext(int width, int height, int hidden);
