// resource.h - the registry of watched files and directories with their reload callbacks.
// Records status at registration (time, size, directory hash); nothing polls it during the run.
#pragma once
#include <stdint.h>

// Reload callback; may be null (registrations without one are still tracked).
typedef void (*ResourceCallback)(void* user);

struct ResourceEntry {
    ResourceEntry* next;
    ResourceCallback callback;
    void* user;
    char* name;     // owned copy, relative to the asset base path
    int64_t mtime;  // at registration
    uint32_t size;
    uint32_t changed;  // 0; nothing sets it
    uint32_t isDirectory;
    uint32_t dirHash;  // hashdirectory at registration; 0 for files
};

// Registers name with its callback and user data; 1 when registered, 0 for a duplicate or no status.
int resRegister(const char* name, ResourceCallback callback, void* user);
// Removes the first entry with the same name, callback and user data; nothing when there is none.
void resUnregister(const char* name, ResourceCallback callback, void* user);
// Hands every entry of callback with user data from over to to (a program rebuilt in place takes over the
// registrations of the build that replaced it). An entry whose name to already has with that callback is
// removed instead, so each name stays registered once. Returns the number of entries that now have to.
int resRetargetUser(ResourceCallback callback, void* from, void* to);
// The registry, newest first.
ResourceEntry* resEntries(void);
