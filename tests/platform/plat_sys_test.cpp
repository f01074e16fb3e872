// The replaceable high-resolution counter, and the restart with huge pages.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/plat_process.h"
#include "platform/plat_sys.h"

namespace {

int64_t g_ticks = 0;
int64_t fake() { return g_ticks; }

TEST(PlatSys, CounterSourceCanBeReplaced)
{
    platSetCounterSource(fake);
    g_ticks = 3 * platCounterFrequency() / 2;
    EXPECT_EQ(platCounter(), g_ticks);
    EXPECT_DOUBLE_EQ(platCounterSeconds(), 1.5);
    platSetCounterSource(nullptr);
    int64_t a = platCounter();
    int64_t b = platCounter();
    EXPECT_GE(b, a) << "the real counter is monotonic";
    EXPECT_GT(platCounterFrequency(), 0);
}

// Run by the test below in a child process of this test program: says it started, asks for the restart
// (a restart runs this again from the top) and prints what the C runtime was told.
TEST(PlatSys, DISABLED_HugePagesChild)
{
    if (!getenv("PLAT_HUGE_CHILD")) return;
    printf("entered\n");
    fflush(stdout);
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> words;
    std::stringstream split(all);
    for (std::string word; std::getline(split, word, '\0');) words.push_back(word);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    platUseHugePages(argv.data());
    const char* tunables = getenv("GLIBC_TUNABLES");
    printf("tunables=[%s]\n", tunables ? tunables : "");
    fflush(stdout);
}

TEST(PlatSys, HugePagesRestartOnceAndKeepOtherTunables)
{
    std::ifstream modeFile("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string mode((std::istreambuf_iterator<char>(modeFile)), std::istreambuf_iterator<char>());
    // Only a kernel that gives huge pages on request needs the restart.
    bool restarts = mode.find("[madvise]") != std::string::npos;
    struct Case {
        const char* given;
        const char* afterRestart;  // what the program runs with when it restarts
    } cases[] = {
        {"", "glibc.malloc.hugetlb=1"},
        {"glibc.malloc.tcache_count=7", "glibc.malloc.tcache_count=7:glibc.malloc.hugetlb=1"},
        {"glibc.malloc.hugetlb=0", nullptr},  // asked for already (here: not to): no restart, unchanged
    };
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("GLIBC_TUNABLES=") + c.given + " with " + mode);
        PlatProcess p;
        ASSERT_TRUE(
            platSpawn(&p, {self, "--gtest_also_run_disabled_tests", "--gtest_filter=PlatSys.DISABLED_HugePagesChild"},
                      "", {"PLAT_HUGE_CHILD=1", std::string("GLIBC_TUNABLES=") + c.given}));
        ASSERT_EQ(platWaitExit(&p, 60.0), 0) << p.output;
        bool restart = restarts && c.afterRestart;
        size_t entered = 0;
        for (size_t at = p.output.find("entered\n"); at != std::string::npos; at = p.output.find("entered\n", at + 1))
            entered++;
        EXPECT_EQ(entered, restart ? 2u : 1u) << p.output;
        std::string expected = std::string("tunables=[") + (restart ? c.afterRestart : c.given) + "]\n";
        EXPECT_NE(p.output.find(expected), std::string::npos) << p.output;
    }
}

}  // namespace
