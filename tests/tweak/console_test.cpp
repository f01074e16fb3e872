// console_test.cpp - key sequences into the console: toggling, typing, execution, completion, history, scrolling.
// Each case starts from a closed, empty console over a small registry built in the fixture.
#include "tweak/console.h"

#include <gtest/gtest.h>
#include <string.h>

#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/timer.h"
#include "platform/plat_sys.h"
#include "tests/support/log_capture.h"
#include "tweak/cvar.h"

namespace {

// Key codes without a character, as the window layer delivers them.
const int kLeft = 267, kUp = 268, kRight = 269, kDown = 270, kHome = 271, kEnd = 272, kDelete = 273, kBackspace = 274,
          kEscape = 275;

// A key sequence: characters of a text, key codes, or both joined.
struct Keys {
    std::vector<int> codes;
    // Not explicit, so a plain literal can be passed where Keys is expected. The cast keeps bytes
    // above 127 positive: \xe9 becomes 233 and not a negative code.
    Keys(const char* text)
    {
        for (const char* p = text; *p; p++) codes.push_back((unsigned char)*p);
    }
    Keys(std::initializer_list<int> list) : codes(list) {}
    Keys(const std::string& text) : Keys(text.c_str()) {}
    // Returns a joined copy and leaves both operands as they were, which lets a case mix typed
    // text with bare key codes.
    Keys operator+(const Keys& more) const
    {
        Keys all = *this;
        all.codes.insert(all.codes.end(), more.codes.begin(), more.codes.end());
        return all;
    }
};

// Fixture that owns the records the registry links to, and gives tests short ways to type keys and
// read back the console's state.
class ConsoleTest : public ::testing::Test {
protected:
    std::deque<Cvar> records;  // stable addresses
    LogCapture log;

    // Also called by tests between their cases. The registry is reset before the names are
    // registered again, since a name still present would be refused. fx_idx goes in ahead of
    // fx_gtime, and the completion cases rely on that order.
    void SetUp() override
    {
        CvarRegistryReset();
        g_console = Console{};
        addFloat("fx_idx");
        addFloat("fx_gtime");
        addFloat("edgedetect_factor");
        const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
        CvarRegisterColor(fresh(), "post_tint", grey);
    }
    // Empties the registry while the records still exist; they are destroyed with the fixture,
    // after this call.
    void TearDown() override
    {
        CvarRegistryReset();
        g_console = Console{};
    }
    Cvar* fresh()
    {
        records.emplace_back();
        memset(&records.back(), 0, sizeof(Cvar));
        return &records.back();
    }
    // The limits 0 and 1 do not clamp what the console sets: cases type 5 or 9 and expect to read
    // exactly that.
    void addFloat(const char* name) { CvarRegisterFloat(fresh(), name, 0.0f, 0.0f, 1.0f); }
    static void press(const Keys& keys)
    {
        for (int k : keys.codes) consoleKey(k);
    }
    static std::string current() { return g_console.screen[g_console.line]; }
    // Includes the current line, so after a command that prints, the last element is the new empty
    // line.
    static std::vector<std::string> screen()
    {
        std::vector<std::string> lines;
        for (int i = 0; i <= g_console.line; i++) lines.push_back(g_console.screen[i]);
        return lines;
    }
    // Oldest entry first, newest last.
    static std::vector<std::string> history()
    {
        return std::vector<std::string>(g_console.history, g_console.history + g_console.historyCount);
    }
    // The name must be registered, because the result of CvarFind is used without a check.
    static std::string valueText(const char* name) { return CvarFind(name)->valueText; }
};

TEST_F(ConsoleTest, KeySequences)
{
    // The leading back-quote opens the console, and "0.00000" means fx_idx kept its default text.
    // The stored text and the number can differ: "fx_idx 5 6" stores "5 6" but reads as 5. The
    // low-byte rule also accounts for the arrow cases: kRight is 269, or 0x10D, whose low byte 13
    // is the carriage return, while kBackspace, 274, ends in 18 and deletes nothing. In the last
    // case 0x160 ends in 0x60, the back-quote.
    struct Case {
        const char* what;
        Keys keys;
        std::vector<std::string> screen;  // lines 0 up to the current one
        std::vector<std::string> history;
        std::string fxIdx;  // value text of fx_idx afterwards
        float fxValue;
    } cases[] = {
        {"closed console ignores keys", Keys("fx_idx 5\r") + Keys({kRight, 8, 9, 'L'}), {""}, {}, "0.00000", 0.0f},
        {"set and print", Keys("`fx_idx 5\r"), {"fx_idx 5", "fx_idx = 5", ""}, {"fx_idx 5"}, "5", 5.0f},
        {"value text is all after the name",
         Keys("`fx_idx 5 6\r"),
         {"fx_idx 5 6", "fx_idx = 5", ""},
         {"fx_idx 5 6"},
         "5 6",
         5.0f},
        {"one separator only", Keys("`fx_idx  3\r"), {"fx_idx  3", "fx_idx = 3", ""}, {"fx_idx  3"}, " 3", 3.0f},
        {"leading blanks before the name",
         Keys("`  fx_idx 7\r"),
         {"  fx_idx 7", "fx_idx = 7", ""},
         {"  fx_idx 7"},
         "7",
         7.0f},
        {"right arrow executes",
         Keys("`fx_idx 4") + Keys({kRight}),
         {"fx_idx 4", "fx_idx = 4", ""},
         {"fx_idx 4"},
         "4",
         4.0f},
        {"other key codes do nothing",
         Keys("`fx") + Keys({kLeft, kUp, kDown, kHome, kEnd, kDelete, kEscape, 27}),
         {"fx"},
         {},
         "0.00000",
         0.0f},
        {"backspace code then character",
         Keys("`fx_idy") + Keys({kBackspace, 8}) + Keys("x 2\r"),
         {"fx_idx 2", "fx_idx = 2", ""},
         {"fx_idx 2"},
         "2",
         2.0f},
        {"backspace on an empty line", Keys("`") + Keys({8, 8}) + Keys("a"), {"a"}, {}, "0.00000", 0.0f},
        {"tab completes the first match", Keys("`fx_\t"), {"fx_idx "}, {}, "0.00000", 0.0f},
        {"tab completes a later group",
         Keys("`fx_g\t9\r"),
         {"fx_gtime 9", "fx_gtime = 9", ""},
         {"fx_gtime 9"},
         "0.00000",
         0.0f},
        {"tab without a match", Keys("`zz\t"), {"zz"}, {}, "0.00000", 0.0f},
        {"tab on an empty line", Keys("`\t"), {""}, {}, "0.00000", 0.0f},
        {"blank line stays and is not remembered", Keys("`   \r"), {"   "}, {}, "0.00000", 0.0f},
        {"empty line does nothing", Keys("`\r\r"), {""}, {}, "0.00000", 0.0f},
        {"show one variable", Keys("`fx_idx\r"), {"fx_idx", "fx_idx = 0.00000", ""}, {"fx_idx"}, "0.00000", 0.0f},
        {"show a colour",
         Keys("`post_tint\r"),
         {"post_tint", "post_tint = 0.000000 ()", ""},
         {"post_tint"},
         "0.00000",
         0.0f},
        {"unknown name", Keys("`nope\r"), {"nope", "Variable nope not found", ""}, {"nope"}, "0.00000", 0.0f},
        {"unknown name with a value",
         Keys("`nope 3\r"),
         {"nope 3", "Variable nope not found", ""},
         {"nope 3"},
         "0.00000",
         0.0f},
        {"resettimer prints nothing", Keys("`resettimer\r"), {"resettimer", ""}, {"resettimer"}, "0.00000", 0.0f},
        {"capital L recalls, never typed", Keys("`L"), {""}, {}, "0.00000", 0.0f},
        {"capital M recalls, never typed", Keys("`M"), {""}, {}, "0.00000", 0.0f},
        {"lower-case l and m are typed", Keys("`lm"), {"lm"}, {}, "0.00000", 0.0f},
        {"marks that are typed", Keys("`a-b.c/d_e 9"), {"a-b.c/d_e 9"}, {}, "0.00000", 0.0f},
        {"everything else is ignored", Keys("`a+b=c,d:e!\x7f\xe9"), {"abcde"}, {}, "0.00000", 0.0f},
        {"back-quote is never typed", Keys("`fx``_idx 1\r"), {"fx_idx 1", "fx_idx = 1", ""}, {"fx_idx 1"}, "1", 1.0f},
        {"closing keeps the line", Keys("`fx`x`_"), {"fx_"}, {}, "0.00000", 0.0f},
        {"only the low byte of a code counts", Keys({0x160}) + Keys("a"), {"a"}, {}, "0.00000", 0.0f},
    };
    for (const Case& c : cases) {
        // Wipes what the previous case left in the console and the registry; without it, text and
        // history would carry over.
        SetUp();
        press(c.keys);
        EXPECT_EQ(screen(), c.screen) << c.what;
        EXPECT_EQ(g_console.cursor, (int)current().size()) << c.what;
        EXPECT_EQ(history(), c.history) << c.what;
        // At rest the browse position is one past the newest entry, so the next 'L' recalls the
        // newest.
        EXPECT_EQ(g_console.browse, g_console.historyCount) << c.what;
        EXPECT_EQ(valueText("fx_idx"), c.fxIdx) << c.what;
        EXPECT_EQ(CvarFind("fx_idx")->value, c.fxValue) << c.what;
    }
}

TEST_F(ConsoleTest, OpenAndClosedState)
{
    EXPECT_EQ(g_console.open, 0);
    press("`");
    EXPECT_EQ(g_console.open, 1);
    press("`");
    EXPECT_EQ(g_console.open, 0);
}

TEST_F(ConsoleTest, HistoryKeepsTheLastFiveAndBrowsesBothWays)
{
    press("`");
    // Six commands for five places: the first one, "fx_idx 1", must drop out.
    for (int i = 1; i <= 6; i++) press(Keys("fx_idx " + std::to_string(i) + "\r"));
    EXPECT_EQ(history(), (std::vector<std::string>{"fx_idx 2", "fx_idx 3", "fx_idx 4", "fx_idx 5", "fx_idx 6"}));
    EXPECT_EQ(g_console.browse, 5);
    // Newest first; a sixth 'L' stays on the oldest.
    for (const char* want : {"fx_idx 6", "fx_idx 5", "fx_idx 4", "fx_idx 3", "fx_idx 2", "fx_idx 2"}) {
        press("L");
        EXPECT_EQ(current(), want);
        EXPECT_EQ(g_console.cursor, (int)strlen(want));
    }
    // Starts from the oldest entry, where the loop above ended, so the first 'M' gives "fx_idx 3".
    // The extra one at the end stays on "fx_idx 6".
    for (const char* want : {"fx_idx 3", "fx_idx 4", "fx_idx 5", "fx_idx 6", "fx_idx 6"}) {
        press("M");
        EXPECT_EQ(current(), want);
    }
    // A recalled line runs as typed and becomes the newest entry.
    press("L\r");
    // The 'M' presses ended on "fx_idx 6", so one 'L' steps back to "fx_idx 5". Running it appends
    // a second copy and pushes out "fx_idx 2", leaving 3, 4, 5, 6, 5.
    EXPECT_EQ(valueText("fx_idx"), "5");
    EXPECT_EQ(history().back(), "fx_idx 5");
    EXPECT_EQ(history().front(), "fx_idx 3");
}

TEST_F(ConsoleTest, LineHoldsAtMost255Characters)
{
    press("`");
    // The last 45 characters are dropped, not wrapped to the next line.
    press(Keys(std::string(300, 'a')));
    EXPECT_EQ(g_console.cursor, 255);
    EXPECT_EQ(current(), std::string(255, 'a'));
    // A full line still executes; its history entry is the whole line.
    press("\r");
    // The reply is cut at 255 characters as well: "Variable " takes 9, which leaves 246 for the
    // name and no room for " not found".
    EXPECT_EQ(g_console.screen[1], "Variable " + std::string(246, 'a'));
    EXPECT_EQ(history(), (std::vector<std::string>{std::string(255, 'a')}));
}

TEST_F(ConsoleTest, TabCompletionStaysInsideTheLine)
{
    // Completion adds the name and then a blank, within 255 characters. A name of 254 leaves
    // exactly one place for the blank, one of 255 leaves none, and one of 600 is itself cut.
    struct Case {
        size_t nameLength;
        std::string line;  // what completion leaves
    } cases[] = {
        {254, std::string("fx_") + std::string(251, 'q') + " "},
        {255, std::string("fx_") + std::string(252, 'q')},
        {600, std::string("fx_") + std::string(252, 'q')},
    };
    for (const Case& c : cases) {
        // Removes the long name of the previous case, which would otherwise match "fx_q" first.
        SetUp();
        std::string name = "fx_" + std::string(c.nameLength - 3, 'q');
        // fx_idx and fx_gtime stand first in the group; "fx_q" matches only the long name.
        addFloat(name.c_str());
        press("`fx_q\t");
        EXPECT_EQ(current(), c.line) << c.nameLength;
        EXPECT_EQ(g_console.cursor, (int)c.line.size()) << c.nameLength;
        // The next row still begins with a zero, so nothing of the long name has spilled into it.
        EXPECT_EQ(g_console.screen[1][0], 0) << c.nameLength;
    }
}

TEST_F(ConsoleTest, VarsScrollsAndTheLastLineStillExecutes)
{
    for (int i = 0; i < 16; i++) addFloat(("zz_v" + std::to_string(i)).c_str());
    // 20 variables: edgedetect_factor, fx_idx, fx_gtime, post_tint, then zz_v0..zz_v15.
    press("`vars\r");
    // Rows run from 0 to 14. Once the last is reached, the text moves up and the current line
    // stays there.
    EXPECT_EQ(g_console.line, 14);
    EXPECT_EQ(current(), "");
    // One typed line and 20 printed lines on 15 rows: the first rows now show the 7th variable on.
    EXPECT_STREQ(g_console.screen[0], "zz_v2 = 0.00000");
    // Seven rows have scrolled away: the typed "vars" and the first six variables. Row 13
    // therefore holds the 20th variable, and row 14 is the empty input line.
    EXPECT_STREQ(g_console.screen[13], "zz_v15 = 0.00000");
    EXPECT_STREQ(g_console.screen[CONSOLE_LINES], "");
    press("fx_idx 9\r");
    EXPECT_EQ(valueText("fx_idx"), "9");
    EXPECT_EQ(g_console.line, 14);
    // The command was typed on row 14. Its own line end and that of the reply each scroll by one,
    // which takes it to row 12 and the reply to row 13.
    EXPECT_STREQ(g_console.screen[12], "fx_idx 9");
    EXPECT_STREQ(g_console.screen[13], "fx_idx = 9");
    EXPECT_STREQ(g_console.screen[14], "");
}

TEST_F(ConsoleTest, VarsListsEveryVariableInRegistryOrder)
{
    // fx_idx comes before fx_gtime because a group keeps its registration order; sorting by full
    // name would swap them.
    press("`vars\r");
    EXPECT_EQ(screen(), (std::vector<std::string>{"vars", "edgedetect_factor = 0.00000", "fx_idx = 0.00000",
                                                  "fx_gtime = 0.00000", "post_tint = 0.000000 ()", ""}));
}

TEST_F(ConsoleTest, PrintCutsAtTheLineAndMovesOn)
{
    // The text is far longer than a row, and the rest must be lost rather than continue on row 1.
    consolePrint("%s", std::string(600, 'x').c_str());
    EXPECT_EQ(std::string(g_console.screen[0]), std::string(255, 'x'));
    EXPECT_EQ(g_console.line, 1);
    EXPECT_EQ(g_console.cursor, 0);
    // A print continues a line already begun.
    consolePutChar('>');
    // Printing starts at the cursor, so the number follows the '>' instead of replacing it.
    consolePrint("%d", 42);
    EXPECT_STREQ(g_console.screen[1], ">42");
}

// Stands in for the machine's counter, so the test moves time by assignment and never waits.
int64_t g_ticks = 0;
int64_t fakeCounter() { return g_ticks; }

TEST_F(ConsoleTest, ResettimerRestartsBothClocks)
{
    platSetCounterSource(fakeCounter);
    const int64_t second = platCounterFrequency();
    g_ticks = 100 * second;
    // Starts the clocks at second 100, so that at second 110 they read 10.
    timerRestartClocks();
    g_ticks = 110 * second;
    EXPECT_NEAR(timerClockA(1.0f), 10.0f, 1e-3f);
    // Typed while the counter stands at second 110. At 112 a restarted clock reads 2, where one
    // left alone would read 12.
    press("`resettimer\r");
    g_ticks = 112 * second;
    EXPECT_NEAR(timerClockA(1.0f), 2.0f, 1e-3f);
    EXPECT_NEAR(timerClockB(1.0f), 2.0f, 1e-3f);
    // Takes the fake counter out again, so that later tests do not run on a clock that stands
    // still.
    platSetCounterSource(nullptr);
}

}  // namespace
