// The resource registry: duplicates, names without status, directory hashes and removal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/data.h"
#include "core/dir.h"
#include "core/ptrarray.h"
#include "core/resource.h"
#include "tests/support/archive_writer.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace {

// Checks a linked registry in which an entry is identified by name, callback and user pointer
// together, and new entries go to the front. The tests register files from a temporary directory,
// then compare the list, the return values and the captured log text. The registry, the mounted
// archives and the base path are global, so the fixture sets the path before each test and empties
// the rest afterwards.
void reloadA(void*) {}
// Has the same empty body as reloadA; a separate function is needed so that two entries can differ
// by callback alone.
void reloadB(void*) {}

class ResourceTest : public ::testing::Test {
protected:
    TempDir dir;
    LogCapture log;
    // Serve as user pointers: the tests compare their addresses, and their values play no part.
    int programA = 0, programB = 0;

    void SetUp() override
    {
        dataSetBasePath((dir.path + "/").c_str());
        // Drops anything logged during set-up, because the tests compare the whole captured text
        // and not just its end.
        log.text.clear();
    }
    // Each pass removes the current head by its own triple, so the loop ends only because an exact
    // match is really unlinked. Archives are likewise closed from slot 0 until the count drops to
    // zero. This runs before the fixture's members are destroyed, so archives inside the temporary
    // directory are closed while dir still exists.
    void TearDown() override
    {
        while (ResourceEntry* e = resEntries()) resUnregister(e->name, e->callback, e->user);
        while (dataArchives()->count) dataArchiveClose((DataArchive*)dataArchives()->items[0]);
        dataSetBasePath("");
    }
    int count() const
    {
        int n = 0;
        for (ResourceEntry* e = resEntries(); e; e = e->next) n++;
        return n;
    }
};

TEST_F(ResourceTest, DuplicatesPrintThePlainLineAndOthersRegister)
{
    dir.write("basic.vsh", "void main(){}");
    EXPECT_EQ(resRegister("basic.vsh", reloadA, &programA), 1);
    EXPECT_EQ(log.text, "");
    EXPECT_EQ(resRegister("basic.vsh", reloadA, &programA), 0);
    EXPECT_EQ(log.text, "resource:basic.vsh already registered\n");
    log.text.clear();
    struct Case {
        ResourceCallback callback;
        void* user;
    } others[] = {{reloadA, &programB}, {reloadB, &programA}, {nullptr, &programA}, {nullptr, nullptr}};
    // Each triple differs from the first one, and from the others here, in callback or user, so
    // none counts as a duplicate although the name is the same.
    for (const Case& c : others) EXPECT_EQ(resRegister("basic.vsh", c.callback, c.user), 1);
    EXPECT_EQ(resRegister("basic.vsh", nullptr, nullptr), 0);  // a missing callback is compared as a value too
    EXPECT_EQ(log.text, "resource:basic.vsh already registered\n");
    // One first registration plus the four variants; the two refused duplicates added nothing.
    EXPECT_EQ(count(), 5);

    ResourceEntry* newest = resEntries();
    EXPECT_EQ(newest->callback, nullptr);
    EXPECT_EQ(newest->user, nullptr);
    EXPECT_STREQ(newest->name, "basic.vsh");
    // The 13 bytes are the length of the text written above, "void main(){}".
    EXPECT_EQ(newest->size, 13u);
    EXPECT_GT(newest->mtime, 0);
    EXPECT_EQ(newest->isDirectory, 0u);
    EXPECT_EQ(newest->dirHash, 0u);
    EXPECT_EQ(newest->changed, 0u);
}

TEST_F(ResourceTest, NamesWithoutStatusAreNotRegistered)
{
    ASSERT_TRUE(archiveWrite(dir.file("demo.dat"), {{"archived.vsh", "x"}}));
    ASSERT_TRUE(dataArchiveMount(dir.file("demo.dat").c_str()));
    // With the base path "" the archive is asked for the name itself; the file exists on disk all the same.
    std::string cwd = dataDiskPath("");
    dataSetBasePath("");
    // Writes the file into the temporary directory while the base path no longer points there, so
    // the lookup meets the name in the archive.
    dir.write("archived.vsh", "x");
    log.text.clear();
    EXPECT_EQ(resRegister("archived.vsh", reloadA, &programA), 0);
    EXPECT_EQ(log.text, "[resRegister :  180]\"Failed to register resource:<archived.vsh>\"\x1b[39m\n");
    dataSetBasePath(cwd.c_str());
    log.text.clear();
    EXPECT_EQ(resRegister("missing.vsh", reloadA, &programA), 0);
    EXPECT_EQ(log.text, "[resRegister :  180]\"Failed to register resource:<missing.vsh>\"\x1b[39m\n");
    EXPECT_EQ(resEntries(), nullptr);
}

TEST_F(ResourceTest, DirectoriesRecordTheirInitialHash)
{
    dir.write("gfx/1_a.png", "aaaa");
    dir.write("gfx/2_b.png", "bb");
    uint32_t hash = hashdirectory(dir.file("gfx").c_str());
    // Plain files carry a dirHash of 0, so a zero hash here could not show that the directory's
    // hash was stored.
    ASSERT_NE(hash, 0u);
    EXPECT_EQ(resRegister("gfx", nullptr, &programA), 1);
    char expected[128];
    snprintf(expected, sizeof(expected), "[resRegister :  167]\"Initial hash for directory <gfx> : 0x%x\"\x1b[39m\n",
             hash);
    EXPECT_EQ(log.text, expected);
    ASSERT_TRUE(resEntries());
    EXPECT_EQ(resEntries()->isDirectory, 1u);
    EXPECT_EQ(resEntries()->dirHash, hash);
}

TEST_F(ResourceTest, UnregisterRemovesOnlyTheExactTriple)
{
    dir.write("a.fsh", "a");
    dir.write("b.fsh", "b");
    ASSERT_EQ(resRegister("a.fsh", reloadA, &programA), 1);
    ASSERT_EQ(resRegister("a.fsh", reloadA, &programB), 1);
    ASSERT_EQ(resRegister("b.fsh", reloadA, &programA), 1);
    // Three near misses: another callback, a name differing in case, and a name never registered.
    // None may remove anything, so the count stays at 3.
    resUnregister("a.fsh", reloadB, &programA);
    resUnregister("A.fsh", reloadA, &programA);
    resUnregister("c.fsh", reloadA, &programA);
    EXPECT_EQ(count(), 3);
    resUnregister("a.fsh", reloadA, &programA);
    std::vector<std::pair<std::string, void*>> left;
    for (ResourceEntry* e = resEntries(); e; e = e->next) left.push_back({e->name, e->user});
    // New entries go to the front, so the list was b/A, a/B, a/A; taking out the last one leaves
    // the other two in their order.
    EXPECT_EQ(left, (std::vector<std::pair<std::string, void*>>{{"b.fsh", &programA}, {"a.fsh", &programB}}));
    // Registering again after removal works, and lands at the front.
    EXPECT_EQ(resRegister("a.fsh", reloadA, &programA), 1);
    EXPECT_STREQ(resEntries()->name, "a.fsh");
    EXPECT_EQ(resEntries()->user, &programA);
}

TEST_F(ResourceTest, RetargetHandsOverOneCallbacksEntriesWithoutDuplicates)
{
    int programC = 0;
    for (const char* name : {"a.fsh", "b.fsh", "c.fsh"}) dir.write(name, "x");
    ASSERT_EQ(resRegister("a.fsh", reloadA, &programB), 1);
    ASSERT_EQ(resRegister("b.fsh", reloadA, &programB), 1);
    ASSERT_EQ(resRegister("b.fsh", reloadA, &programA), 1);  // already watched by the target: dropped
    ASSERT_EQ(resRegister("c.fsh", reloadB, &programB), 1);  // another callback: untouched
    ASSERT_EQ(resRegister("c.fsh", reloadA, &programC), 1);  // another user: untouched
    // Before the call the list reads c/C, c/B with reloadB, b/A, b/B, a/B. Entry a/B moves to
    // programA, while b/B is dropped because b/A exists. The result is 1 since it counts moved
    // entries and not dropped ones.
    EXPECT_EQ(resRetargetUser(reloadA, &programB, &programA), 1);
    std::vector<std::pair<std::string, void*>> left;
    for (ResourceEntry* e = resEntries(); e; e = e->next) left.push_back({e->name, e->user});
    EXPECT_EQ(left, (std::vector<std::pair<std::string, void*>>{
                        {"c.fsh", &programC}, {"c.fsh", &programB}, {"b.fsh", &programA}, {"a.fsh", &programA}}));
    // The list above compares names and users only, so the callback of the untouched entry needs
    // its own check.
    EXPECT_EQ(resEntries()->next->callback, (ResourceCallback)reloadB);
    EXPECT_EQ(resRetargetUser(reloadA, &programB, &programA), 0);
    // With the same user as source and target, an entry must not be taken for its own duplicate
    // and dropped; the count below confirms that.
    EXPECT_EQ(resRetargetUser(reloadA, &programA, &programA), 0);
    EXPECT_EQ(count(), 4);
}

}  // namespace
