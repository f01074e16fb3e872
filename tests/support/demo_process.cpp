// demo_process.cpp - scratch runs of the program.
#include "tests/support/demo_process.h"

#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/plat_fs.h"

// Runs the program in a scratch directory and watches what it draws on a virtual X screen. A run
// is prepared first (assets copied, scenes hidden, ownership handed over) and started last,
// because start puts whatever wrapper holds in front of the program's command line. The screen is
// driven and read through external tools pointed at its own display; the wait methods poll pixel,
// which takes a new dump of the whole screen for each read.
void DemoRun::copyAssets()
{
    platRemoveTree(dir.path.c_str());
    platCopyTree(DEMO_ASSETS_DIR, dir.path.c_str());
}

bool DemoRun::runUnprivileged()
{
    namespace fs = std::filesystem;
    std::string probe = dir.write(".permission_probe", "x");
    fs::permissions(probe, fs::perms::none);
    // With all permission bits cleared the read comes back empty for an ordinary user, so getting
    // the "x" back proves the process bypasses permissions.
    bool privileged = readFileBytes(probe) == "x";
    fs::remove(probe);
    if (!privileged) return true;
    const char* nobody = "65534";
    // The new owner must be able to rewrite files in the directory. wrapper is set only after this
    // succeeds, so a failure leaves start running the program directly.
    if (platRun({"/bin/chown", "-R", std::string(nobody) + ":" + nobody, dir.path}, 60) != 0) return false;
    wrapper = {"/usr/bin/setpriv", std::string("--reuid=") + nobody, std::string("--regid=") + nobody, "--clear-groups",
               "--"};
    return true;
}

bool DemoRun::start(const std::vector<std::string>& args, const std::string& display)
{
    std::vector<std::string> argv = wrapper;
    argv.push_back(DEMO_BINARY);
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env;
    if (!display.empty()) env.push_back("DISPLAY=" + display);
    return platSpawn(&process, argv, dir.path, env) != 0;
}

bool PrivateScreen::start(const char* size)
{
    // The server picks a free display and writes its number to the given descriptor (our pipe).
    if (!platSpawn(&server, {"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", size, "-nolisten", "tcp"}, ""))
        return false;
    // The newline marks the number as complete; without it a partly written number could be taken.
    // Output "99\n" gives ":99".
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

void PrivateScreen::pressKey(const char* key) { platRun({"/usr/bin/xdotool", "key", key}, 10, {"DISPLAY=" + display}); }

void PrivateScreen::typeText(const char* text)
{
    platRun({"/usr/bin/xdotool", "type", "--delay", "30", text}, 30, {"DISPLAY=" + display});
}

bool DemoRun::hideScene(int segment)
{
    std::string segments = dir.read("demo.segments");
    // The newline is part of the search text so that segment 1 does not match "SEGMENT:12".
    const size_t from = segments.find("SEGMENT:" + std::to_string(segment) + "\n");
    if (from == std::string::npos) return false;
    const size_t end = segments.find("SEGMENT_END", from);
    const std::string on = "ENABLED:1\nNAME:Effect\n", off = "ENABLED:0\nNAME:Effect\n";
    // Both texts have the same length, so end stays valid while replacing. When no match is left,
    // find returns npos, which is never below end, and the loop stops.
    for (size_t at = segments.find(on, from); at < end; at = segments.find(on, at))
        segments.replace(at, on.size(), off);
    dir.write("demo.segments", segments);
    return true;
}

int colourDistance(const uint8_t a[3], const uint8_t b[3])
{
    return abs(a[0] - b[0]) + abs(a[1] - b[1]) + abs(a[2] - b[2]);
}

bool PrivateScreen::waitForChange(int x, int y, const uint8_t from[3], uint8_t seen[3])
{
    // Up to a minute: a loaded machine renders the first frames of a new scene slowly.
    for (int tries = 0; tries < 300; tries++) {
        if (!pixel(x, y, seen)) return false;
        // Small differences count as noise: (10, 10, 10) to (14, 14, 14) sums to 12 and is no
        // change, while (15, 14, 14) sums to 13 and is.
        if (colourDistance(from, seen) > 12) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

bool PrivateScreen::waitToSettle(int x, int y, uint8_t seen[3])
{
    for (int tries = 0; tries < 60; tries++) {
        uint8_t now[3];
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (!pixel(x, y, now)) return false;
        // The first round compares with the colour the caller left in seen, so seen must be filled
        // beforehand, for example by waitForChange.
        bool same = colourDistance(now, seen) <= 2;
        memcpy(seen, now, 3);
        if (same) return true;
    }
    return false;
}

bool haveDisplay()
{
    const char* display = getenv("DISPLAY");
    return display && display[0];
}

static uint32_t bigEndian32(const std::string& b, size_t at)
{
    // Each char goes through uint8_t first; otherwise a byte of 0x80 or more could be
    // sign-extended and set the higher bits.
    return (uint32_t)(uint8_t)b[at] << 24 | (uint32_t)(uint8_t)b[at + 1] << 16 | (uint32_t)(uint8_t)b[at + 2] << 8 |
           (uint8_t)b[at + 3];
}

// Channel value of a pixel under a mask, scaled to 8 bits.
static uint8_t maskedChannel(uint32_t pixel, uint32_t mask)
{
    // A zero mask has no lowest set bit, so the loop below would never end.
    if (!mask) return 0;
    int shift = 0;
    while (!(mask & 1)) {
        mask >>= 1;
        shift++;
    }
    // Mask 0xF800 becomes 31 after 11 shifts; a channel value of 16 then gives 16 * 255 / 31 =
    // 131, and 31 gives 255.
    return (uint8_t)(((pixel >> shift) & mask) * 255 / mask);
}

bool PrivateScreen::pixel(int x, int y, uint8_t rgb[3])
{
    PlatProcess dump;
    if (!platSpawn(&dump, {"/usr/bin/xwd", "-root", "-silent"}, "", {"DISPLAY=" + display})) return false;
    if (platWaitExit(&dump, 30) != 0) return false;
    // The window dump: a header of big-endian words, the window name, a colour map, then the pixels.
    const std::string& b = dump.output;
    if (b.size() < 100) return false;
    uint32_t headerSize = bigEndian32(b, 0), width = bigEndian32(b, 16), height = bigEndian32(b, 20);
    uint32_t byteOrder = bigEndian32(b, 28), bitsPerPixel = bigEndian32(b, 44), bytesPerLine = bigEndian32(b, 48);
    uint32_t redMask = bigEndian32(b, 56), greenMask = bigEndian32(b, 60), blueMask = bigEndian32(b, 64);
    uint32_t colours = bigEndian32(b, 76);
    // Servers pack 24-bit colour in three or four bytes a pixel.
    int bytes = (int)bitsPerPixel / 8;
    if ((bytes != 3 && bytes != 4) || x < 0 || y < 0 || (uint32_t)x >= width || (uint32_t)y >= height) return false;
    // Colour map entries take 12 bytes each. Rows are stepped by bytesPerLine, not width * bytes,
    // since a row may end in padding.
    size_t at = (size_t)headerSize + (size_t)colours * 12 + (size_t)y * bytesPerLine + (size_t)x * bytes;
    if (at + bytes > b.size()) return false;
    uint32_t p = 0;
    for (int i = 0; i < bytes; i++) {
        uint32_t byte = (uint8_t)b[at + i];
        // Order 0 means the lowest byte comes first: bytes 33 22 11 00 (hex) make 0x00112233, and
        // any other order reads them the opposite way.
        p |= byteOrder == 0 ? byte << (8 * i) : byte << (8 * (bytes - 1 - i));
    }
    rgb[0] = maskedChannel(p, redMask);
    rgb[1] = maskedChannel(p, greenMask);
    rgb[2] = maskedChannel(p, blueMask);
    return true;
}
