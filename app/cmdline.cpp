// cmdline.cpp - options compared without regard to case, anywhere after the program name.
#include "app/cmdline.h"

#include <strings.h>

int g_argc = 0;
char** g_argv = nullptr;

int has_flag_at(int i, const char* flag)
{
    return i > 0 && i < g_argc && g_argv[i] && strcasecmp(g_argv[i], flag) == 0;
}

int has_command_line_flag(const char* flag)
{
    for (int i = 1; i < g_argc; i++) {
        if (has_flag_at(i, flag)) return 1;
    }
    return 0;
}
