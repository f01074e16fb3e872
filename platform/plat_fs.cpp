// plat_fs.cpp - POSIX file status and directory listing.
#include "platform/plat_fs.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

// Wraps POSIX calls for inspecting, listing, copying and removing files; results come back as 1
// for success and 0 for failure, except that the listing gives a count or -1. platStat is the
// base: the listing fills its items through it, and the tree copy uses both to choose between
// copying a file and descending into a directory. No state is kept between calls, but
// platChangeDir shifts what relative paths mean for the whole process.
int platStat(const char* path, PlatFileStat* st)
{
    struct stat s;
    if (!path || stat(path, &s) != 0) return 0;
    st->mtime = (int64_t)s.st_mtim.tv_sec;
    st->mtimeNs = (int64_t)s.st_mtim.tv_nsec;
    st->size = (uint64_t)s.st_size;
    st->isDirectory = S_ISDIR(s.st_mode) ? 1 : 0;
    st->mode = (uint32_t)(s.st_mode & 07777);
    return 1;
}

int platPathExists(const char* path)
{
    struct stat s;
    // lstat does not follow a link, so a dangling link counts as present here while platStat
    // returns 0 for it.
    return path && lstat(path, &s) == 0 ? 1 : 0;
}

int platResolvePath(const char* path, char* out, int size)
{
    if (!path || !out || size <= 0) return 0;
    char* resolved = realpath(path, nullptr);
    if (!resolved) return 0;
    int n = snprintf(out, (size_t)size, "%s", resolved);
    free(resolved);
    // snprintf returns the length it needed, so n == size already means a cut path: "/home" needs
    // size 6, not 5.
    return n >= 0 && n < size ? 1 : 0;
}

int platSetMode(const char* path, uint32_t mode) { return path && chmod(path, (mode_t)mode) == 0 ? 1 : 0; }

// strcmp orders by byte value whatever the locale, so "B" comes before "a".
static int compareItems(const void* a, const void* b)
{
    return strcmp(((const PlatDirItem*)a)->name, ((const PlatDirItem*)b)->name);
}

int platListDirectory(const char* path, PlatDirItem** items)
{
    *items = nullptr;
    const char* dirPath = (path && path[0]) ? path : ".";
    DIR* dir = opendir(dirPath);
    if (!dir) return -1;
    int count = 0, capacity = 0;
    PlatDirItem* list = nullptr;
    size_t baseLen = strlen(dirPath);
    while (struct dirent* e = readdir(dir)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        if (count == capacity) {
            capacity = capacity ? capacity * 2 : 16;
            PlatDirItem* grown = (PlatDirItem*)realloc(list, sizeof(PlatDirItem) * (size_t)capacity);
            if (!grown) break;
            list = grown;
        }
        PlatDirItem* item = &list[count];
        // Zeroed first, so an entry whose status cannot be read, such as a dangling link, is still
        // listed with zero size and times.
        memset(item, 0, sizeof(*item));
        item->name = strdup(e->d_name);
        if (!item->name) break;
        size_t full = baseLen + 1 + strlen(e->d_name) + 1;
        char* fullPath = (char*)malloc(full);
        if (fullPath) {
            snprintf(fullPath, full, "%s/%s", dirPath, e->d_name);
            PlatFileStat st;
            if (platStat(fullPath, &st)) {
                item->isDirectory = st.isDirectory;
                item->mtime = st.mtime;
                item->mtimeNs = st.mtimeNs;
                item->size = st.size;
            }
            free(fullPath);
        }
        count++;
    }
    closedir(dir);
    if (count > 1) qsort(list, (size_t)count, sizeof(PlatDirItem), compareItems);
    *items = list;
    return count;
}

void platFreeDirItems(PlatDirItem* items, int count)
{
    for (int i = 0; i < count; i++) free(items[i].name);
    free(items);
}

int platReplaceFile(const char* from, const char* to) { return rename(from, to) == 0 ? 1 : 0; }

#include <errno.h>
#include <ftw.h>
#include <unistd.h>

int platMakeTempDir(char* out, int size)
{
    const char* base = getenv("TMPDIR");
    if (!base || !base[0]) base = "/tmp";
    int n = snprintf(out, (size_t)size, "%s/demo-XXXXXX", base);
    if (n <= 0 || n >= size) return 0;
    // mkdtemp replaces the six X's inside out, so the caller finds the final name in the same
    // buffer.
    return mkdtemp(out) != nullptr;
}

static int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

int platRemoveTree(const char* path)
{
    if (!path || !path[0] || !strcmp(path, "/")) return 0;
    // FTW_DEPTH visits contents before their directory, since remove fails on a directory that is
    // not empty. FTW_PHYS removes a link itself instead of walking into its target.
    return nftw(path, removeEntry, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

int platMakeDir(const char* path) { return mkdir(path, 0777) == 0 || errno == EEXIST; }

int platChangeDir(const char* path) { return chdir(path) == 0; }

static int copyFile(const char* from, const char* to)
{
    FILE* in = fopen(from, "rb");
    if (!in) return 0;
    FILE* out = fopen(to, "wb");
    if (!out) {
        fclose(in);
        return 0;
    }
    char buffer[65536];
    size_t n;
    int ok = 1;
    while ((n = fread(buffer, 1, sizeof(buffer), in)) > 0) {
        if (fwrite(buffer, 1, n, out) != n) ok = 0;
    }
    fclose(in);
    // Buffered data may be written only here, so a full disk can first show up as a failing
    // fclose.
    if (fclose(out) != 0) ok = 0;
    return ok;
}

// Recurses per entry and stops at the first failure, leaving what was copied so far. Links are
// followed through platStat, and permission bits are not carried over.
int platCopyTree(const char* from, const char* to)
{
    PlatFileStat st;
    if (!platStat(from, &st)) return 0;
    if (!st.isDirectory) return copyFile(from, to);
    if (!platMakeDir(to)) return 0;
    PlatDirItem* items = nullptr;
    int count = platListDirectory(from, &items);
    if (count < 0) return 0;
    int ok = 1;
    for (int i = 0; i < count && ok; i++) {
        std::string a = std::string(from) + "/" + items[i].name;
        std::string b = std::string(to) + "/" + items[i].name;
        ok = platCopyTree(a.c_str(), b.c_str());
    }
    platFreeDirItems(items, count);
    return ok;
}
