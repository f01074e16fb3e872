// fuzz_archive.cpp - feeds arbitrary bytes to the archive reader as "demo.dat", then reads every entry
// it mounted, whole and streamed: no input may make a read leave the file or the buffers.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "core/data.h"
#include "core/log.h"
#include "core/ptrarray.h"
#include "platform/plat_fs.h"

static std::string g_dir;

static void quietSink(const char*, size_t, void*) {}

static void removeScratch() { platRemoveTree(g_dir.c_str()); }

static const std::string& archivePath()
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = archivePath();
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    fwrite(data, 1, size, f);
    fclose(f);

    DataArchive* archive = dataArchiveMount(path.c_str());
    if (!archive) return 0;
    for (DataArchiveEntry* e = archive->first; e; e = e->next) {
        if (e->offset > size || e->size > size - e->offset) abort();  // mounting must have refused it
        DataArchiveEntry* found = dataFindEntry(e->name);
        if (!found) {
            // A stored name that itself begins with "progdir:" is looked up without it: unreachable, by the rule.
            if (strlen(e->name) <= 8 || memcmp(e->name, "progdir:", 8) != 0) abort();
            continue;
        }
        uint8_t* whole = dataLoadFile(e->name);
        if (!whole) abort();
        if (found == e && memcmp(whole, data + e->offset, e->size) != 0) abort();
        if (memcmp(whole + found->size, "\0\0\0\0", 4) != 0) abort();
        free(whole);

        std::string progdir = std::string("PROGDIR:") + e->name;
        dataFindEntry(progdir.c_str());

        DataFile* stream = dataFileOpen(e->name);
        if (!stream) abort();
        char line[64];
        uint8_t chunk[777];
        uint32_t total = 0;
        while (dataFileGets(stream, line, (int)(total % sizeof(line)) + 1)) total += (uint32_t)strlen(line) + 1;
        dataFileClose(stream);
        stream = dataFileOpen(e->name);
        total = 0;
        for (int n; (n = dataFileRead(stream, chunk, (int)sizeof(chunk))) > 0;) total += (uint32_t)n;
        if (total != found->size) abort();
        dataFileClose(stream);
    }
    dataArchiveClose(archive);
    if (dataArchives()->count != 0) abort();
    return 0;
}
