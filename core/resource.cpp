// resource.cpp - the resource registry: a list of watched names, newest first.
// Depends on core/data (status, base path), core/dir (directory hash) and core/log.
#include "core/resource.h"

#include <stdlib.h>
#include <string.h>

#include "core/data.h"
#include "core/dir.h"
#include "core/log.h"

// Keeps a singly linked list of heap entries, each holding a name, the callback and user data it
// was registered with, and the file status found at that moment. findResource decides what counts
// as the same entry for registering, removing and retargeting. An entry and its copied name are
// freed together once unlinked, so pointers from resEntries last only until then.
static ResourceEntry* g_resources = nullptr;

ResourceEntry* resEntries(void) { return g_resources; }

// Walks the links, not the entries: link receives the address of the pointer that leads to the
// match, either g_resources or the previous entry's next, so a caller can unlink the head like any
// other entry.
static ResourceEntry* findResource(const char* name, ResourceCallback callback, void* user, ResourceEntry*** link)
{
    for (ResourceEntry** p = &g_resources; *p; p = &(*p)->next) {
        ResourceEntry* e = *p;
        // The callback compares as a value: registrations without one (null) are told apart by user data.
        if (e->callback == callback && e->user == user && !strcmp(e->name, name)) {
            if (link) *link = p;
            return e;
        }
    }
    return nullptr;
}

int resRegister(const char* name, ResourceCallback callback, void* user)
{
    if (!name) return 0;
    if (findResource(name, callback, user, nullptr)) {
        logPlain("resource:%s already registered\n", name);
        return 0;
    }
    ResourceEntry* entry = (ResourceEntry*)calloc(1, sizeof(ResourceEntry));
    if (!entry) return 0;
    entry->name = strdup(name);
    int64_t mtime = 0;
    uint32_t size = 0, isDirectory = 0;
    // A failed name copy skips the status query; both failures share this cleanup, where freeing a
    // null name does nothing.
    if (!entry->name || !dataFileStat(name, &mtime, &size, &isDirectory)) {
        LOG_I("resRegister", 180, "Failed to register resource:<%s>", name);
        free(entry->name);
        free(entry);
        return 0;
    }
    entry->mtime = mtime;
    entry->size = size;
    entry->isDirectory = isDirectory;
    entry->changed = 0;
    entry->callback = callback;
    entry->user = user;
    if (isDirectory) {
        // dataDiskPath succeeded inside dataFileStat, so base path + name fits.
        entry->dirHash = hashdirectory(dataDiskPath(name));
        LOG_I("resRegister", 167, "Initial hash for directory <%s> : 0x%x", name, entry->dirHash);
    }
    entry->next = g_resources;
    g_resources = entry;
    return 1;
}

void resUnregister(const char* name, ResourceCallback callback, void* user)
{
    if (!name) return;
    ResourceEntry** link = nullptr;
    ResourceEntry* entry = findResource(name, callback, user, &link);
    if (!entry) return;
    *link = entry->next;
    free(entry->name);
    free(entry);
}

int resRetargetUser(ResourceCallback callback, void* from, void* to)
{
    // With equal pointers the search below would find the visited entry itself and drop it.
    if (from == to) return 0;
    int moved = 0;
    for (ResourceEntry** link = &g_resources; *link;) {
        ResourceEntry* e = *link;
        if (e->callback != callback || e->user != from) {
            link = &e->next;
            continue;
        }
        // e still carries from, so a match is another entry; e is then dropped and not counted.
        if (findResource(e->name, callback, to, nullptr)) {
            *link = e->next;
            free(e->name);
            free(e);
            continue;
        }
        e->user = to;
        moved++;
        link = &e->next;
    }
    return moved;
}
