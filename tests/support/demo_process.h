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
    std::string display;  // ":N" once started
    bool start(const char* size = "1920x1080x24");
    ~PrivateScreen();
    // Presses a key (xdotool name) on this screen.
    void pressKey(const char* key);
    // Types text into the window that has the keyboard, one key event per character.
    void typeText(const char* text);
    // The colour of one screen pixel (red, green, blue), read from a dump of the whole screen; false on failure.
    bool pixel(int x, int y, uint8_t rgb[3]);
    // Waits until pixel (x, y) shows something other than `from`; the last colour read lands in `seen`.
    bool waitForChange(int x, int y, const uint8_t from[3], uint8_t seen[3]);
    // Waits until two reads of pixel (x, y) agree, so that a frame in flight does not count; result in `seen`.
    bool waitToSettle(int x, int y, uint8_t seen[3]);
};

// Sum of the channel differences of two colours.
int colourDistance(const uint8_t a[3], const uint8_t b[3]);

struct DemoRun {
    TempDir dir;  // the working directory: a copy of assets/ (or empty)
    PlatProcess process;
    std::vector<std::string> wrapper;  // the program is started through this command line when set
    // Copies assets/ into the scratch directory.
    void copyAssets();
    // Switches off the Effect layers of segment in the copy's timeline, so that the segment shows only its
    // grade (no scene); false when the timeline has no such segment.
    bool hideScene(int segment);
    // Makes the run see file permissions as a user does: a privileged test process (one that reads a file
    // without read permission) hands the scratch directory to an unprivileged user and starts the program as
    // that user. Call once the files are in place; false when that cannot be arranged.
    bool runUnprivileged();
    // Starts the program with args in the scratch directory (on display when given); returns true on success.
    bool start(const std::vector<std::string>& args, const std::string& display = "");
    bool waitFor(const std::string& text, double seconds) { return platWaitForOutput(&process, text, seconds); }
    int waitExit(double seconds) { return platWaitExit(&process, seconds); }
    const std::string& output() const { return process.output; }
};

// True when an X display is there to open windows on.
bool haveDisplay();
