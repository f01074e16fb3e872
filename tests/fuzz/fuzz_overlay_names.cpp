// fuzz_overlay_names.cpp - libFuzzer target for the overlay names: the slot a file name carries and the
// filter that picks the archive entries directly in the overlay folder. The input is read as a name (up to
// its first zero byte) and as a "demo.dat" archive whose entries the filter lists.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "core/data.h"
#include "core/dir.h"
#include "core/log.h"
#include "core/ptrarray.h"
#include "demo/overlays.h"
#include "platform/plat_fs.h"

namespace {

std::string g_dir;

void quietSink(const char*, size_t, void*) {}

void removeScratch() { platRemoveTree(g_dir.c_str()); }

const std::string& archivePath()
{
    static std::string path;
    if (path.empty()) {
        char buffer[512];
        if (!platMakeTempDir(buffer, sizeof(buffer))) abort();
        g_dir = buffer;
        atexit(removeScratch);
        path = g_dir + "/demo.dat";
        logSetSink(quietSink, nullptr);
        logSetSinkOnly(1);
    }
    return path;
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The slot is -1 exactly for a name without digits, else a number of one or two digits.
void checkIndex(const char* name)
{
    int index = overlayIndexFromName(name);
    bool digits = false;
    for (const char* p = name; *p; p++) digits = digits || (*p >= '0' && *p <= '9');
    if (digits ? index < 0 || index > 99 : index != -1) abort();
}

// The filter's answer is the rest of the name behind the folder and one separator, with no separator left.
void checkEntryName(const char* name)
{
    const size_t n = strlen(OVERLAY_FOLDER);
    const char* rest = overlayArchiveEntryName(name);
    bool direct = strncmp(name, OVERLAY_FOLDER, n) == 0 && isSeparator(name[n]);
    for (const char* p = direct ? name + n + 1 : name; direct && *p; p++) direct = !isSeparator(*p);
    if (direct != (rest != nullptr) || (rest && rest != name + n + 1)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = archivePath();
    std::string name(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    checkIndex(name.c_str());
    checkEntryName(name.c_str());
    if (overlayIndexFromName(nullptr) != -1 || overlayArchiveEntryName(nullptr) != nullptr) abort();

    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    fwrite(data, 1, size, f);
    fclose(f);
    DataArchive* archive = dataArchiveMount(path.c_str());
    if (!archive) return 0;

    int expected = 0;
    for (DataArchiveEntry* e = archive->first; e; e = e->next) {
        checkEntryName(e->name);
        checkIndex(e->name);
        if (overlayArchiveEntryName(e->name)) expected++;
    }
    DirListing* listing = dirListingCreate(OVERLAY_FOLDER);
    if (!listing) abort();
    int added = overlayListArchives(listing);
    int listed = 0;
    DataArchiveEntry* e = archive->first;
    for (DirEntry* d = listing->head; d; d = d->next, listed++) {
        // The listing keeps the archive's order: the next entry the filter passes.
        while (e && !overlayArchiveEntryName(e->name)) e = e->next;
        if (!e || d->isDirectory || strcmp(d->name, overlayArchiveEntryName(e->name)) != 0) abort();
        checkIndex(d->name);
        e = e->next;
    }
    if (added != expected || listed != expected) abort();
    directoryFree(listing);
    dataArchiveClose(archive);
    if (dataArchives()->count != 0) abort();
    return 0;
}
