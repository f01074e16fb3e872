// log_capture.cpp - routes the log into a string for the test that owns the capture.
#include "tests/support/log_capture.h"

#include "core/log.h"

static void captureSink(const char* text, size_t length, void* user)
{
    static_cast<LogCapture*>(user)->text.append(text, length);
}

LogCapture::LogCapture()
{
    logSetSink(captureSink, this);
    logSetSinkOnly(1);
}

LogCapture::~LogCapture() { logSetSink(nullptr, nullptr); }
