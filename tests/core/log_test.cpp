// The log line format, byte for byte.
#include <gtest/gtest.h>

#include "core/log.h"
#include "tests/support/log_capture.h"

namespace {

TEST(Log, LinesAreByteExact)
{
    struct Case {
        int level;
        const char* func;
        int line;
        const char* text;
        const char* expected;
    } cases[] = {
        {LOG_INFO, "dataSetBasePath", 57, "New base path for assets:<>",
         "[dataSetBasePath :   57]\"New base path for assets:<>\"\x1b[39m\n"},
        {LOG_ERROR, "die", 238, "failed to init bass\\n", "\x1b[31m[die :  238]\"failed to init bass\\n\"\x1b[39m\n"},
        {LOG_WARNING, "f", 10000, "w", "\x1b[33m[f : 10000]\"w\"\x1b[39m\n"},
        {LOG_INFO, "g", 7, "", "[g :    7]\"\"\x1b[39m\n"},
    };
    for (const Case& c : cases) {
        LogCapture capture;
        logPrint(c.level, c.func, c.line, "%s", c.text);
        EXPECT_EQ(capture.text, c.expected);
    }
}

TEST(Log, PlainLinesHaveNoPrefixOrReset)
{
    LogCapture capture;
    logPlain("mainloop!\n");
    logPlain("resource:%s already registered\n", "x.vsh");
    EXPECT_EQ(capture.text, "mainloop!\nresource:x.vsh already registered\n");
}

// Text from files may hold any byte: in the message a control character is written as \xHH, so that no escape
// sequence reaches the terminal; tabs, line breaks and bytes of UTF-8 text stay, as does the log's own colour.
TEST(Log, ControlCharactersInMessagesAreEscaped)
{
    struct Case {
        const char* text;
        const char* shown;
    } cases[] = {
        {"a\x1b[2Jb", "a\\x1b[2Jb"},
        {"line\r\n", "line\\x0d\n"},
        {"\x07\x7f\x01", "\\x07\\x7f\\x01"},
        {"tab\there \xc3\xa9", "tab\there \xc3\xa9"},
    };
    for (const Case& c : cases) {
        LogCapture capture;
        LOG_W("f", 2, "<%s>", c.text);
        EXPECT_EQ(capture.text, std::string("\x1b[33m[f :    2]\"<") + c.shown + ">\"\x1b[39m\n") << c.shown;
    }
    // Long messages take the same road.
    std::string big(3000, 'x');
    LogCapture capture;
    logPlain("%s\x1b%s\n", big.c_str(), big.c_str());
    EXPECT_EQ(capture.text, big + "\\x1b" + big + "\n");
}

TEST(Log, LongMessagesAreWrittenWhole)
{
    std::string big(5000, 'x');
    LogCapture capture;
    LOG_E("f", 1, "%s", big.c_str());
    EXPECT_EQ(capture.text, "\x1b[31m[f :    1]\"" + big + "\"\x1b[39m\n");
}

}  // namespace
