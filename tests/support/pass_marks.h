// pass_marks.h - records the pass-family marks (engine/pass_probe.h) made while it lives, as words
// "<family>+" at a begin and "<family>-" at an end, joined by single spaces.
#pragma once
#include <string>

#include "engine/pass_probe.h"

struct PassMarks {
    std::string marks;
    PassMarks() { passProbeSetHook(record, this); }
    ~PassMarks() { passProbeSetHook(nullptr, nullptr); }
    PassMarks(const PassMarks&) = delete;
    PassMarks& operator=(const PassMarks&) = delete;
    static void record(PassFamily family, int begin, void* user)
    {
        std::string& m = ((PassMarks*)user)->marks;
        m += (m.empty() ? "" : " ") + std::string(passFamilyNames[family]) + (begin ? "+" : "-");
    }
};
