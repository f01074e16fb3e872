// demo_process.h - runs the built program on a scratch copy of the assets (it rewrites its tuning files).
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/plat_process.h"
#include "tests/support/temp_dir.h"

// A virtual screen of its own (1920x1080x24), so that key presses reach only the program under test.
struct PrivateScreen {
    PlatProcess server;
    std::string display;    // ":N" once started
    bool start(const char* size = "1920x1080x24");
    ~PrivateScreen();
    // Presses a key (xdotool name) on this screen.
    void pressKey(const char* key);
    // The colour of one screen pixel (red, green, blue), read from a dump of the whole screen; false on failure.
    bool pixel(int x, int y, uint8_t rgb[3]);
};

struct DemoRun {
    TempDir dir;            // the working directory: a copy of assets/ (or empty)
    PlatProcess process;
    // Copies assets/ into the scratch directory.
    void copyAssets();
    // Starts the program with args in the scratch directory (on display when given); returns true on success.
    bool start(const std::vector<std::string>& args, const std::string& display = "");
    bool waitFor(const std::string& text, double seconds) { return platWaitForOutput(&process, text, seconds); }
    int waitExit(double seconds) { return platWaitExit(&process, seconds); }
    const std::string& output() const { return process.output; }
};

// True when an X display is there to open windows on.
bool haveDisplay();
