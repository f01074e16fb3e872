// cmdline.h - the program's command line, kept for the modules that read options after start-up.
#pragma once

// Set by demo_startup from main's arguments; 0 and null before.
extern int g_argc;
extern char** g_argv;

// 1 when any argument after the program name equals flag without regard to case.
int has_command_line_flag(const char* flag);
// 1 when argument i equals flag without regard to case.
int has_flag_at(int i, const char* flag);
