// mesh_text.h - what the two mesh writers share: big-endian appends to a byte string, and the line reader of
// their text sources ('#' comments, blank lines, the first line that cannot be read reported by number).
#pragma once
#include <stdint.h>
#include <string.h>

#include <functional>
#include <sstream>
#include <string>

inline void meshPutBE32(std::string& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back((char)(v >> shift));
}
inline void meshPutBE16(std::string& out, uint32_t v)
{
    out.push_back((char)(v >> 8));
    out.push_back((char)v);
}
inline void meshPutBEFloat(std::string& out, float f)
{
    uint32_t bits;
    memcpy(&bits, &f, 4);
    meshPutBE32(out, bits);
}

// Calls read(key, words) for every line with a word, its comment cut; read returns false for a line it cannot
// read. A line with words left over is not read either. False with "line N: ..." in error at the first such line.
inline bool meshReadLines(const std::string& text,
                          const std::function<bool(const std::string&, std::istringstream&)>& read, std::string* error)
{
    std::istringstream in(text);
    std::string line;
    for (int lineNumber = 1; std::getline(in, line); lineNumber++) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string key, extra;
        if (!(words >> key)) continue;
        bool ok = read(key, words);
        words.clear();
        if (!ok || words >> extra) {
            if (error) *error = "line " + std::to_string(lineNumber) + ": cannot read \"" + line + "\"";
            return false;
        }
    }
    return true;
}
