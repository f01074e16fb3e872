// data.cpp - the archive reader, the lookup rule (archive first, then base path + name) and the streams.
// Depends on core/ptrarray (archive and requested-name lists), core/log and platform/plat_fs (status).
#include "core/data.h"

#include <stdlib.h>
#include <string.h>

#include "core/bytes.h"
#include "core/log.h"
#include "core/ptrarray.h"
#include "platform/plat_fs.h"

#define DATA_HEADER_SIZE 16
#define DATA_RECORD_SIZE 280
#define DATA_NAME_SIZE 256
#define DATA_PROGDIR "progdir:"
#define DATA_PROGDIR_LENGTH 8

static char g_basePath[DATA_BASE_PATH_SIZE];
static char g_diskPath[DATA_DISK_PATH_SIZE];
static PtrArray g_archives;
static PtrArray g_requested;
static int g_recordRequests = 0;

// At exit only the item arrays go; archives stay open until the process ends.
static struct DataListsAtExit {
    ~DataListsAtExit()
    {
        free(g_archives.items);
        free(g_requested.items);
        memset(&g_archives, 0, sizeof(g_archives));
        memset(&g_requested, 0, sizeof(g_requested));
    }
} g_dataListsAtExit;

// ASCII only, as the C locale does; a byte above 127 is left alone.
static char lowerAscii(char c)
{
    unsigned char u = (unsigned char)c;
    return (u >= 'A' && u <= 'Z') ? (char)(u + ('a' - 'A')) : c;
}

// fopen "rb" that refuses directories: Linux opens them, and their seek size is meaningless.
static FILE* openDiskFile(const char* path)
{
    PlatFileStat st;
    if (!path || (platStat(path, &st) && st.isDirectory)) return nullptr;
    return fopen(path, "rb");
}

void dataSetBasePath(const char* path)
{
    if (!path) path = "";
    LOG_I("dataSetBasePath", 57, "New base path for assets:<%s>", path);
    size_t length = strlen(path);
    if (length >= sizeof(g_basePath))
        LOG_W("dataSetBasePath", 60, "Base path cut to %d characters", (int)sizeof(g_basePath) - 1);
    snprintf(g_basePath, sizeof(g_basePath), "%s", path);
}

const char* dataBasePath(void) { return g_basePath; }

const char* dataDiskPath(const char* name)
{
    if (!name) return nullptr;
    int n = snprintf(g_diskPath, sizeof(g_diskPath), "%s%s", g_basePath, name);
    if (n < 0 || n >= (int)sizeof(g_diskPath)) return nullptr;  // a cut path would name another file
    return g_diskPath;
}

PtrArray* dataArchives(void) { return &g_archives; }

static void freeEntries(DataArchiveEntry* entry)
{
    while (entry) {
        DataArchiveEntry* next = entry->next;
        free(entry->name);
        free(entry);
        entry = next;
    }
}

void dataArchiveClose(DataArchive* archive)
{
    if (!archive) return;
    for (int i = 0; i < g_archives.count; i++) {
        if (g_archives.items[i] != archive) continue;
        memmove(&g_archives.items[i], &g_archives.items[i + 1],
                (size_t)(g_archives.count - i - 1) * sizeof(void*));
        g_archives.count--;
        break;
    }
    freeEntries(archive->first);
    if (archive->file) fclose(archive->file);
    free(archive);
}

// A malformed archive mounts nothing; a record that points outside the file is skipped alone,
// so that no later read can leave the file or wrap a size.
DataArchive* dataArchiveMount(const char* name)
{
    if (!name) return nullptr;
    FILE* file = fopen(name, "rb");
    if (!file) return nullptr;
    long fileLength = -1;
    if (fseek(file, 0, SEEK_END) == 0) fileLength = ftell(file);
    if (fileLength < 0 || fseek(file, 0, SEEK_SET) != 0) {
        LOG_W("dataArchiveMount", 424, "Archive %s: cannot be read, nothing mounted", name);
        fclose(file);
        return nullptr;
    }
    uint8_t header[DATA_HEADER_SIZE];
    if (fread(header, 1, sizeof(header), file) != sizeof(header)) {
        LOG_W("dataArchiveMount", 431, "Archive %s: truncated header, nothing mounted", name);
        fclose(file);
        return nullptr;
    }
    if (memcmp(header, "DATA", 4) != 0) {
        LOG_W("dataArchiveMount", 437, "Archive %s: wrong magic, nothing mounted", name);
        fclose(file);
        return nullptr;
    }
    DataArchive* archive = (DataArchive*)calloc(1, sizeof(DataArchive));
    if (!archive) {
        fclose(file);
        return nullptr;
    }
    archive->file = file;
    DataArchiveEntry** tail = &archive->first;
    uint8_t record[DATA_RECORD_SIZE];
    for (int index = 0;; index++) {
        if (fread(record, 1, sizeof(record), file) != sizeof(record)) {
            LOG_W("dataArchiveMount", 455, "Archive %s: directory record %d is truncated, nothing mounted", name,
                  index);
            dataArchiveClose(archive);
            return nullptr;
        }
        uint32_t more = readLE32(record);
        const char* recordName = (const char*)record + 16;
        uint32_t size = readLE32(record + 272);
        uint32_t offset = readLE32(record + 276);
        size_t nameLength = strnlen(recordName, DATA_NAME_SIZE);
        if (nameLength == DATA_NAME_SIZE) {
            LOG_W("dataArchiveMount", 463, "Archive %s: record %d has a name without its terminating zero, ignored",
                  name, index);
        } else if ((uint64_t)offset + size > (uint64_t)fileLength) {
            LOG_W("dataArchiveMount", 470,
                  "Archive %s: entry <%.255s> runs past the end of the file (offset %u, size %u, file %ld), ignored",
                  name, recordName, offset, size, fileLength);
        } else {
            DataArchiveEntry* entry = (DataArchiveEntry*)calloc(1, sizeof(DataArchiveEntry));
            char* copy = entry ? (char*)malloc(nameLength + 1) : nullptr;
            if (!copy) {
                free(entry);
                dataArchiveClose(archive);
                return nullptr;
            }
            for (size_t i = 0; i < nameLength; i++) copy[i] = lowerAscii(recordName[i]);
            copy[nameLength] = 0;
            entry->name = copy;
            entry->size = size;
            entry->offset = offset;
            entry->archive = archive;
            *tail = entry;
            tail = &entry->next;
        }
        if (more == 0) break;
    }
    if (!ptrArrayPush(&g_archives, archive)) {
        dataArchiveClose(archive);
        return nullptr;
    }
    return archive;
}

static void recordRequest(const char* name)
{
    for (int i = 0; i < g_requested.count; i++) {
        if (!strcmp(((DataRequestedName*)g_requested.items[i])->name, name)) return;
    }
    DataRequestedName* record = (DataRequestedName*)calloc(1, sizeof(DataRequestedName));
    if (!record) return;
    record->name = strdup(name);
    if (!record->name || !ptrArrayPush(&g_requested, record)) {
        free(record->name);
        free(record);
    }
}

void dataRecordRequests(int on) { g_recordRequests = on; }

PtrArray* dataRequestedNames(void) { return &g_requested; }

DataArchiveEntry* dataFindEntry(const char* name)
{
    if (!name) return nullptr;
    if (g_recordRequests) recordRequest(name);
    // Entry names are shorter than 256, so a longer request (after "progdir:") can match nothing.
    char copy[DATA_PROGDIR_LENGTH + DATA_NAME_SIZE];
    size_t length = strlen(name);
    if (length >= sizeof(copy)) return nullptr;
    for (size_t i = 0; i <= length; i++) copy[i] = lowerAscii(name[i]);
    const char* key = copy;
    if (length > DATA_PROGDIR_LENGTH && !memcmp(copy, DATA_PROGDIR, DATA_PROGDIR_LENGTH)) key += DATA_PROGDIR_LENGTH;
    for (int i = 0; i < g_archives.count; i++) {
        for (DataArchiveEntry* e = ((DataArchive*)g_archives.items[i])->first; e; e = e->next) {
            if (!strcmp(e->name, key)) return e;
        }
    }
    return nullptr;
}

uint8_t* dataLoadFile(const char* name)
{
    if (!name) return nullptr;
    DataArchiveEntry* entry = dataFindEntry(name);
    if (entry) {
        // size_t arithmetic: a size near 4 GiB must not wrap into a tiny block.
        uint8_t* data = (uint8_t*)malloc((size_t)entry->size + 4);
        if (!data) {
            LOG_E("dataLoadFile", 519, "Failed to allocate memory for file:%s (%d)", entry->name, (int)entry->size);
            return nullptr;
        }
        FILE* file = entry->archive->file;
        if (fseek(file, (long)entry->offset, SEEK_SET) == 0 && fread(data, 1, entry->size, file) == entry->size) {
            memset(data + entry->size, 0, 4);
            return data;
        }
        free(data);  // a short read must not pass off stale bytes as the file
    } else {
        FILE* file = openDiskFile(dataDiskPath(name));
        if (file) {
            long length = -1;
            if (fseek(file, 0, SEEK_END) == 0) length = ftell(file);
            uint8_t* data = nullptr;
            if (length >= 0 && fseek(file, 0, SEEK_SET) == 0) data = (uint8_t*)malloc((size_t)length + 4);
            if (data && fread(data, 1, (size_t)length, file) == (size_t)length) {
                fclose(file);
                memset(data + length, 0, 4);
                return data;
            }
            free(data);
            fclose(file);
        }
    }
    LOG_E("dataLoadFile", 552, "LoadFile: Failed to find a file: %s", name);
    return nullptr;
}

uint32_t dataFileSize(const char* name)
{
    if (!name) return 0;
    DataArchiveEntry* entry = dataFindEntry(name);
    if (entry) return entry->size;
    FILE* file = openDiskFile(dataDiskPath(name));
    if (!file) return 0;
    long length = 0;
    if (fseek(file, 0, SEEK_END) == 0) length = ftell(file);
    fclose(file);
    return length > 0 ? (uint32_t)length : 0;
}

DataFile* dataFileOpen(const char* name)
{
    if (!name) return nullptr;
    DataFile* stream = (DataFile*)calloc(1, sizeof(DataFile));
    if (!stream) return nullptr;
    DataArchiveEntry* entry = dataFindEntry(name);
    if (entry) {
        stream->buffer = (uint8_t*)malloc(DATA_FILE_BUFFER_SIZE);
        if (!stream->buffer) {
            free(stream);
            return nullptr;
        }
        stream->kind = DATA_FILE_ARCHIVE;
        stream->archive = entry->archive;
        stream->entry = entry;
        stream->bufferCapacity = DATA_FILE_BUFFER_SIZE;
        return stream;
    }
    stream->kind = DATA_FILE_DISK;
    stream->file = openDiskFile(dataDiskPath(name));
    if (!stream->file) {
        LOG_E("dataFileOpen", 642, "LoadFile: Failed to find a file: %s", name);
        free(stream);
        return nullptr;
    }
    return stream;
}

// Brings the next piece of the entry into the buffer; returns the bytes read (0 at the end).
static int refillBuffer(DataFile* stream)
{
    DataArchiveEntry* entry = stream->entry;
    // position counts in u32 so an entry past 2 GiB does not overflow the int field.
    uint32_t position = (uint32_t)stream->position;
    uint32_t left = entry->size - position;
    uint32_t amount = left < (uint32_t)stream->bufferCapacity ? left : (uint32_t)stream->bufferCapacity;
    size_t got = 0;
    if (amount) {
        FILE* file = stream->archive->file;
        if (fseek(file, (long)entry->offset + (long)position, SEEK_SET) == 0) got = fread(stream->buffer, 1, amount, file);
    }
    stream->bufferFill = (int)got;
    stream->position = (int)(position + (uint32_t)got);
    stream->bufferPosition = 0;
    return (int)got;
}

int dataFileRead(DataFile* stream, void* destination, int n)
{
    if (!stream || !destination || n <= 0) return 0;
    if (stream->kind == DATA_FILE_DISK) return (int)fread(destination, 1, (size_t)n, stream->file);
    uint8_t* out = (uint8_t*)destination;
    int delivered = 0;
    while (stream->bufferFill - stream->bufferPosition < n - delivered) {
        int buffered = stream->bufferFill - stream->bufferPosition;
        memcpy(out + delivered, stream->buffer + stream->bufferPosition, (size_t)buffered);
        delivered += buffered;
        stream->bufferPosition = stream->bufferFill;
        if (!refillBuffer(stream)) return delivered;
    }
    int rest = n - delivered;
    memcpy(out + delivered, stream->buffer + stream->bufferPosition, (size_t)rest);
    stream->bufferPosition += rest;
    return n;
}

char* dataFileGets(DataFile* stream, char* buffer, int max)
{
    if (!stream || !buffer || max <= 0) return nullptr;
    int stored = 0;
    while (stored < max - 1) {
        char c;
        int got = stream->kind == DATA_FILE_DISK ? (int)fread(&c, 1, 1, stream->file) : dataFileRead(stream, &c, 1);
        if (got != 1) break;
        buffer[stored++] = c;
        if (c == '\n') break;
    }
    buffer[stored] = 0;
    return stored > 0 ? buffer : nullptr;
}

void dataFileClose(DataFile* stream)
{
    if (!stream) return;
    free(stream->buffer);
    if (stream->file) fclose(stream->file);
    free(stream);
}

int dataFileStat(const char* name, int64_t* mtime, uint32_t* size, uint32_t* isDirectory)
{
    const char* path = dataDiskPath(name);
    if (!path) return 0;
    if (dataFindEntry(path)) return 0;
    // dataFindEntry may have recorded the name, but never touches the shared path buffer.
    PlatFileStat st;
    if (!platStat(path, &st)) return 0;
    if (mtime) *mtime = st.mtime;
    if (size) *size = (uint32_t)st.size;
    if (isDirectory) *isDirectory = st.isDirectory ? 1 : 0;
    return 1;
}

int dataSaveBegin(DataSave* save, const char* name)
{
    save->file = nullptr;
    int n = snprintf(save->path, sizeof(save->path), "%s%s", dataBasePath(), name ? name : "");
    if (!name || n < 0 || n >= (int)sizeof(save->path)) return DATA_SAVE_PATH_TOO_LONG;
    snprintf(save->temp, sizeof(save->temp), "%s.tmp", save->path);
    save->file = fopen(save->temp, "w");
    return save->file ? DATA_SAVE_OK : DATA_SAVE_OPEN_FAILED;
}

int dataSaveEnd(DataSave* save, int ok)
{
    if (!save->file) return DATA_SAVE_WRITE_FAILED;
    if (ferror(save->file)) ok = 0;
    if (fclose(save->file) != 0) ok = 0;
    save->file = nullptr;
    if (!ok) {
        remove(save->temp);
        return DATA_SAVE_WRITE_FAILED;
    }
    if (!platReplaceFile(save->temp, save->path)) {
        remove(save->temp);
        return DATA_SAVE_REPLACE_FAILED;
    }
    return DATA_SAVE_OK;
}
