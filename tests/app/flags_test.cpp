// Command-line options: compared without regard to case, anywhere after the program name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/cmdline.h"

namespace {

// Runs has_command_line_flag over a table of argument lists, each placed behind a program name in
// g_argc and g_argv. The table pins whole-argument matching: neither "-winleft" nor "--win" counts
// as "-win".
struct FlagCase {
    std::vector<std::string> args;  // after the program name
    const char* flag;
    int expected;
};

TEST(CommandLine, FlagsIgnoreCaseAndPosition)
{
    const FlagCase cases[] = {
        {{"-debug"}, "-debug", 1},
        {{"-DEBUG"}, "-debug", 1},
        {{"-Win"}, "-win", 1},
        {{"foo", "bar", "-debug"}, "-debug", 1},
        {{"-winleft", "100"}, "-win", 0},
        {{"-debugx"}, "-debug", 0},
        {{}, "-win", 0},
        {{"--win"}, "-win", 0},
    };
    for (const FlagCase& c : cases) {
        std::vector<std::string> storage = {"demo"};
        storage.insert(storage.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        // Pointers are taken only once storage is complete, because growing the vector could move
        // the strings they point into.
        for (std::string& s : storage) argv.push_back(&s[0]);
        g_argc = (int)argv.size();
        g_argv = argv.data();
        EXPECT_EQ(has_command_line_flag(c.flag), c.expected) << c.flag << " among " << storage.size() - 1;
    }
    // The program name itself never counts.
    std::string self = "-win";
    char* only[] = {&self[0]};
    g_argc = 1;
    g_argv = only;
    EXPECT_EQ(has_command_line_flag("-win"), 0);
    // The globals point at locals of this test, so they are cleared before those go away.
    g_argc = 0;
    g_argv = nullptr;
}

}  // namespace
