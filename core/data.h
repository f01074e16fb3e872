// data.h - every asset read: the "demo.dat" archive first, then base path + name on disk.
// Whole-file loads, buffered read streams, sizes and file status; main thread only.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct PtrArray;
struct DataArchive;

// One file inside an archive; entries are chained in directory order (the overlay loader walks them).
struct DataArchiveEntry {
    DataArchiveEntry* next;
    DataArchive* archive;
    char* name;  // lower-cased copy of the directory name
    uint32_t size;
    uint32_t offset;  // absolute position of the data in the archive file
};

// A mounted archive: its file stays open "rb" for the whole run.
struct DataArchive {
    void* reserved;
    FILE* file;
    DataArchiveEntry* first;
};

enum { DATA_FILE_ARCHIVE = 0, DATA_FILE_DISK = 1 };
#define DATA_FILE_BUFFER_SIZE 32762
#define DATA_BASE_PATH_SIZE 1024
#define DATA_DISK_PATH_SIZE 1025

// A read stream over an archive entry (buffered) or a disk file.
struct DataFile {
    int kind;                 // DATA_FILE_ARCHIVE or DATA_FILE_DISK
    DataArchive* archive;     // archive: the entry's archive
    DataArchiveEntry* entry;  // archive: the entry
    FILE* file;               // disk: the open file; null for archive streams
    int position;             // archive: bytes of the entry already brought into the buffer
    uint8_t* buffer;          // archive: DATA_FILE_BUFFER_SIZE bytes
    int bufferPosition;
    int bufferCapacity;
    int bufferFill;
    char* tuningName;  // disk streams of tuning files: the name, kept from the exit's rewrite when a read fails
    int readFailed;    // disk: a read error was met (and logged)
};

// One distinct requested name, recorded while request recording is on.
struct DataRequestedName {
    void* reserved;
    char* name;
};

// Logs and sets the asset base path (at most 1023 characters are kept).
void dataSetBasePath(const char* path);
// The asset base path ("" until set).
const char* dataBasePath(void);
// Forms base path + name in the shared disk-path buffer; null when it does not fit. Use the result at once.
const char* dataDiskPath(const char* name);

// Opens and lists an archive and appends it to the archive list; null when nothing was mounted.
DataArchive* dataArchiveMount(const char* name);
// Removes an archive from the list, frees its entries and closes its file; null is ignored.
void dataArchiveClose(DataArchive* archive);
// The mounted archives (DataArchive* items) in mount order.
PtrArray* dataArchives(void);
// The archive entry a request names (case-insensitive, a leading "progdir:" ignored), or null.
DataArchiveEntry* dataFindEntry(const char* name);

// The whole file in a malloc'd buffer followed by four zero bytes (the caller frees it); null on failure.
uint8_t* dataLoadFile(const char* name);
// Size of the archive entry, else of the disk file, else 0.
uint32_t dataFileSize(const char* name);

// Opens a read stream; null (with a log line) when the file is in neither place.
DataFile* dataFileOpen(const char* name);
// Reads up to n bytes; short only at the end of the data.
int dataFileRead(DataFile* stream, void* destination, int n);
// Reads one line of at most max - 1 characters (keeping its '\n'); null at the end of the data.
char* dataFileGets(DataFile* stream, char* buffer, int max);
// Reads one whole line of at most size - 1 characters (keeping its line break) into buffer; 0 at the end of the
// data. A longer line is consumed whole and *tooLong set, so its tail is never taken for a line of its own; a line
// of exactly size - 1 characters followed by its "\n" or "\r\n" fits.
int dataFileGetLine(DataFile* stream, char* buffer, int size, int* tooLong);
// Frees the stream and closes its disk file; null is ignored.
void dataFileClose(DataFile* stream);

// Opens a tuning file, one that the program rewrites at exit: as dataFileOpen, or with diskOnly set base path +
// name on disk only, a missing file then being no error. When the disk file is not what the run reads (it cannot
// be read, is a directory, or an archive copy is read in its place) that is logged now, and dataSaveBegin leaves
// the disk file as it is; so does a read error on the stream.
DataFile* dataTuningFileOpen(const char* name, int diskOnly);
// Forgets which tuning files are kept from their rewrite (tests and tools).
void dataClearKeptFiles(void);

// Status of base path + name on disk; 0 when missing or when that path is an archive entry.
int dataFileStat(const char* name, int64_t* mtime, uint32_t* size, uint32_t* isDirectory);

// Turns recording of requested names on or off (off by default).
void dataRecordRequests(int on);
// The recorded names (DataRequestedName* items) in first-request order.
PtrArray* dataRequestedNames(void);

// A file being rewritten under the base path: written beside the old one and renamed over it at the end,
// so a save that fails halfway leaves the previous file whole. An existing file keeps its mode, and a symbolic
// link its place: the file it leads to is rewritten.
struct DataSave {
    FILE* file;                      // the temporary file to write into
    char path[DATA_DISK_PATH_SIZE];  // the file replaced at the end (a link's target)
    char temp[DATA_DISK_PATH_SIZE + 8];
    uint32_t mode;  // the replaced file's permission bits
    int keepMode;   // 1 when a file was there to take the mode from
};
enum {
    DATA_SAVE_OK = 0,
    DATA_SAVE_PATH_TOO_LONG,
    DATA_SAVE_OPEN_FAILED,
    DATA_SAVE_WRITE_FAILED,
    DATA_SAVE_REPLACE_FAILED,
    DATA_SAVE_KEPT,  // the file is left as it is on purpose, and the data layer has logged why
};
// Opens the temporary file for base path + name ("w"); DATA_SAVE_OK, or why nothing was opened. The file is
// kept (DATA_SAVE_KEPT) when it is read-only to its owner, is a directory or a broken link, or was not what the
// run read (see dataTuningFileOpen).
int dataSaveBegin(DataSave* save, const char* name);
// Closes the file and, when everything was written (ok and no stream error), puts it in place of the old
// one; otherwise removes it. DATA_SAVE_OK, DATA_SAVE_WRITE_FAILED or DATA_SAVE_REPLACE_FAILED.
int dataSaveEnd(DataSave* save, int ok);
