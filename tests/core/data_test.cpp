// The data layer: archive mounting and its bad input, the lookup rule, whole-file loads and streams.
// Every archive is built by the test in a scratch directory that also serves as the base path.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/data.h"
#include "core/ptrarray.h"
#include "tests/support/archive_writer.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace {

// Deterministic bytes that differ at every buffer boundary.
std::string pattern(size_t size, uint32_t seed)
{
    std::string out(size, '\0');
    uint32_t s = seed;
    for (size_t i = 0; i < size; i++) {
        // A linear congruential step whose unsigned product wraps at 32 bits. The top byte is used
        // because the low byte of such a generator repeats after at most 256 steps, and two
        // swapped buffers could then look equal.
        s = s * 1664525u + 1013904223u;
        out[i] = (char)(s >> 24);
    }
    return out;
}

// Lists the entries in the order of the archive's chain, with names as the mount stored them. A
// null archive gives an empty list, the same as an archive without entries.
std::vector<std::string> entryNames(const DataArchive* archive)
{
    std::vector<std::string> names;
    for (const DataArchiveEntry* e = archive ? archive->first : nullptr; e; e = e->next) names.push_back(e->name);
    return names;
}

class DataTest : public ::testing::Test {
protected:
    TempDir dir;
    LogCapture log;

    void SetUp() override
    {
        // The base path is put in front of a name without a separator, so it has to bring its own
        // slash. Setting it writes a log line, which is cleared so that each test starts with an
        // empty log.
        dataSetBasePath((dir.path + "/").c_str());
        log.text.clear();
    }
    // Archives, kept-file marks and the base path are global and would reach the next test.
    // Closing an archive takes it out of the list, so closing the first item until the count is 0
    // ends the loop. This runs before the scratch directory is destroyed.
    void TearDown() override
    {
        while (dataArchives()->count) dataArchiveClose((DataArchive*)dataArchives()->items[0]);
        dataClearKeptFiles();
        dataSetBasePath("");
    }
    // Writes demo.dat anew on every call, so a test that mounts twice through it should close the
    // first archive before. The check is EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    DataArchive* mount(const std::vector<ArchiveFile>& files)
    {
        std::string path = dir.file("demo.dat");
        EXPECT_TRUE(archiveWrite(path, files));
        return dataArchiveMount(path.c_str());
    }
    DataArchive* mountBytes(const std::string& bytes)
    {
        std::string path = dir.file("demo.dat");
        EXPECT_TRUE(archiveWriteBytes(path, bytes));
        return dataArchiveMount(path.c_str());
    }
    // The whole file through dataLoadFile, without its four trailing zeros (checked here).
    std::string load(const char* name)
    {
        // dataLoadFile returns just a pointer, so the length has to be asked for separately. A
        // missing file gives "<null>" and an empty one "", which a size of 0 alone would not tell
        // apart.
        uint32_t size = dataFileSize(name);
        uint8_t* data = dataLoadFile(name);
        if (!data) return "<null>";
        std::string out((const char*)data, size);
        EXPECT_EQ(0, memcmp(data + size, "\0\0\0\0", 4)) << name;
        free(data);
        return out;
    }
};

TEST_F(DataTest, LookupIsCaseInsensitiveAndStripsProgdirForTheArchiveOnly)
{
    ASSERT_TRUE(mount({{"Shaders/Basic.vsh", "archive"}, {"progdir:", "bare"}}));
    dir.write("a.txt", "disk a");
    // This file's real name on disk begins with "progdir:". The test needs a file system that
    // allows a colon in names and tells upper from lower case.
    dir.write("progdir:b.txt", "disk b");
    // Each request goes to the archive first, folded in case and without the prefix, then to disk
    // unchanged. For "progdir:a.txt" the archive has no a.txt and the disk has no file with that
    // full name, so the result is null. The last case shows that the beginning of an entry's name
    // is no match.
    struct Case {
        const char* request;
        const char* expected;
    } cases[] = {
        {"shaders/basic.vsh", "archive"},
        {"SHADERS/BASIC.VSH", "archive"},
        {"progdir:shaders/basic.vsh", "archive"},
        {"PROGDIR:Shaders/Basic.vsh", "archive"},
        {"progdir:", "bare"},  // the prefix alone is a name, not a prefix
        {"a.txt", "disk a"},
        {"progdir:a.txt", "<null>"},  // the disk road keeps the request as it stands
        {"progdir:b.txt", "disk b"},
        {"A.TXT", "<null>"},  // disk paths keep the request's case
        {"shaders/basic.vs", "<null>"},
    };
    for (const Case& c : cases) EXPECT_EQ(load(c.request), c.expected) << c.request;
}

TEST_F(DataTest, ArchiveBeatsDiskAndDiskServesWhatTheArchiveLacks)
{
    dir.write("shaders/basic.vsh", "from disk");
    dir.write("only/disk.txt", "disk only");
    ASSERT_TRUE(mount({{"Shaders/Basic.vsh", "from archive"}}));
    EXPECT_EQ(load("shaders/basic.vsh"), "from archive");
    EXPECT_EQ(load("only/disk.txt"), "disk only");
    // "from archive" has 12 bytes and the disk copy 9, so 12 proves that the size comes from the
    // same place as the data.
    EXPECT_EQ(dataFileSize("shaders/basic.vsh"), 12u);
    EXPECT_EQ(dataFileSize("only/disk.txt"), 9u);

    DataFile* stream = dataFileOpen("shaders/basic.vsh");
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->kind, DATA_FILE_ARCHIVE);
    dataFileClose(stream);
    stream = dataFileOpen("only/disk.txt");
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->kind, DATA_FILE_DISK);
    dataFileClose(stream);
}

TEST_F(DataTest, LaterArchivesAreSearchedInMountOrder)
{
    std::string first = dir.file("first.dat"), second = dir.file("second.dat");
    ASSERT_TRUE(archiveWrite(first, {{"x", "first"}}));
    ASSERT_TRUE(archiveWrite(second, {{"x", "second"}, {"y", "only second"}}));
    DataArchive* a = dataArchiveMount(first.c_str());
    DataArchive* b = dataArchiveMount(second.c_str());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(load("x"), "first");
    EXPECT_EQ(load("y"), "only second");
    // Closing the first archive moves the second to index 0, and a name that both hold is then
    // served from the second. Closing null, at the end, is allowed and does nothing.
    dataArchiveClose(a);
    ASSERT_EQ(dataArchives()->count, 1);
    EXPECT_EQ(dataArchives()->items[0], b);
    EXPECT_EQ(load("x"), "second");
    dataArchiveClose(nullptr);
}

TEST_F(DataTest, MountsDemoDatFromTheWorkingDirectory)
{
    std::filesystem::path cwd = std::filesystem::current_path();
    ASSERT_TRUE(archiveWrite(dir.file("demo.dat"), {{"One", "1"}, {"TWO", "22"}, {"three", "333"}}));
    std::filesystem::current_path(dir.path);
    DataArchive* archive = dataArchiveMount("demo.dat");
    // The working directory is restored before the first check that can leave the test, so a
    // failed mount does not strand later tests in a directory that is about to be removed.
    std::filesystem::current_path(cwd);
    ASSERT_TRUE(archive);
    // Names are stored in lower case and in directory order: "One" and "TWO" come back as "one"
    // and "two".
    EXPECT_EQ(entryNames(archive), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(dataFindEntry("two")->size, 2u);
    EXPECT_EQ(dataFindEntry("two")->archive, archive);
    EXPECT_EQ(log.text, "");
}

TEST_F(DataTest, LoadFileAddsFourZeroBytesForBothRoads)
{
    dir.write("disk.bin", "0123456789");
    dir.write("empty.bin", "");
    ASSERT_TRUE(mount({{"arch.bin", "abcdefghij"}, {"void", ""}}));
    for (const char* name : {"arch.bin", "disk.bin"}) {
        uint8_t* data = dataLoadFile(name);
        ASSERT_TRUE(data) << name;
        EXPECT_EQ(0, memcmp(data + 10, "\0\0\0\0", 4)) << name;  // ASan checks that all 14 bytes exist
        free(data);
    }
    // An empty file still gives a real allocation holding the four zeros; a null pointer would
    // show up here as "<null>".
    EXPECT_EQ(load("void"), "");
    EXPECT_EQ(load("empty.bin"), "");
}

TEST_F(DataTest, MissingFilesGiveNullAndTheirExactErrorLines)
{
    ASSERT_TRUE(mount({{"present", "p"}}));
    dir.write("folder/inside", "i");
    EXPECT_EQ(dataLoadFile("x"), nullptr);
    // The whole log is compared, so this also proves that a failed load writes one line and
    // nothing else. Error lines open with the red colour code and close with the default one.
    EXPECT_EQ(log.text, "\x1b[31m[dataLoadFile :  552]\"LoadFile: Failed to find a file: x\"\x1b[39m\n");
    log.text.clear();
    EXPECT_EQ(dataFileOpen("x"), nullptr);
    EXPECT_EQ(log.text, "\x1b[31m[dataFileOpen :  642]\"LoadFile: Failed to find a file: x\"\x1b[39m\n");
    // Here 0 means missing, but an empty file has the same size, so a caller cannot use the size
    // to test for existence.
    EXPECT_EQ(dataFileSize("x"), 0u);
    // A directory is not a file, as on the system the format was made for.
    EXPECT_EQ(dataLoadFile("folder"), nullptr);
    EXPECT_EQ(dataFileOpen("folder"), nullptr);
    EXPECT_EQ(dataFileSize("folder"), 0u);
    EXPECT_EQ(dataLoadFile(nullptr), nullptr);
    EXPECT_EQ(dataFileOpen(nullptr), nullptr);
}

// Whatever keeps a file from being read is named: missing (the system's own line), a directory, or a path
// that cannot be opened (a link that loops stands for any file the process may not read, also as root).
TEST_F(DataTest, OpenFailuresSayWhatHappened)
{
    dir.write("folder/inside", "i");
    // A link that points to itself makes the open fail with ELOOP. The text in brackets below is
    // the C library's wording for that error.
    std::filesystem::create_symlink("loop", dir.file("loop"));
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"missing", "\"LoadFile: Failed to find a file: missing\""},
        {"folder", "\"LoadFile: folder is a directory\""},
        {"loop", "\"LoadFile: loop cannot be read (Too many levels of symbolic links)\""},
    };
    for (const Case& c : cases) {
        log.text.clear();
        EXPECT_EQ(dataLoadFile(c.name), nullptr);
        EXPECT_EQ(log.text, std::string("\x1b[31m[dataLoadFile :  552]") + c.text + "\x1b[39m\n");
        log.text.clear();
        EXPECT_EQ(dataFileOpen(c.name), nullptr);
        EXPECT_EQ(log.text, std::string("\x1b[31m[dataFileOpen :  642]") + c.text + "\x1b[39m\n");
    }
    // An archive path that is a directory is said to be one, not a truncated header; a missing one says nothing.
    std::filesystem::create_directories(dir.file("demo.dat"));
    log.text.clear();
    EXPECT_EQ(dataArchiveMount(dir.file("demo.dat").c_str()), nullptr);
    EXPECT_NE(log.text.find("demo.dat is a directory, nothing mounted"), std::string::npos) << log.text;
    EXPECT_EQ(log.text.find("truncated"), std::string::npos) << log.text;
    log.text.clear();
    EXPECT_EQ(dataArchiveMount(dir.file("none.dat").c_str()), nullptr);
    EXPECT_EQ(log.text, "");
}

// The text of a tuning stream, or "<null>".
std::string readStream(DataFile* stream)
{
    // Takes over the stream and closes it, so the caller must not use it again. Lines longer than
    // the buffer arrive in pieces and are joined. An open stream without data gives "", which
    // differs from the "<null>" of a failed open.
    if (!stream) return "<null>";
    std::string out;
    char buffer[256];
    while (dataFileGets(stream, buffer, sizeof(buffer))) out += buffer;
    dataFileClose(stream);
    return out;
}

// Rewrites name through the safe save with the given text; the status of the step that stopped it.
int saveText(const char* name, const std::string& text)
{
    DataSave save;
    // When the begin step refuses, there is no file to write to and the end step is not called;
    // its status goes straight back to the caller.
    int status = dataSaveBegin(&save, name);
    if (status != DATA_SAVE_OK) return status;
    fputs(text.c_str(), save.file);
    return dataSaveEnd(&save, 1);
}

// A tuning file that the run did not read as it stands on disk is never replaced by what the run holds.
TEST_F(DataTest, TuningFilesNotReadFromDiskAreKeptFromTheirRewrite)
{
    // The open decides whether a file may be rewritten later, and the save in the same run obeys
    // that. The lambdas capture nothing, so they convert to the plain function pointer; the
    // directory is handed in instead.
    struct Case {
        const char* what;
        void (*prepare)(TempDir& dir);
        int diskOnly;
        const char* stream;   // what the open gives
        const char* message;  // the start-up line
    } cases[] = {
        {"unreadable", [](TempDir& d) { std::filesystem::create_symlink("t.vars", d.file("t.vars")); }, 0, "<null>",
         "t.vars was not read; the file is kept as it is, the exit does not rewrite it"},
        {"read error", [](TempDir& d) { std::filesystem::create_symlink("/proc/self/mem", d.file("t.vars")); }, 1, "",
         "LoadFile: t.vars cannot be read (read error); the file is kept as it is"},
        {"shadowed by the archive",
         [](TempDir& d) {
             // The disk copy and the archive copy have different texts, so the stream shows which
             // one was read. The archive must be mounted before the open, or the disk copy would
             // be found.
             d.write("t.vars", "disk\n");
             archiveWrite(d.file("demo.dat"), {{"t.vars", "archive\n"}});
             dataArchiveMount(d.file("demo.dat").c_str());
         },
         0, "archive\n", "t.vars is read from the archive; the copy on disk is kept as it is"},
    };
    for (const Case& c : cases) {
        // Removes the link itself and not what it leads to, which matters for the case that links
        // to /proc/self/mem. That file opens normally and fails at the first read, so the stream
        // exists but stays empty.
        std::filesystem::remove(dir.file("t.vars"));
        c.prepare(dir);
        // The links cannot be read for comparison, one being a loop and the other process memory,
        // so an empty text stands for "still a link" further down.
        std::string before = std::filesystem::is_symlink(dir.file("t.vars")) ? "" : dir.read("t.vars");
        log.text.clear();
        // This open has to come before the save: it records the file as one to keep, and the save
        // below is refused because of that record.
        EXPECT_EQ(readStream(dataTuningFileOpen("t.vars", c.diskOnly)), c.stream) << c.what;
        EXPECT_NE(log.text.find(c.message), std::string::npos) << c.what << ": " << log.text;
        log.text.clear();
        EXPECT_EQ(saveText("t.vars", "defaults\n"), DATA_SAVE_KEPT) << c.what;
        EXPECT_NE(log.text.find("t.vars is not rewritten: at start-up it"), std::string::npos) << log.text;
        if (before.empty())
            EXPECT_TRUE(std::filesystem::is_symlink(dir.file("t.vars"))) << c.what;
        else
            EXPECT_EQ(dir.read("t.vars"), before) << c.what;
        // A refused save must leave no temporary file behind.
        EXPECT_FALSE(dir.exists("t.vars.tmp")) << c.what;
        while (dataArchives()->count) dataArchiveClose((DataArchive*)dataArchives()->items[0]);
        // Drops the record, so that the next case is judged by its own open and not by the refusal
        // of this one.
        dataClearKeptFiles();
    }
    // A file read whole, or one that is missing, is rewritten; on disk only, a missing file is no error and an
    // archive copy is not looked at.
    std::filesystem::remove(dir.file("t.vars"));
    ASSERT_TRUE(mount({{"t.vars", "archive\n"}, {"u.ini", "archive\n"}}));
    dir.write("u.ini", "disk\n");
    log.text.clear();
    // u.ini is in the archive as well, but with the disk-only argument set, the disk copy is the
    // one read. Nothing was hidden or failed, so the save further down may replace it.
    EXPECT_EQ(readStream(dataTuningFileOpen("u.ini", 1)), "disk\n");
    EXPECT_EQ(readStream(dataTuningFileOpen("none.ini", 1)), "<null>");
    EXPECT_EQ(readStream(dataTuningFileOpen("t.vars", 0)), "archive\n");
    EXPECT_EQ(log.text, "");
    EXPECT_EQ(saveText("u.ini", "new\n"), DATA_SAVE_OK);
    // t.vars was read from the archive while no disk copy existed. There is nothing to protect, so
    // the save creates the file.
    EXPECT_EQ(saveText("t.vars", "new\n"), DATA_SAVE_OK);
    EXPECT_EQ(dir.read("u.ini"), "new\n");
    EXPECT_EQ(dir.read("t.vars"), "new\n");
}

// The rewrite keeps what the user set on the file: its mode, its link, and a read-only file whole.
TEST_F(DataTest, SaveKeepsModeAndLinksAndLeavesReadOnlyFilesAlone)
{
    namespace fs = std::filesystem;
    dir.write("tuned.vars", "old\n");
    // 0640 differs from the 0644 that a new file gets under the common umask, so a replacement
    // that forgot to carry the mode over would be seen.
    fs::permissions(dir.file("tuned.vars"), fs::perms(0640));
    EXPECT_EQ(saveText("tuned.vars", "new\n"), DATA_SAVE_OK);
    EXPECT_EQ(dir.read("tuned.vars"), "new\n");
    EXPECT_EQ(fs::status(dir.file("tuned.vars")).permissions(), fs::perms(0640));

    // Through a link, the file it leads to is rewritten (in its own directory), and the link stays.
    dir.write("real/target.vars", "old\n");
    // The link's target is relative and is resolved from the directory of the link, so the file
    // rewritten is real/target.vars. A replacement made at the link's own name would turn the link
    // into a plain file.
    fs::create_symlink("real/target.vars", dir.file("link.vars"));
    EXPECT_EQ(saveText("link.vars", "new\n"), DATA_SAVE_OK);
    EXPECT_TRUE(fs::is_symlink(dir.file("link.vars")));
    EXPECT_EQ(dir.read("real/target.vars"), "new\n");
    EXPECT_FALSE(dir.exists("link.vars.tmp"));

    // Read-only to its owner: not written, and said so.
    for (unsigned mode : {0444u, 0400u, 0555u}) {
        dir.write("locked.vars", "old\n");
        // Replacing a file by a rename needs write permission on the directory, not on the file,
        // so the mode has to be checked by itself. 0555 shows that execute bits do not count as
        // permission to write.
        fs::permissions(dir.file("locked.vars"), fs::perms(mode));
        log.text.clear();
        EXPECT_EQ(saveText("locked.vars", "new\n"), DATA_SAVE_KEPT) << mode;
        EXPECT_EQ(dir.read("locked.vars"), "old\n") << mode;
        EXPECT_EQ(fs::status(dir.file("locked.vars")).permissions(), fs::perms(mode));
        EXPECT_NE(log.text.find("locked.vars is not rewritten: the file is read-only"), std::string::npos) << log.text;
        // Makes the file writable again, because the next round writes its starting text into the
        // same file.
        fs::permissions(dir.file("locked.vars"), fs::perms(0644));
    }
    // A directory or a link to nothing is not written either.
    fs::create_directories(dir.file("folder.vars"));
    // Writing through this link would create "nowhere", so the save has to notice that the target
    // does not exist.
    fs::create_symlink("nowhere", dir.file("broken.vars"));
    EXPECT_EQ(saveText("folder.vars", "new\n"), DATA_SAVE_KEPT);
    EXPECT_EQ(saveText("broken.vars", "new\n"), DATA_SAVE_KEPT);
    EXPECT_TRUE(fs::is_symlink(dir.file("broken.vars")));
    EXPECT_FALSE(dir.exists("nowhere"));
}

// Lines as the vars and UI state readers take them: a line of exactly 255 characters with either break fits.
TEST_F(DataTest, GetLineKeepsWholeLinesAndSkipsOverlongOnes)
{
    std::string fits(255, 'a'), over(256, 'b');
    // The buffer holds 255 characters and a zero. A short line keeps its break, while a line of
    // 255 loses it and the break is still consumed. With 254 characters and "\r\n", the "\r" takes
    // the last place and the "\n" is dropped. A longer line is cut to 255, marked, and skipped up
    // to its break, even across several buffers.
    struct Case {
        std::string text;
        std::vector<std::pair<std::string, int>> lines;  // (text, too long)
    } cases[] = {
        {fits + "\nnext\n", {{fits, 0}, {"next\n", 0}}},
        {fits + "\r\nnext\n", {{fits, 0}, {"next\n", 0}}},
        {fits, {{fits, 0}}},
        {over + "\nnext\n", {{over.substr(0, 255), 1}, {"next\n", 0}}},
        {std::string(254, 'c') + "\r\n", {{std::string(254, 'c') + "\r", 0}}},
        {fits + "x" + std::string(600, 'y') + "\nz", {{fits, 1}, {"z", 0}}},
    };
    for (const Case& c : cases) {
        dir.write("lines.txt", c.text);
        DataFile* stream = dataFileOpen("lines.txt");
        ASSERT_TRUE(stream);
        char line[256];
        // Starts at a value the function does not give, so every line must set the mark, also to 0
        // for a line that fits.
        int tooLong = -1;
        std::vector<std::pair<std::string, int>> got;
        while (dataFileGetLine(stream, line, sizeof(line), &tooLong)) got.push_back({line, tooLong});
        dataFileClose(stream);
        EXPECT_EQ(got, c.lines) << c.text.size();
    }
}

// The archive fuzzer's seeds: all but the cut one mount with every entry.
TEST_F(DataTest, ArchiveFuzzSeedsMount)
{
    struct Seed {
        const char* name;
        size_t entries;
    } seeds[] = {{"demo.dat", 3}, {"one.dat", 1}, {"cut.dat", 1}};
    for (const Seed& s : seeds) {
        // The path is built from the source directory known at compile time, so the seeds are
        // found whatever the working directory is. cut.dat still mounts, with the one entry
        // expected of it.
        std::string path = std::string(DEMO_SOURCE_DIR) + "/tests/fuzz/corpus/fuzz_archive/" + s.name;
        DataArchive* archive = dataArchiveMount(path.c_str());
        ASSERT_TRUE(archive) << s.name << log.text;
        EXPECT_EQ(entryNames(archive).size(), s.entries) << s.name;
        dataArchiveClose(archive);
    }
}

// Read plans over an entry of two buffers and 123 bytes: every byte arrives in order, then 0.
TEST_F(DataTest, StreamsDeliverEveryByteAcrossBufferBoundaries)
{
    // Two full buffers and a rest of 123 give two boundaries to cross and a final refill that is
    // not full.
    const int size = 2 * DATA_FILE_BUFFER_SIZE + 123;
    std::string bytes = pattern(size, 7);
    dir.write("disk.bin", bytes);
    ASSERT_TRUE(mount({{"arch.bin", bytes}}));
    struct Plan {
        const char* what;
        // In the second plan the first read leaves 5 bytes buffered, so the read of 10 needs those
        // 5 and 5 more from the next refill. The third plan stops on each boundary, takes the last
        // 123 bytes, and its read of 1 then gets 0.
        std::vector<int> reads;  // the last size repeats until the data ends
    } plans[] = {
        {"1000 at a time", {1000}},
        {"10 when 5 are buffered", {DATA_FILE_BUFFER_SIZE - 5, 10, 1000}},
        {"ends exactly on a buffer", {DATA_FILE_BUFFER_SIZE, DATA_FILE_BUFFER_SIZE, 123, 1}},
        {"one read past everything", {size + 1000}},
        {"byte by byte", {1}},
        {"more than a buffer at once", {DATA_FILE_BUFFER_SIZE + 1}},
    };
    for (const char* name : {"arch.bin", "disk.bin"}) {
        for (const Plan& plan : plans) {
            DataFile* stream = dataFileOpen(name);
            ASSERT_TRUE(stream);
            std::string got;
            // Sized for the largest request, the plan that asks for 1000 bytes more than the file
            // holds.
            std::vector<char> chunk(size + 1000);
            for (size_t i = 0;; i++) {
                int want = plan.reads[i < plan.reads.size() ? i : plan.reads.size() - 1];
                int n = dataFileRead(stream, chunk.data(), want);
                int left = size - (int)got.size();
                // A read gives the full count while enough data is left and the rest otherwise. A
                // short count therefore means the end of the data, which is what the break below
                // relies on.
                ASSERT_EQ(n, want < left ? want : left) << name << ": " << plan.what << " at " << got.size();
                got.append(chunk.data(), (size_t)n);
                if (n < want) break;
            }
            EXPECT_TRUE(got == bytes) << name << ": " << plan.what;
            EXPECT_EQ(dataFileRead(stream, chunk.data(), 10), 0) << name << ": " << plan.what;
            dataFileClose(stream);
        }
    }
}

TEST_F(DataTest, StreamReadsIgnoreEmptyAndNegativeCounts)
{
    ASSERT_TRUE(mount({{"a", "abc"}}));
    dir.write("b", "abc");
    for (const char* name : {"a", "b"}) {
        DataFile* stream = dataFileOpen(name);
        ASSERT_TRUE(stream);
        char out[4] = {};
        EXPECT_EQ(dataFileRead(stream, out, 0), 0);
        EXPECT_EQ(dataFileRead(stream, out, -5), 0);
        EXPECT_EQ(dataFileRead(stream, nullptr, 3), 0);
        EXPECT_EQ(dataFileRead(nullptr, out, 3), 0);
        // The refused calls before this one must not move the position: all three bytes are still
        // there. The array starts zeroed and has a fourth place, so the result ends as a string.
        EXPECT_EQ(dataFileRead(stream, out, 3), 3);
        EXPECT_STREQ(out, "abc");
        dataFileClose(stream);
    }
    dataFileClose(nullptr);
}

TEST_F(DataTest, GetsSplitsLongLinesForBothKinds)
{
    ASSERT_TRUE(mount({{"arch.txt", "abcdefghij\nkl\n\nlast"}}));
    dir.write("disk.txt", "abcdefghij\nkl\n\nlast");
    for (const char* name : {"arch.txt", "disk.txt"}) {
        DataFile* stream = dataFileOpen(name);
        ASSERT_TRUE(stream);
        char line[16];
        std::vector<std::string> lines;
        while (dataFileGets(stream, line, 8)) lines.push_back(line);
        // A size of 8 leaves room for 7 characters and the zero, so the first line splits into
        // "abcdefg" and "hij" with its break. An empty line is a lone break, and the last line
        // comes without one.
        EXPECT_EQ(lines, (std::vector<std::string>{"abcdefg", "hij\n", "kl\n", "\n", "last"})) << name;
        dataFileClose(stream);

        // A fresh stream still has all its data, so the null results below come from the arguments
        // and not from the end of the file.
        stream = dataFileOpen(name);
        memset(line, 'x', sizeof(line));
        EXPECT_EQ(dataFileGets(stream, line, 0), nullptr);
        EXPECT_EQ(line[0], 'x');  // a zero-size buffer is not written
        EXPECT_EQ(dataFileGets(stream, line, 1), nullptr);
        EXPECT_EQ(line[0], '\0');
        EXPECT_EQ(dataFileGets(stream, nullptr, 8), nullptr);
        dataFileClose(stream);
    }
}

TEST_F(DataTest, GetsReadsLinesAcrossBufferRefills)
{
    std::string text;
    // The numbers grow from one digit to several, so the line length changes and the buffer
    // boundaries do not keep falling at the same place in a line.
    for (int i = 0; text.size() < 3 * DATA_FILE_BUFFER_SIZE; i++) text += "line " + std::to_string(i) + "\n";
    ASSERT_TRUE(mount({{"long.txt", text}}));
    DataFile* stream = dataFileOpen("long.txt");
    ASSERT_TRUE(stream);
    std::string got;
    char line[256];
    while (dataFileGets(stream, line, sizeof(line))) got += line;
    dataFileClose(stream);
    EXPECT_TRUE(got == text);
}

TEST_F(DataTest, StatLooksAtDiskUnlessTheWholePathIsAnArchiveEntry)
{
    dir.write("file.txt", "12345");
    dir.write("sub/x", "");
    int64_t mtime = 0;
    // 7 is neither of the two answers, so a call that left the value alone would fail the check
    // for 0.
    uint32_t size = 0, isDirectory = 7;
    EXPECT_EQ(dataFileStat("file.txt", &mtime, &size, &isDirectory), 1);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(isDirectory, 0u);
    EXPECT_GT(mtime, 0);
    EXPECT_EQ(dataFileStat("sub", &mtime, &size, &isDirectory), 1);
    EXPECT_EQ(isDirectory, 1u);
    EXPECT_EQ(dataFileStat("missing", &mtime, &size, &isDirectory), 0);

    // With a base path the archive is asked for base + name, which it never holds.
    ASSERT_TRUE(mount({{"file.txt", "archived"}}));
    EXPECT_EQ(dataFileStat("file.txt", &mtime, &size, &isDirectory), 1);
    // The archive's copy has 8 bytes and the disk file 5, so 5 shows that the disk answered.
    EXPECT_EQ(size, 5u);

    // With the base path "" an archive-held name has no status, even when it is on disk too.
    std::filesystem::path cwd = std::filesystem::current_path();
    // With an empty base path, names are looked up relative to the working directory, so the test
    // has to move there for file.txt to exist on disk. The checks up to the restore are EXPECT, so
    // the way back is reached even when one fails.
    std::filesystem::current_path(dir.path);
    dataSetBasePath("");
    EXPECT_EQ(dataFileStat("file.txt", &mtime, &size, &isDirectory), 0);
    // Each of the three results may be null when a caller just wants to know whether the path
    // exists.
    EXPECT_EQ(dataFileStat("sub", nullptr, nullptr, nullptr), 1);
    std::filesystem::current_path(cwd);
}

// Bad archives: each gives one warning naming the archive and the fault, and no read leaves the file.
TEST_F(DataTest, BadArchivesMountNothingOrSkipTheBadEntry)
{
    std::string header = archiveHeader();
    // The header takes 16 bytes and each record 280, so behind two records the data starts at 576.
    // With the 4 bytes of "data" the file ends at 580, and a size of 5 at 576 is one byte too
    // many.
    const uint32_t dataAt = 16 + 2 * 280;
    // The first argument says whether another record follows; 0 marks the last one. Size and
    // offset come after the name.
    std::string good = archiveRecord(0, "good", 4, dataAt);
    // A directory that breaks off mounts nothing at all, while a single bad entry is skipped and
    // its neighbour stays. In the wrap case, 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits and would pass a
    // plain end check. A name of 255 characters still has room for its zero, and one of 256 has
    // not.
    struct Case {
        const char* what;
        std::string bytes;
        const char* warning;               // part of the log line; "" for none
        std::vector<std::string> mounted;  // entries, or {"<none>"}
    } cases[] = {
        {"empty file", "", "truncated header", {"<none>"}},
        {"truncated header", std::string("DATA\0\0\0", 7), "truncated header", {"<none>"}},
        {"wrong magic", archiveHeader("DAT!") + good + "data", "wrong magic", {"<none>"}},
        {"no records", header, "directory record 0 is truncated", {"<none>"}},
        {"truncated second record",
         header + archiveRecord(1, "a", 0, 0) + good.substr(0, 100),
         "directory record 1 is truncated",
         {"<none>"}},
        {"more records claimed than the file holds",
         header + archiveRecord(1, "a", 0, 0) + archiveRecord(1, "b", 0, 0),
         "directory record 2 is truncated",
         {"<none>"}},
        {"first record is the last",
         header + archiveRecord(0, "Only", 4, 296) + "data" + archiveRecord(0, "x", 0, 0),
         "",
         {"only"}},
        {"offset past the end",
         header + archiveRecord(1, "far", 4, 5000) + good + "data",
         "entry <far> runs past",
         {"good"}},
        {"size past the end",
         header + archiveRecord(1, "big", 5, dataAt) + good + "data",
         "entry <big> runs past",
         {"good"}},
        {"offset and size wrap 32 bits",
         header + archiveRecord(1, "wrap", 0x20, 0xFFFFFFF0u) + good + "data",
         "entry <wrap> runs past",
         {"good"}},
        {"size near 4 GiB",
         header + archiveRecord(1, "huge", 0xFFFFFFFFu, 0) + good + "data",
         "entry <huge> runs past",
         {"good"}},
        {"name without its zero",
         header + archiveRecord(1, std::string(256, 'n'), 4, dataAt) + good + "data",
         "record 0 has a name without its terminating zero",
         {"good"}},
        {"longest name",
         header + archiveRecord(1, std::string(255, 'n'), 4, dataAt) + good + "data",
         "",
         {std::string(255, 'n'), "good"}},
    };
    for (const Case& c : cases) {
        log.text.clear();
        DataArchive* archive = mountBytes(c.bytes);
        std::vector<std::string> got = archive ? entryNames(archive) : std::vector<std::string>{"<none>"};
        EXPECT_EQ(got, c.mounted) << c.what;
        // A failed mount must not leave a half-built archive in the list.
        EXPECT_EQ(dataArchives()->count, archive ? 1 : 0) << c.what;
        if (c.warning[0]) {
            EXPECT_NE(log.text.find("\x1b[33m[dataArchiveMount : "), std::string::npos) << c.what << ": " << log.text;
            EXPECT_NE(log.text.find(dir.file("demo.dat")), std::string::npos) << c.what << ": " << log.text;
            EXPECT_NE(log.text.find(c.warning), std::string::npos) << c.what << ": " << log.text;
        } else {
            EXPECT_EQ(log.text, "") << c.what;
        }
        if (archive) {
            // Loads each entry that was accepted, so an entry whose range had wrongly passed the
            // mount checks would show itself here.
            for (DataArchiveEntry* e = archive->first; e; e = e->next) {
                uint8_t* data = dataLoadFile(e->name);
                EXPECT_TRUE(data) << c.what << ": " << e->name;
                free(data);
            }
            // The next case writes the same demo.dat and expects a count of 1 or 0, so this
            // archive has to be gone by then.
            dataArchiveClose(archive);
        }
    }
}

TEST_F(DataTest, WrongMagicSendsEveryRequestToDisk)
{
    dir.write("a.txt", "disk");
    std::string bytes = archiveBuild({{"a.txt", "archive"}});
    // Spoils the first byte of the magic, with the rest of the archive intact. Its a.txt must then
    // not be served.
    bytes[0] = 'X';
    EXPECT_EQ(mountBytes(bytes), nullptr);
    EXPECT_EQ(load("a.txt"), "disk");
    EXPECT_EQ(dataArchiveMount(dir.file("no-such.dat").c_str()), nullptr);  // a missing archive is normal: silent
    log.text.clear();
    EXPECT_EQ(dataArchiveMount(dir.file("no-such.dat").c_str()), nullptr);
    EXPECT_EQ(log.text, "");
}

TEST_F(DataTest, TruncatedArchiveDataIsAFailureNotStaleBytes)
{
    // Larger than the C library's stream buffer, so that the cut is seen by the reads.
    const int size = 100000, kept = 50000;
    std::string path = dir.file("demo.dat");
    ASSERT_TRUE(archiveWrite(path, {{"a", pattern(size, 3)}}));
    DataArchive* archive = dataArchiveMount(path.c_str());
    ASSERT_TRUE(archive);
    // Keeps the header, one record and 50000 of the 100000 data bytes, 50296 bytes in all. The
    // entry passed its range check at mount time, so the loss can be noticed only when reading.
    std::filesystem::resize_file(path, 16 + 280 + kept);  // cut after mounting
    EXPECT_EQ(dataLoadFile("a"), nullptr);
    EXPECT_NE(log.text.find("LoadFile: a cannot be read from its archive"), std::string::npos) << log.text;
    DataFile* stream = dataFileOpen("a");
    ASSERT_TRUE(stream);
    std::vector<char> out(size);
    // A whole-file load refuses partial data, but a stream hands over the 50000 bytes that exist
    // and then reports the end.
    EXPECT_EQ(dataFileRead(stream, out.data(), size), kept);
    EXPECT_EQ(dataFileRead(stream, out.data(), size), 0);
    dataFileClose(stream);
}

TEST_F(DataTest, PathsLongerThanTheBuffersAreRefusedNotCut)
{
    std::string longName(2000, 'a');
    dir.write("a", "short");
    EXPECT_EQ(dataLoadFile(longName.c_str()), nullptr);
    // The error line carries the full 2000 characters, although such a name fits no path buffer.
    EXPECT_NE(log.text.find("LoadFile: Failed to find a file: " + longName), std::string::npos);
    EXPECT_EQ(dataFileOpen(longName.c_str()), nullptr);
    EXPECT_EQ(dataFileSize(longName.c_str()), 0u);
    EXPECT_EQ(dataFileStat(longName.c_str(), nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(dataFindEntry(longName.c_str()), nullptr);
    EXPECT_EQ(dataDiskPath(longName.c_str()), nullptr);

    // A name that fits with a short base path but not once base + name passes 1024 characters.
    std::string base(1000, 'b');
    dataSetBasePath(base.c_str());
    // 1000 + 24 characters is exactly 1024 and still fits; one more gives null instead of a
    // shortened path, which could name another file.
    EXPECT_EQ(dataDiskPath(std::string(24, 'n').c_str()), base + std::string(24, 'n'));
    EXPECT_EQ(dataDiskPath(std::string(25, 'n').c_str()), nullptr);

    log.text.clear();
    // Unlike a file name, a base path that is too long is cut and kept. The first line logs it in
    // full and the warning then tells what was stored.
    dataSetBasePath(longName.c_str());
    EXPECT_EQ(strlen(dataBasePath()), 1023u);
    EXPECT_NE(log.text.find("[dataSetBasePath :   57]\"New base path for assets:<" + longName + ">\""),
              std::string::npos);
    EXPECT_NE(log.text.find("\x1b[33m[dataSetBasePath :   60]\"Base path cut to 1023 characters\""), std::string::npos);
}

TEST_F(DataTest, BasePathLogLine)
{
    log.text.clear();
    dataSetBasePath("");
    // An ordinary line has no colour code in front but still ends with the reset.
    EXPECT_EQ(log.text, "[dataSetBasePath :   57]\"New base path for assets:<>\"\x1b[39m\n");
    EXPECT_STREQ(dataBasePath(), "");
    dataSetBasePath("../assets/");
    EXPECT_STREQ(dataDiskPath("x.vsh"), "../assets/x.vsh");
}

TEST_F(DataTest, RequestedNamesAreRecordedOnceWhileSwitchedOn)
{
    ASSERT_TRUE(mount({{"a", "1"}}));
    dataFindEntry("before");
    // load asks for "a" twice each time, for its size and then its data, yet the name is listed
    // once. Names are kept in order of first request, in the request's own case, and whether or
    // not the file exists.
    dataRecordRequests(1);
    load("a");
    dataFileOpen("missing");
    load("a");
    dataFindEntry("B");
    dataRecordRequests(0);
    dataFindEntry("after");
    PtrArray* names = dataRequestedNames();
    std::vector<std::string> got;
    for (int i = 0; i < names->count; i++) got.push_back(((DataRequestedName*)names->items[i])->name);
    EXPECT_EQ(got, (std::vector<std::string>{"a", "missing", "B"}));
    for (int i = 0; i < names->count; i++) {
        // The list owns neither the name strings nor the records, so the test frees both, the
        // string first because the record holds its pointer.
        free(((DataRequestedName*)names->items[i])->name);
        free(names->items[i]);
    }
    // Without this the global list would still count pointers to freed records.
    names->count = 0;
}

}  // namespace
