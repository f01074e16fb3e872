// plat_fs.h - file status and directory enumeration.
// Listings come sorted by name so that every run sees the same order.
#pragma once
#include <stdint.h>

struct PlatFileStat {
    int64_t mtime;    // seconds since 1970
    int64_t mtimeNs;  // nanoseconds within that second
    uint64_t size;
    int isDirectory;
    uint32_t mode;  // permission bits (owner, group, others, and the set-id and sticky bits)
};

enum { PLAT_MODE_OWNER_WRITE = 0200 };

struct PlatDirItem {
    char* name;  // malloc'd copy
    int isDirectory;
    int64_t mtime;
    int64_t mtimeNs;
    uint64_t size;
};

// Fills st for path; returns 1 when the path exists.
int platStat(const char* path, PlatFileStat* st);
// Lists path (without "." and ".."), sorted by name; returns the count or -1 when it cannot be opened.
// *items is malloc'd; free it with platFreeDirItems.
int platListDirectory(const char* path, PlatDirItem** items);
void platFreeDirItems(PlatDirItem* items, int count);
// 1 when anything stands at path, a dangling or looping symbolic link included (the link itself is looked at).
int platPathExists(const char* path);
// The path with every symbolic link resolved (absolute) in out; 0 when it cannot be resolved or does not fit.
int platResolvePath(const char* path, char* out, int size);
// Sets the permission bits of path; returns 1 on success.
int platSetMode(const char* path, uint32_t mode);
// Renames from over to, replacing to atomically; returns 1 on success.
int platReplaceFile(const char* from, const char* to);
// Creates a fresh directory under the system's temporary folder; writes its path into out.
int platMakeTempDir(char* out, int size);
// Removes path and everything below it; returns 1 on success.
int platRemoveTree(const char* path);
// Creates a directory (one level); returns 1 when it exists afterwards.
int platMakeDir(const char* path);
// Changes the working directory; returns 1 on success.
int platChangeDir(const char* path);
// Copies the tree at from to to (files and directories); returns 1 on success.
int platCopyTree(const char* from, const char* to);
