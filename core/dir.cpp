// dir.cpp - directory listings and change hashes over the platform layer's sorted listing.
// Depends on platform/plat_fs (enumeration and status) and core/log.
#include "core/dir.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/log.h"
#include "platform/plat_fs.h"

// Seconds between 1601-01-01 and 1970-01-01: the hash sums write times as 100-ns ticks since 1601.
#define DIR_EPOCH_1601_SECONDS 11644473600LL

// Turns the platform layer's directory items into linked listings, or into one number summed from
// file times and sizes. A listing starts as an empty record, and entries are linked at its end,
// singly or in one batch by the scan, so arrival order is kept. Each record shares one allocation
// with its string, so freeing needs no separate call for names or paths. The hash builds no
// listing and reads the platform items directly.
DirListing* dirListingCreate(const char* path)
{
    if (!path || !path[0]) path = ".";
    size_t length = strlen(path);
    DirListing* listing = (DirListing*)malloc(sizeof(DirListing) + length + 1);
    if (!listing) return nullptr;
    listing->head = nullptr;
    listing->path = (char*)(listing + 1);
    memcpy(listing->path, path, length + 1);
    return listing;
}

// Walks from the head on every call, so appending n entries this way takes about n²/2 steps. The
// name is copied, and the returned entry stays owned by the listing.
DirEntry* dirEntryAppend(DirListing* listing, const char* name, bool isDirectory)
{
    if (!listing || !name) return nullptr;
    size_t length = strlen(name);
    DirEntry* entry = (DirEntry*)malloc(sizeof(DirEntry) + length + 1);
    if (!entry) return nullptr;
    entry->next = nullptr;
    entry->children = nullptr;
    entry->isDirectory = isDirectory;
    entry->name = (char*)(entry + 1);
    memcpy(entry->name, name, length + 1);
    DirEntry** tail = &listing->head;
    while (*tail) tail = &(*tail)->next;
    *tail = entry;
    return entry;
}

DirListing* directoryScan(const char* path)
{
    DirListing* listing = dirListingCreate(path);
    if (!listing) return nullptr;
    PlatDirItem* items = nullptr;
    int count = platListDirectory(listing->path, &items);
    if (count < 0) {
        LOG_E("directoryScan", 99, "Failed to open directory:<%s>", path ? path : "");
        return listing;
    }
    // Walking a local tail keeps the scan linear; the platform already sorted the names.
    DirEntry** tail = &listing->head;
    for (int i = 0; i < count; i++) {
        size_t length = strlen(items[i].name);
        DirEntry* entry = (DirEntry*)malloc(sizeof(DirEntry) + length + 1);
        if (!entry) break;
        entry->next = nullptr;
        entry->children = nullptr;
        entry->isDirectory = items[i].isDirectory != 0;
        entry->name = (char*)(entry + 1);
        memcpy(entry->name, items[i].name, length + 1);
        *tail = entry;
        tail = &entry->next;
    }
    platFreeDirItems(items, count);
    return listing;
}

// The loop handles siblings and recursion only child lists, so stack depth follows nesting, not
// the number of entries. The next pointer must be read before the entry is freed.
static void freeEntries(DirEntry* entry)
{
    while (entry) {
        DirEntry* next = entry->next;
        freeEntries(entry->children);
        free(entry);
        entry = next;
    }
}

void directoryFree(DirListing* listing)
{
    if (!listing) return;
    freeEntries(listing->head);
    free(listing);
}

uint32_t hashdirectory(const char* path)
{
    if (!path) path = "";
    size_t length = strlen(path);
    bool separated = length > 0 && (path[length - 1] == '/' || path[length - 1] == '\\');
    // The pattern only names the directory in the error line; the listing takes the bare path.
    char* pattern = (char*)malloc(length + 3);
    char* bare = (char*)malloc(length + 2);
    if (!pattern || !bare) {
        free(pattern);
        free(bare);
        return 0;
    }
    snprintf(pattern, length + 3, "%s%s", path, separated ? "*" : "/*");
    memcpy(bare, path, length + 1);
    // Drops one trailing backslash, so "data\" is listed as "data"; a lone "\" is kept, since
    // cutting it would leave an empty path.
    if (length > 1 && bare[length - 1] == '\\') bare[length - 1] = 0;
    PlatDirItem* items = nullptr;
    int count = platListDirectory(bare, &items);
    uint32_t sum = 0;
    if (count < 0) {
        LOG_E("hashdirectory", 53, "Failed to inspect directory:%s", pattern);
    } else {
        for (int i = 0; i < count; i++) {
            if (items[i].isDirectory) continue;
            // A write time one second later adds 10,000,000 ticks. Only the low 32 bits count and
            // addition ignores order, so the listing order does not affect the sum, but equal sums
            // do not prove equal files.
            uint64_t ticks =
                (uint64_t)(items[i].mtime + DIR_EPOCH_1601_SECONDS) * 10000000u + (uint64_t)(items[i].mtimeNs / 100);
            sum += (uint32_t)ticks + (uint32_t)items[i].size;
        }
        platFreeDirItems(items, count);
    }
    free(pattern);
    free(bare);
    return sum;
}
