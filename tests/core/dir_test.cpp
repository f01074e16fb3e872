// Directory listings and the change hash of a directory, on a scratch tree built by each test.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/dir.h"
#include "platform/plat_fs.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace {

// Each test builds a small tree on disk or a listing by hand, calls the directory code on it, and
// compares the result with values worked out in the test. A listing is a linked list, which the
// helper flattens into a vector of name and kind so that one expectation covers content and order
// together. Listings go back through directoryFree, the one from a failed scan included. Where the
// log text matters, the capture is created before the call that may write to it.
struct Listed {
    std::string name;
    bool isDirectory;
    bool operator==(const Listed& o) const { return name == o.name && isDirectory == o.isDirectory; }
};

std::vector<Listed> entries(const DirListing* listing)
{
    // Names are copied into strings, so the result stays valid after directoryFree. The listing
    // itself is read through, so a null one has to be ruled out first.
    std::vector<Listed> out;
    for (const DirEntry* e = listing->head; e; e = e->next) {
        // A subdirectory shows up as one entry with no children: the scan does not descend.
        EXPECT_EQ(e->children, nullptr);
        out.push_back({e->name, e->isDirectory});
    }
    return out;
}

void setMtime(const std::string& path, int secondsAgo)
{
    std::filesystem::last_write_time(path,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
}

TEST(Directory, ListsFilesAndDirectoriesSortedWithoutDotEntries)
{
    TempDir dir;
    // Written as b, then a, so creation order cannot pass for sorted order.
    dir.write("b", "2");
    dir.write("a", "1");
    dir.write("c/nested", "3");
    LogCapture log;
    DirListing* listing = directoryScan(dir.path.c_str());
    ASSERT_TRUE(listing);
    EXPECT_STREQ(listing->path, dir.path.c_str());
    EXPECT_EQ(entries(listing), (std::vector<Listed>{{"a", false}, {"b", false}, {"c", true}}));
    directoryFree(listing);
    EXPECT_EQ(log.text, "");
}

TEST(Directory, EmptyPathListsTheWorkingDirectory)
{
    TempDir dir;
    dir.write("only", "");
    std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    DirListing* listing = directoryScan("");
    // The working directory belongs to the whole process, so it is put back before ASSERT_TRUE can
    // return from the test.
    std::filesystem::current_path(cwd);
    ASSERT_TRUE(listing);
    EXPECT_STREQ(listing->path, ".");
    EXPECT_EQ(entries(listing), (std::vector<Listed>{{"only", false}}));
    directoryFree(listing);
}

TEST(Directory, MissingDirectoryGivesTheErrorLineAndAnEmptyListing)
{
    TempDir dir;
    std::string missing = dir.file("nope");
    LogCapture log;
    DirListing* listing = directoryScan(missing.c_str());
    // A failed open still gives a listing that has to be freed; only its head is null.
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->head, nullptr);
    EXPECT_EQ(listing->path, missing);
    EXPECT_EQ(log.text, "\x1b[31m[directoryScan :   99]\"Failed to open directory:<" + missing + ">\"\x1b[39m\n");
    directoryFree(listing);
    directoryFree(nullptr);
}

TEST(Directory, ListingsBuiltByHandKeepAppendOrder)
{
    DirListing* listing = dirListingCreate("zq2018/gfx");
    ASSERT_TRUE(listing);
    // The names go in against alphabetical order, so a sort on append would show.
    ASSERT_TRUE(dirEntryAppend(listing, "2_b.png", false));
    ASSERT_TRUE(dirEntryAppend(listing, "1_a.png", false));
    EXPECT_STREQ(listing->path, "zq2018/gfx");
    EXPECT_EQ(entries(listing), (std::vector<Listed>{{"2_b.png", false}, {"1_a.png", false}}));
    directoryFree(listing);
}

// The hash sums, over the files only, the low 32 bits of the write time in 100-ns ticks since 1601
// and the low 32 bits of the size.
TEST(Directory, HashSumsFileTimesAndSizes)
{
    TempDir dir;
    dir.write("a", "12345");
    dir.write("b", "");
    dir.write("sub/x", "ignored");
    uint32_t expected = 0;
    for (const char* name : {"a", "b"}) {
        PlatFileStat st;
        ASSERT_TRUE(platStat(dir.file(name).c_str(), &st));
        // The file time counts from 1970, so the seconds from 1601 to 1970 are added before
        // scaling to ticks. Nanoseconds are cut to whole ticks: 250 ns adds 2.
        uint64_t ticks = (uint64_t)(st.mtime + 11644473600LL) * 10000000ull + (uint64_t)st.mtimeNs / 100;
        // Both parts are cut to 32 bits and the sum wraps, so the order in which files are visited
        // does not matter. The empty file adds its time alone.
        expected += (uint32_t)ticks + (uint32_t)st.size;
    }
    EXPECT_EQ(hashdirectory(dir.path.c_str()), expected);
    EXPECT_EQ(hashdirectory((dir.path + "/").c_str()), expected);
    EXPECT_EQ(hashdirectory((dir.path + "\\").c_str()), expected);
}

TEST(Directory, HashFollowsFileChangesButNotNestedOnes)
{
    TempDir dir;
    dir.write("a", "1");
    dir.write("b", "2");
    dir.write("sub/x", "3");
    setMtime(dir.file("a"), 100);
    setMtime(dir.file("b"), 100);
    const char* path = dir.path.c_str();
    // Steps run in order on one tree: the removal needs the file that the step before it added.
    struct Step {
        const char* what;
        void (*change)(const TempDir&);
        bool changes;
    } steps[] = {
        {"nothing", [](const TempDir&) {}, false},
        {"write time", [](const TempDir& d) { setMtime(d.file("a"), 50); }, true},
        {"size, same time",
         [](const TempDir& d) {
             // Rewriting moves the write time, so it is saved and restored. Only the size then
             // differs, 1 byte to 2.
             auto t = std::filesystem::last_write_time(d.file("b"));
             d.write("b", "22");
             std::filesystem::last_write_time(d.file("b"), t);
         },
         true},
        {"file added", [](const TempDir& d) { d.write("c", ""); }, true},
        {"file removed", [](const TempDir& d) { std::filesystem::remove(d.file("c")); }, true},
        {"nested file changed", [](const TempDir& d) { d.write("sub/x", "3333"); }, false},
    };
    uint32_t before = hashdirectory(path);
    for (const Step& s : steps) {
        s.change(dir);
        uint32_t after = hashdirectory(path);
        EXPECT_EQ(after != before, s.changes) << s.what;
        // Each step is judged against the one before it, not against the starting tree.
        before = after;
    }
}

TEST(Directory, HashOfAMissingDirectoryIsZeroWithTheErrorLine)
{
    TempDir dir;
    std::string missing = dir.file("nope");
    LogCapture log;
    EXPECT_EQ(hashdirectory(missing.c_str()), 0u);
    EXPECT_EQ(log.text, "\x1b[31m[hashdirectory :   53]\"Failed to inspect directory:" + missing + "/*\"\x1b[39m\n");
}

}  // namespace
