// log_capture.h - collects what the log writes while a test runs.
#pragma once
#include <string>

// Captures every log write between construction and destruction (standard output stays quiet).
struct LogCapture {
    std::string text;
    LogCapture();
    ~LogCapture();
    bool contains(const std::string& s) const { return text.find(s) != std::string::npos; }
};
