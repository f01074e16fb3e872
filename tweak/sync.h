// sync.h - keyframed tracks over the music's row clock, loaded from ".track" files through the data layer,
// and the console variables bound to them, set from their tracks once per frame.
#pragma once
#include <stdint.h>

struct Cvar;

// The row clock: the music runs at 130 BPM with 8 rows a beat. tools/timeline/make_timeline.py reads this line.
constexpr double SYNC_ROWS_PER_SECOND = 52.0 / 3.0;
// The row at a playing position in seconds, a thousandth of a row late so that a key's own row has begun.
inline double syncRowFromSeconds(double seconds) { return seconds * SYNC_ROWS_PER_SECOND + 0.001; }

enum SyncInterp {
    SYNC_INTERP_STEP = 0,  // hold the key's value
    SYNC_INTERP_LINEAR = 1,
    SYNC_INTERP_SMOOTHSTEP = 2,  // t*t*(3 - 2t)
    SYNC_INTERP_QUADRATIC = 3,   // t*t
};

struct SyncKey {
    int row;
    float value;
    int interpolation;  // SyncInterp; any other code makes the span evaluate to 0
};

struct SyncTrack {
    char* name;     // owned copy
    SyncKey* keys;  // null when the track has none; rows strictly ascending
    int keyCount;
};

typedef void* (*SyncOpenFn)(const char* path, const char* mode);
typedef int (*SyncReadFn)(void* destination, int size, int count, void* handle);
typedef int (*SyncCloseFn)(void* handle);

struct SyncDevice {
    char* base;          // escaped base name
    SyncTrack** tracks;  // in load order
    uint64_t count;
    SyncOpenFn open;
    SyncReadFn read;
    SyncCloseFn close;
};

// The device the bindings load their tracks from; set by syncCreateDevice.
extern SyncDevice* g_syncDevice;

// Creates a device over the data layer and makes it g_syncDevice; null when out of memory.
SyncDevice* syncCreateDevice(const char* base);
// Frees a device with its tracks (tests and tools); clears g_syncDevice when it was that one.
void syncDestroyDevice(SyncDevice* device);
// Letters, digits, '.' and '_' kept, every other byte as '-' and two upper-case hex digits; shared buffer.
const char* syncEscapeName(const char* name);
// base + "_" + escaped track name + ".track"; shared buffer.
const char* syncTrackFilePath(const char* base, const char* trackName);
// The device's track of that name, loaded on first request (empty when no file has it); null without a device.
SyncTrack* syncFindOrLoadTrack(const char* name);
// Reads a track file through the device's callbacks into track (replacing its keys); the key count read.
int syncLoadTrack(SyncDevice* device, SyncTrack* track, const char* path);
// Frees a track's keys.
void syncTrackClearKeys(SyncTrack* track);
// The track's value at a fractional row.
double syncTrackValue(const SyncTrack* track, double row);

// Data-layer callbacks: the name as given, then under "tracks/".
void* syncIoOpen(const char* path, const char* mode);
int syncIoRead(void* destination, int size, int count, void* handle);
int syncIoClose(void* handle);

// Names, loads and attaches the variable's tracks and decides from the UI state whether they drive it.
void CvarBindToSync(Cvar* cvar);
// Sets every sync-enabled variable from its tracks at row (once per frame, before rendering).
void CvarUpdateFromSync(double row);

// The UI-state queries a binding needs; the shell installs them (it sits above this library).
struct SyncUiState {
    int (*ready)(void);  // 1 when the UI state tables exist
    void (*load)(void);
    int (*hasCvar)(const char* name);
    int (*getCvar)(const char* name);
};
// Installs the UI-state queries (null: every bound variable follows its tracks).
void syncSetUiState(const SyncUiState* ui);
