// tracktool.cpp - writes a ".track" file from a readable text source and prints a track file back as text.
// Source: one key a line, "row value interpolation" (step, linear, smoothstep, quadratic or a code); '#' comments.
#include <errno.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/log.h"
#include "platform/plat_fs.h"
#include "tweak/sync.h"

// Converts tracks between text lines and a binary form: a little-endian 32-bit key count, then
// nine bytes a key for row, float bits and a signed interpolation code. build checks the whole
// source before it writes anything, while text prints keys as it reads them and reports damage
// through its exit status. A name's index in this table is the code stored in the file, so
// reordering the names would change the meaning of existing tracks.
static const char* kInterpNames[4] = {"step", "linear", "smoothstep", "quadratic"};

static void usage()
{
    fprintf(stderr, "usage: tracktool build <source.txt> <out.track>   write a track from its text source\n"
                    "       tracktool text <in.track>                  print a track as text source\n");
}

static bool parseInterp(const char* text, int* out)
{
    for (int i = 0; i < 4; i++)
        if (strcmp(text, kInterpNames[i]) == 0) {
            *out = i;
            return true;
        }
    char* end = nullptr;
    errno = 0;
    long v = strtol(text, &end, 10);
    // The whole word must be a number that fits the signed byte it is stored in, so "-1" passes
    // while "128" and "2x" fail.
    if (end == text || *end || errno || v < -128 || v > 127) return false;
    *out = (int)v;
    return true;
}

static void putLe32(std::string& out, uint32_t v)
{
    // Lowest byte first whatever the host's byte order: 258 becomes 02 01 00 00.
    for (int i = 0; i < 4; i++) out.push_back((char)(v >> (8 * i) & 255));
}

static int build(const char* sourcePath, const char* outPath)
{
    FILE* in = fopen(sourcePath, "r");
    if (!in) {
        fprintf(stderr, "tracktool: cannot open %s\n", sourcePath);
        return 1;
    }
    std::vector<SyncKey> keys;
    char line[512];
    int number = 0, errors = 0;
    while (fgets(line, sizeof(line), in)) {
        number++;
        char* hash = strchr(line, '#');
        if (hash) *hash = 0;
        // The fourth field exists only to catch surplus text: anything after the interpolation
        // makes n 4, which fails the n != 3 test.
        char rowText[128], valueText[128], interpText[128], extra[2];
        int n = sscanf(line, "%127s %127s %127s %1s", rowText, valueText, interpText, extra);
        // Blank and comment-only lines end up here, since sscanf returns EOF for them.
        if (n <= 0) continue;
        char* end = nullptr;
        errno = 0;
        long row = n >= 1 ? strtol(rowText, &end, 10) : 0;
        bool rowOk = end != rowText && !*end && !errno && row >= INT32_MIN && row <= INT32_MAX;
        errno = 0;
        float value = n >= 2 ? strtof(valueText, &end) : 0.0f;
        // strtof accepts "inf" and "nan", so isfinite has to refuse them; ERANGE catches values
        // outside the float range.
        bool valueOk = n >= 2 && end != valueText && !*end && isfinite(value) && errno != ERANGE;
        int interp = 0;
        bool interpOk = n >= 3 && parseInterp(interpText, &interp);
        // The first failing test names the problem, so the field count comes before the flags that
        // depend on it. A repeated row is refused too: 8 after 8 is not ascending.
        const char* problem = n != 3                                    ? "expected: row value interpolation"
                              : !rowOk                                  ? "row is not a 32-bit integer"
                              : !valueOk                                ? "value is not a finite float"
                              : !interpOk                               ? "unknown interpolation"
                              : !keys.empty() && row <= keys.back().row ? "rows must be strictly ascending"
                                                                        : nullptr;
        if (problem) {
            fprintf(stderr, "%s:%d: %s\n", sourcePath, number, problem);
            errors++;
            continue;
        }
        keys.push_back({(int)row, value, interp});
    }
    fclose(in);
    // Reached after the whole source is read, so one run reports every bad line and the old track
    // stays untouched.
    if (errors) return 1;

    std::string bytes;
    // A source without keys gives a valid four-byte track with count 0. The single key "16 1.5
    // linear" gives 01 00 00 00, 10 00 00 00, 00 00 C0 3F, 01.
    putLe32(bytes, (uint32_t)keys.size());
    for (const SyncKey& k : keys) {
        uint32_t bits;
        memcpy(&bits, &k.value, 4);
        putLe32(bytes, (uint32_t)k.row);
        putLe32(bytes, bits);
        bytes.push_back((char)(int8_t)k.interpolation);
    }
    // Beside the old track and renamed over it, so a failed write never leaves half a track.
    std::string temp = std::string(outPath) + ".tmp";
    FILE* out = fopen(temp.c_str(), "wb");
    bool ok = out && fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // Buffered bytes may reach the disk only at fclose, so its result counts as part of the write.
    if (out && fclose(out) != 0) ok = false;
    if (!ok || !platReplaceFile(temp.c_str(), outPath)) {
        remove(temp.c_str());
        fprintf(stderr, "tracktool: cannot write %s\n", outPath);
        return 1;
    }
    return 0;
}

static int32_t getLe32(const uint8_t* b) { return (int32_t)readLE32(b); }

static int text(const char* trackPath)
{
    FILE* in = fopen(trackPath, "rb");
    if (!in) {
        fprintf(stderr, "tracktool: cannot open %s\n", trackPath);
        return 1;
    }
    uint8_t b[9];
    int status = 0;
    if (fread(b, 1, 4, in) != 4) {
        fprintf(stderr, "tracktool: %s has no key count\n", trackPath);
        fclose(in);
        return 1;
    }
    int32_t count = getLe32(b);
    if (count < 0) {
        fprintf(stderr, "tracktool: %s has a negative key count %d\n", trackPath, (int)count);
        status = 1;
    }
    // Starts with '#', so build skips this line when the printed text is used as a source.
    logPlain("# %s: %d keys\n", trackPath, (int)count);
    int32_t previous = 0;
    for (int32_t i = 0; i < count; i++) {
        if (fread(b, 1, 9, in) != 9) {
            fprintf(stderr, "tracktool: %s is truncated after %d of %d keys\n", trackPath, (int)i, (int)count);
            status = 1;
            break;
        }
        int32_t row = getLe32(b);
        uint32_t bits = (uint32_t)getLe32(b + 4);
        float value;
        memcpy(&value, &bits, 4);
        int interp = (int)(int8_t)b[8];
        // A row out of order sets the exit status but is still printed. The first key is exempt
        // because previous holds no row yet, and a first row of -8 is allowed.
        if (i > 0 && row <= previous) {
            fprintf(stderr, "tracktool: %s key %d: row %d not after %d\n", trackPath, (int)i, (int)row, (int)previous);
            status = 1;
        }
        previous = row;
        // Nine significant digits are enough to restore the same float, and codes without a name
        // are printed as numbers, which parseInterp reads back.
        if (interp >= 0 && interp < 4)
            logPlain("%d %.9g %s\n", (int)row, value, kInterpNames[interp]);
        else
            logPlain("%d %.9g %d\n", (int)row, value, interp);
    }
    // Checked only if nothing failed before, because after a bad count or a truncated key the file
    // position says nothing about surplus bytes.
    if (status == 0 && fread(b, 1, 1, in) == 1) {
        fprintf(stderr, "tracktool: %s has bytes after its last key\n", trackPath);
        status = 1;
    }
    fclose(in);
    return status;
}

int main(int argc, char** argv)
{
    // Exit codes: 0 for success, 1 for a file that failed, 2 for a wrong command line.
    if (argc == 4 && strcmp(argv[1], "build") == 0) return build(argv[2], argv[3]);
    if (argc == 3 && strcmp(argv[1], "text") == 0) return text(argv[2]);
    usage();
    return 2;
}
