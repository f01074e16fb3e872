// data.cpp - the archive reader, the lookup rule (archive first, then base path + name) and the streams.
// Depends on core/ptrarray (archive and requested-name lists), core/log and platform/plat_fs (status).
#include "core/data.h"

#include <errno.h>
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
static PtrArray g_kept;
static int g_recordRequests = 0;

// A tuning file that the exit leaves as it is, and why.
struct DataKeptFile {
    char* name;
    char* reason;
};

static void freeKept(void)
{
    for (int i = 0; i < g_kept.count; i++) {
        DataKeptFile* k = (DataKeptFile*)g_kept.items[i];
        free(k->name);
        free(k->reason);
        free(k);
    }
    free(g_kept.items);
    memset(&g_kept, 0, sizeof(g_kept));
}

// After the exit handlers (which save the tuning files): every list and what it holds goes, the archives are
// closed.
static struct DataListsAtExit {
    ~DataListsAtExit()
    {
        while (g_archives.count) dataArchiveClose((DataArchive*)g_archives.items[g_archives.count - 1]);
        for (int i = 0; i < g_requested.count; i++) {
            DataRequestedName* r = (DataRequestedName*)g_requested.items[i];
            free(r->name);
            free(r);
        }
        free(g_archives.items);
        free(g_requested.items);
        memset(&g_archives, 0, sizeof(g_archives));
        memset(&g_requested, 0, sizeof(g_requested));
        freeKept();
    }
} g_dataListsAtExit;

// ASCII only, as the C locale does; a byte above 127 is left alone.
static char lowerAscii(char c)
{
    unsigned char u = (unsigned char)c;
    return (u >= 'A' && u <= 'Z') ? (char)(u + ('a' - 'A')) : c;
}

enum { DISK_OPENED = 0, DISK_MISSING, DISK_DIRECTORY, DISK_UNREADABLE };

// Why a disk file did not open, for the log and for the kept-file reasons.
struct DiskOpen {
    int why;
    int error;  // errno of the failed open
};

// fopen "rb" that refuses directories: Linux opens them, and their seek size is meaningless.
// A path that did not fit the buffer (null) names no file.
static FILE* openDiskFile(const char* path, DiskOpen* result)
{
    result->why = DISK_MISSING;
    result->error = 0;
    if (!path) return nullptr;
    PlatFileStat st;
    if (platStat(path, &st) && st.isDirectory) {
        result->why = DISK_DIRECTORY;
        return nullptr;
    }
    errno = 0;
    FILE* file = fopen(path, "rb");
    if (file) {
        result->why = DISK_OPENED;
        return file;
    }
    result->error = errno;
    // Something stands there (a file without read permission, a broken or looping link): it exists.
    if (platPathExists(path)) result->why = DISK_UNREADABLE;
    return nullptr;
}

// The reason a disk file was not read, as the log and the kept-file record give it.
static void describeFailure(const DiskOpen& result, char* out, size_t size)
{
    if (result.why == DISK_DIRECTORY)
        snprintf(out, size, "is a directory");
    else if (result.why == DISK_UNREADABLE)
        snprintf(out, size, "cannot be read (%s)", result.error ? strerror(result.error) : "read error");
    else
        snprintf(out, size, "is missing");
}

// The error line of a file that did not open: missing (the system's own line), or what else happened.
static void logOpenFailure(const char* func, int line, const char* name, const DiskOpen& result)
{
    if (result.why == DISK_MISSING) {
        LOG_E(func, line, "LoadFile: Failed to find a file: %s", name);
        return;
    }
    char why[160];
    describeFailure(result, why, sizeof(why));
    LOG_E(func, line, "LoadFile: %s %s", name, why);
}

static DataKeptFile* findKept(const char* name)
{
    for (int i = 0; i < g_kept.count; i++) {
        DataKeptFile* k = (DataKeptFile*)g_kept.items[i];
        if (!strcmp(k->name, name)) return k;
    }
    return nullptr;
}

// Records that the exit must leave name as it is (the first reason stays).
static void keepFile(const char* name, const char* reason)
{
    if (findKept(name)) return;
    DataKeptFile* k = (DataKeptFile*)calloc(1, sizeof(DataKeptFile));
    if (!k) return;
    k->name = strdup(name);
    k->reason = strdup(reason);
    if (!k->name || !k->reason || !ptrArrayPush(&g_kept, k)) {
        free(k->name);
        free(k->reason);
        free(k);
    }
}

void dataClearKeptFiles(void) { freeKept(); }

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
        memmove(&g_archives.items[i], &g_archives.items[i + 1], (size_t)(g_archives.count - i - 1) * sizeof(void*));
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
    DiskOpen opened;
    FILE* file = openDiskFile(name, &opened);
    if (!file) {
        // No archive is the usual case and says nothing; one that is there but unusable is worth a line.
        if (opened.why != DISK_MISSING) {
            char why[160];
            describeFailure(opened, why, sizeof(why));
            LOG_W("dataArchiveMount", 420, "Archive %s %s, nothing mounted", name, why);
        }
        return nullptr;
    }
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
        LOG_E("dataLoadFile", 529, "LoadFile: %s cannot be read from its archive (short read)", name);
        return nullptr;
    }
    DiskOpen opened;
    FILE* file = openDiskFile(dataDiskPath(name), &opened);
    if (!file) {
        logOpenFailure("dataLoadFile", 552, name, opened);
        return nullptr;
    }
    long length = -1;
    if (fseek(file, 0, SEEK_END) == 0) length = ftell(file);
    uint8_t* data = nullptr;
    if (length >= 0 && fseek(file, 0, SEEK_SET) == 0) data = (uint8_t*)malloc((size_t)length + 4);
    if (data && fread(data, 1, (size_t)length, file) == (size_t)length) {
        fclose(file);
        memset(data + length, 0, 4);
        return data;
    }
    // A short read is a read error; no block to read into keeps the system's own line.
    bool shortRead = data != nullptr;
    free(data);
    fclose(file);
    if (shortRead)
        LOG_E("dataLoadFile", 548, "LoadFile: %s cannot be read (read error)", name);
    else
        LOG_E("dataLoadFile", 552, "LoadFile: Failed to find a file: %s", name);
    return nullptr;
}

uint32_t dataFileSize(const char* name)
{
    if (!name) return 0;
    DataArchiveEntry* entry = dataFindEntry(name);
    if (entry) return entry->size;
    DiskOpen opened;
    FILE* file = openDiskFile(dataDiskPath(name), &opened);
    if (!file) return 0;
    long length = 0;
    if (fseek(file, 0, SEEK_END) == 0) length = ftell(file);
    fclose(file);
    return length > 0 ? (uint32_t)length : 0;
}

// A stream over base path + name on disk; the failure is logged unless the file is missing and quietMissing is
// set. *opened tells what happened.
static DataFile* openDiskStream(const char* name, int quietMissing, DiskOpen* opened)
{
    FILE* file = openDiskFile(dataDiskPath(name), opened);
    if (!file) {
        if (!quietMissing || opened->why != DISK_MISSING) logOpenFailure("dataFileOpen", 642, name, *opened);
        return nullptr;
    }
    DataFile* stream = (DataFile*)calloc(1, sizeof(DataFile));
    if (!stream) {
        fclose(file);
        return nullptr;
    }
    stream->kind = DATA_FILE_DISK;
    stream->file = file;
    return stream;
}

DataFile* dataFileOpen(const char* name)
{
    if (!name) return nullptr;
    DataArchiveEntry* entry = dataFindEntry(name);
    if (!entry) {
        DiskOpen opened;
        return openDiskStream(name, 0, &opened);
    }
    DataFile* stream = (DataFile*)calloc(1, sizeof(DataFile));
    if (!stream) return nullptr;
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

DataFile* dataTuningFileOpen(const char* name, int diskOnly)
{
    if (!name) return nullptr;
    const char* path = dataDiskPath(name);
    bool onDisk = path && platPathExists(path);
    if (!diskOnly && dataFindEntry(name)) {
        if (onDisk) {
            LOG_W("dataTuningFileOpen", 671,
                  "%s is read from the archive; the copy on disk is kept as it is, the exit does not rewrite it", name);
            keepFile(name, "was read from the archive, not from this file");
        }
        return dataFileOpen(name);
    }
    DiskOpen opened;
    DataFile* stream = openDiskStream(name, diskOnly, &opened);
    if (!stream) {
        if (onDisk) {
            char why[160];
            describeFailure(opened, why, sizeof(why));
            keepFile(name, why);
            LOG_W("dataTuningFileOpen", 683, "%s was not read; the file is kept as it is, the exit does not rewrite it",
                  name);
        }
        return nullptr;
    }
    stream->tuningName = strdup(name);
    return stream;
}

// A disk read came back short: at the end of the file, or on an error, which a tuning stream logs once and
// which keeps its file from the exit's rewrite (what was read is not the whole file).
static void checkDiskRead(DataFile* stream)
{
    if (stream->readFailed || !ferror(stream->file)) return;
    stream->readFailed = 1;
    const char* name = stream->tuningName ? stream->tuningName : "";
    LOG_E("dataFileRead", 700, "LoadFile: %s cannot be read (read error)%s", name,
          stream->tuningName ? "; the file is kept as it is, the exit does not rewrite it" : "");
    if (stream->tuningName) keepFile(stream->tuningName, "cannot be read (read error)");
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
        if (fseek(file, (long)entry->offset + (long)position, SEEK_SET) == 0)
            got = fread(stream->buffer, 1, amount, file);
    }
    stream->bufferFill = (int)got;
    stream->position = (int)(position + (uint32_t)got);
    stream->bufferPosition = 0;
    return (int)got;
}

int dataFileRead(DataFile* stream, void* destination, int n)
{
    if (!stream || !destination || n <= 0) return 0;
    if (stream->kind == DATA_FILE_DISK) {
        int got = (int)fread(destination, 1, (size_t)n, stream->file);
        if (got < n) checkDiskRead(stream);
        return got;
    }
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
        int got = dataFileRead(stream, &c, 1);
        if (got != 1) break;
        buffer[stored++] = c;
        if (c == '\n') break;
    }
    buffer[stored] = 0;
    return stored > 0 ? buffer : nullptr;
}

// A chunk from dataFileGets filled the buffer without ending its line (the buffer starts zeroed).
static bool chunkCut(const char* buffer, int size) { return buffer[size - 2] != 0 && buffer[size - 2] != '\n'; }

int dataFileGetLine(DataFile* stream, char* buffer, int size, int* tooLong)
{
    *tooLong = 0;
    if (!stream || !buffer || size < 2) return 0;
    memset(buffer, 0, (size_t)size);
    if (!dataFileGets(stream, buffer, size)) return 0;
    if (!chunkCut(buffer, size)) return 1;
    char rest[256];
    for (bool first = true;; first = false) {
        memset(rest, 0, sizeof(rest));
        if (!dataFileGets(stream, rest, sizeof(rest))) break;
        // A line of exactly size - 1 characters leaves only its line break for the next chunk: it fits.
        if (first && (strcmp(rest, "\n") == 0 || strcmp(rest, "\r\n") == 0)) break;
        *tooLong = 1;
        if (!chunkCut(rest, sizeof(rest))) break;
    }
    return 1;
}

void dataFileClose(DataFile* stream)
{
    if (!stream) return;
    free(stream->tuningName);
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
    save->mode = 0;
    save->keepMode = 0;
    int n = snprintf(save->path, sizeof(save->path), "%s%s", dataBasePath(), name ? name : "");
    if (!name || n < 0 || n >= (int)sizeof(save->path)) return DATA_SAVE_PATH_TOO_LONG;
    snprintf(save->temp, sizeof(save->temp), "%s.tmp", save->path);
    const DataKeptFile* kept = findKept(name);
    if (kept) {
        LOG_W("dataSaveBegin", 760, "%s is not rewritten: at start-up it %s", name, kept->reason);
        return DATA_SAVE_KEPT;
    }
    PlatFileStat st;
    if (platStat(save->path, &st)) {
        if (st.isDirectory) {
            LOG_W("dataSaveBegin", 766, "%s is not written: %s is a directory", name, save->path);
            return DATA_SAVE_KEPT;
        }
        if (!(st.mode & PLAT_MODE_OWNER_WRITE)) {
            LOG_W("dataSaveBegin", 770, "%s is not rewritten: the file is read-only (mode %03o)", name,
                  (unsigned)st.mode);
            return DATA_SAVE_KEPT;
        }
        // Through a symbolic link the file it leads to is replaced; the link stays a link.
        char target[DATA_DISK_PATH_SIZE];
        if (!platResolvePath(save->path, target, sizeof(target))) return DATA_SAVE_PATH_TOO_LONG;
        memcpy(save->path, target, sizeof(target));
        snprintf(save->temp, sizeof(save->temp), "%s.tmp", save->path);
        save->mode = st.mode;
        save->keepMode = 1;
    } else if (platPathExists(save->path)) {
        LOG_W("dataSaveBegin", 782, "%s is not written: the link %s leads to no file", name, save->path);
        return DATA_SAVE_KEPT;
    }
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
    if ((save->keepMode && !platSetMode(save->temp, save->mode)) || !platReplaceFile(save->temp, save->path)) {
        remove(save->temp);
        return DATA_SAVE_REPLACE_FAILED;
    }
    return DATA_SAVE_OK;
}
