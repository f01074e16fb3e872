// demo_process.cpp - scratch runs of the program.
#include "tests/support/demo_process.h"

#include <stdlib.h>

#include "platform/plat_fs.h"

void DemoRun::copyAssets()
{
    platRemoveTree(dir.path.c_str());
    platCopyTree(DEMO_ASSETS_DIR, dir.path.c_str());
}

bool DemoRun::start(const std::vector<std::string>& args, const std::string& display)
{
    std::vector<std::string> argv = {DEMO_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env;
    if (!display.empty()) env.push_back("DISPLAY=" + display);
    return platSpawn(&process, argv, dir.path, env) != 0;
}

bool PrivateScreen::start(const char* size)
{
    // The server picks a free display and writes its number to the given descriptor (our pipe).
    if (!platSpawn(&server, {"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", size, "-nolisten", "tcp"},
                   ""))
        return false;
    if (!platWaitForOutput(&server, "\n", 30)) return false;
    display = ":" + server.output.substr(0, server.output.find('\n'));
    return true;
}

PrivateScreen::~PrivateScreen()
{
    if (server.pid > 0) {
        platTerminate(&server);
        platWaitExit(&server, 10);
    }
}

void PrivateScreen::pressKey(const char* key)
{
    platRun({"/usr/bin/xdotool", "key", key}, 10, {"DISPLAY=" + display});
}

bool haveDisplay()
{
    const char* display = getenv("DISPLAY");
    return display && display[0];
}
