// dir.h - one-level directory listings (sorted by name) and the change hash of a directory.
// Listings are plain linked records; the overlay loader also builds them from archive chains.
#pragma once
#include <stdint.h>

struct DirEntry {
    DirEntry* next;
    DirEntry* children;  // always null: listings are one level
    bool isDirectory;
    char* name;  // allocated with the entry
};

struct DirListing {
    DirEntry* head;
    char* path;  // the listed path ("." for an empty request), allocated with the record
};

// Lists path (without "." and ".."); an empty listing after an error line when it cannot be opened.
// Null only when the record itself cannot be allocated.
DirListing* directoryScan(const char* path);
// Frees the entries, their child lists and the listing; null is ignored.
void directoryFree(DirListing* listing);
// An empty listing of path ("." for an empty path); null when out of memory.
DirListing* dirListingCreate(const char* path);
// Appends an entry at the end of the listing; null when out of memory.
DirEntry* dirEntryAppend(DirListing* listing, const char* name, bool isDirectory);
// Wrapping sum of the write times and sizes of the files directly in path; 0 after an error line.
uint32_t hashdirectory(const char* path);
