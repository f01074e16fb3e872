// app.h - the program's spine: start-up order, the fatal exit and the engine record.
// Everything here runs on the main thread, which owns the GL context.
#pragma once

struct Font;

struct EngineRecord {
    int initialised;
    int width, height;
    bool fullscreen;
    Font* font;
};

extern EngineRecord g_engine;
// The text-print hook: draws text with the engine font (installed at start-up, called by nothing yet).
extern void (*g_printText)(int x, int y, const char* text);

// The entry point's steps: start-up, the message loop and shutdown; returns the exit code.
int demo_main(int argc, char** argv);
// Start-up up to the main loop: command line, noise, data layer, display, demo, and the music playing.
void demo_startup(int argc, char** argv);
// Display, input, clocks, UI glue, UI state, editor log, demo start-up and the font.
void engine_init_display();
// Music, tuning engine and demo content.
void demo_init();
// Logs the message as an error and ends the process with exit code 10.
[[noreturn]] void die(const char* message);
// One iteration of the main loop: at most one message, then the frame callback.
void main_loop_iteration();
