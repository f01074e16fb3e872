// sync.cpp - the sync device: ".track" files found through the data layer, key evaluation at a row, and the
// console variables bound to tracks. Depends on the registry, the data layer and (through hooks) the UI state.
#include "tweak/sync.h"

#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "core/bytes.h"
#include "core/data.h"
#include "core/log.h"
#include "tweak/cvar.h"

#define SYNC_PATH_SIZE 260  // file names are cut to 259 characters
#define SYNC_KEY_BYTES 9    // int32 row, float32 value, int8 interpolation
#define SYNC_BIND_KEY_SIZE 128

SyncDevice* g_syncDevice;

static SyncUiState s_ui;
static bool s_haveUi;

// Copies the hook table, so the caller's record need not outlive the call. Null switches the hooks
// off, and CvarBindToSync then enables every variable it binds.
void syncSetUiState(const SyncUiState* ui)
{
    s_haveUi = ui != nullptr;
    if (ui) s_ui = *ui;
}

// Each byte outside letters, digits, '.' and '_' becomes '-' plus two hex digits: "cam:x" gives
// "cam-3Ax". '-' itself becomes "-2D", so two different names cannot collide unless cut. The
// result sits in a static buffer that the next call overwrites.
const char* syncEscapeName(const char* name)
{
    static char escaped[SYNC_PATH_SIZE];
    static const char hex[] = "0123456789ABCDEF";
    size_t n = 0;
    for (const unsigned char* p = (const unsigned char*)(name ? name : ""); *p; p++) {
        unsigned char c = *p;
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
        size_t need = keep ? 1 : 3;
        // Tests room for the whole escape, so a long name is never cut in the middle of one and
        // the terminator always fits.
        if (n + need > sizeof(escaped) - 1) break;
        if (keep) {
            escaped[n++] = (char)c;
        } else {
            escaped[n++] = '-';
            escaped[n++] = hex[c >> 4];
            escaped[n++] = hex[c & 15];
        }
    }
    escaped[n] = 0;
    return escaped;
}

// Only the track name is escaped here; base is used as given, since syncCreateDevice has already
// escaped the device's. Base "demo" and track "cam:x" give "demo_cam-3Ax.track", in a static
// buffer reused by the next call.
const char* syncTrackFilePath(const char* base, const char* trackName)
{
    static char path[SYNC_PATH_SIZE];
    snprintf(path, sizeof(path), "%s_%s.track", base ? base : "", syncEscapeName(trackName));
    return path;
}

// Reads no track file: each track is loaded when syncFindOrLoadTrack first asks for it. The new
// device becomes the global one.
SyncDevice* syncCreateDevice(const char* base)
{
    SyncDevice* device = (SyncDevice*)calloc(1, sizeof(SyncDevice));
    if (!device) return nullptr;
    device->base = strdup(syncEscapeName(base));
    if (!device->base) {
        free(device);
        return nullptr;
    }
    device->open = syncIoOpen;
    device->read = syncIoRead;
    device->close = syncIoClose;
    g_syncDevice = device;
    return device;
}

// Keys and count are reset together, which syncTrackValue reads as 0.0. The track and its name
// stay, so pointers held by bound variables remain valid.
void syncTrackClearKeys(SyncTrack* track)
{
    if (!track) return;
    free(track->keys);
    track->keys = nullptr;
    track->keyCount = 0;
}

// Bound variables hold plain pointers to these tracks, so CvarUpdateFromSync must not run on them
// afterwards.
void syncDestroyDevice(SyncDevice* device)
{
    if (!device) return;
    for (uint64_t i = 0; i < device->count; i++) {
        syncTrackClearKeys(device->tracks[i]);
        free(device->tracks[i]->name);
        free(device->tracks[i]);
    }
    free(device->tracks);
    free(device->base);
    if (g_syncDevice == device) g_syncDevice = nullptr;
    free(device);
}

static int32_t syncLe32(const uint8_t* b) { return (int32_t)readLE32(b); }

// Keys in ascending row order with one key a row (the later key of a row wins) and finite values only:
// the evaluation's search and its division rely on that, and nothing else may reach a variable.
static int syncTidyKeys(SyncKey* keys, int count, const char* path)
{
    int finite = 0;
    for (int i = 0; i < count; i++)
        if (isfinite(keys[i].value)) keys[finite++] = keys[i];
    if (finite < count)
        LOG_W("syncLoadTrack", 143, "Track file %s: %d keys with a value that is not a number dropped", path,
              count - finite);
    count = finite;
    bool ordered = true;
    // Strictly greater, so a repeated row also counts as unordered and goes through the merge
    // below.
    for (int i = 1; i < count && ordered; i++) ordered = keys[i].row > keys[i - 1].row;
    if (ordered) return count;
    LOG_W("syncLoadTrack", 150, "Track file %s: rows out of order or repeated, keys sorted, last key of a row kept",
          path);
    // The sort must be stable: keys of one row keep their file order, which is what lets the merge
    // keep the last one. Rows 10, 20, 20, 5 become 5, 10, 20, 20, then three keys, with the second
    // 20 surviving.
    std::stable_sort(keys, keys + count, [](const SyncKey& a, const SyncKey& b) { return a.row < b.row; });
    int kept = 0;
    for (int i = 0; i < count; i++) {
        if (kept > 0 && keys[kept - 1].row == keys[i].row)
            keys[kept - 1] = keys[i];
        else
            keys[kept++] = keys[i];
    }
    return kept;
}

int syncLoadTrack(SyncDevice* device, SyncTrack* track, const char* path)
{
    if (!device || !track || !path) return 0;
    void* handle = device->open(path, "rb");
    if (!handle) return 0;
    // Old keys go only once the file is open. A missing file leaves the track as it was, while a
    // damaged one leaves it empty or with the keys that could be read.
    syncTrackClearKeys(track);

    uint8_t b[SYNC_KEY_BYTES];
    // The element size is 1, so the result is compared as a byte count and a partly read field is
    // noticed.
    if (device->read(b, 1, 4, handle) != 4) {
        LOG_W("syncLoadTrack", 121, "Track file %s is empty or shorter than its key count, track left empty", path);
        device->close(handle);
        return 0;
    }
    int32_t count = syncLe32(b);
    if (count < 0) {
        LOG_W("syncLoadTrack", 126, "Track file %s has a negative key count %d, track left empty", path, (int)count);
        device->close(handle);
        return 0;
    }
    // The count is only a promise: grow with the keys actually read, so a huge count in a short file costs nothing.
    int capacity = 0, read = 0;
    SyncKey* keys = nullptr;
    while (read < count) {
        if (device->read(b, 1, SYNC_KEY_BYTES, handle) != SYNC_KEY_BYTES) {
            LOG_W("syncLoadTrack", 133, "Track file %s is truncated: %d of %d keys read", path, read, (int)count);
            break;
        }
        if (read == capacity) {
            // Starts at 1024 keys or the count if smaller, then doubles: a count of 3000 grows
            // through 1024, 2048 and 4096. The INT_MAX branch keeps the doubling from overflowing.
            int grown = capacity ? (capacity > INT_MAX / 2 ? INT_MAX : capacity * 2) : std::min<int>(count, 1024);
            SyncKey* more = (SyncKey*)realloc(keys, (size_t)grown * sizeof(SyncKey));
            if (!more) {
                LOG_E("syncLoadTrack", 137, "Out of memory reading track file %s, track left empty", path);
                free(keys);
                device->close(handle);
                return 0;
            }
            keys = more;
            capacity = grown;
        }
        SyncKey& k = keys[read++];
        k.row = syncLe32(b);
        // The value's bits are copied, not converted: bytes 00 00 80 3F form 0x3F800000, which is
        // 1.0.
        uint32_t bits = (uint32_t)syncLe32(b + 4);
        memcpy(&k.value, &bits, 4);
        k.interpolation = (int)(int8_t)b[8];
    }
    device->close(handle);
    read = syncTidyKeys(keys, read, path);
    if (read == 0) {
        free(keys);
        return 0;
    }
    track->keys = keys;
    track->keyCount = read;
    return read;
}

// A track enters the table even when its file is missing or bad, so later calls return the same
// empty track without trying the file again. Names are compared unescaped. The table holds
// pointers, so a returned track stays put when the table grows.
SyncTrack* syncFindOrLoadTrack(const char* name)
{
    SyncDevice* device = g_syncDevice;
    if (!device || !name) {
        LOG_E("syncFindOrLoadTrack", 97, "No sync device for track %s", name ? name : "");
        return nullptr;
    }
    for (uint64_t i = 0; i < device->count; i++)
        if (strcmp(device->tracks[i]->name, name) == 0) return device->tracks[i];

    SyncTrack* track = (SyncTrack*)calloc(1, sizeof(SyncTrack));
    SyncTrack** tracks = (SyncTrack**)realloc(device->tracks, (size_t)(device->count + 1) * sizeof(SyncTrack*));
    // Stored before the other allocations are checked, because realloc may already have released
    // the old block.
    if (tracks) device->tracks = tracks;
    if (!track || !tracks || !(track->name = strdup(name))) {
        free(track);
        return nullptr;
    }
    device->tracks[device->count++] = track;
    char path[SYNC_PATH_SIZE];
    snprintf(path, sizeof(path), "%s", syncTrackFilePath(device->base, name));
    syncLoadTrack(device, track, path);
    return track;
}

double syncTrackValue(const SyncTrack* track, double row)
{
    if (!track || !track->keys || track->keyCount <= 0) return 0.0;
    const SyncKey* keys = track->keys;
    int n = track->keyCount;
    if (isnan(row)) return keys[0].value;
    double whole = floor(row);
    // Clamped before the cast, since converting a double outside the int range is undefined.
    int b = whole <= (double)INT_MIN ? INT_MIN : whole >= (double)INT_MAX ? INT_MAX : (int)whole;

    // Without an exact hit, lo ends at the first key after the row, so lo - 1 is the key before
    // it. For rows 0, 10, 20 and row 14.5, b is 14, lo ends at 2 and idx is 1.
    int lo = 0, hi = n, idx = -1;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (keys[mid].row < b)
            lo = mid + 1;
        else if (keys[mid].row > b)
            hi = mid;
        else {
            idx = mid;
            break;
        }
    }
    if (idx < 0) idx = lo - 1;
    if (idx < 0) return keys[0].value;
    // Holds the last value from the last key on, which also keeps keys[idx + 1] inside the array.
    if (idx > n - 2) return keys[n - 1].value;

    const SyncKey& k0 = keys[idx];
    const SyncKey& k1 = keys[idx + 1];
    // Keys made in memory may still share a row; a zero span would divide by zero.
    if (k1.row <= k0.row) return k0.value;
    // Rows are subtracted as doubles because an int difference could overflow. Row 14.5 between
    // keys 10 and 20 gives t = 0.45; linear values 100 and 200 then give 145.
    double t = (row - (double)k0.row) / ((double)k1.row - (double)k0.row);
    // Needed when row lies below INT_MIN and a key sits exactly there: the clamped search finds
    // that key, but t comes out negative.
    if (t < 0.0) t = 0.0;
    if (t > 1.0) t = 1.0;
    double f;
    switch (k0.interpolation) {
    case SYNC_INTERP_STEP: f = 0.0; break;
    case SYNC_INTERP_LINEAR: f = t; break;
    case SYNC_INTERP_SMOOTHSTEP: f = (3.0 - 2.0 * t) * t * t; break;
    case SYNC_INTERP_QUADRATIC: f = pow(t, 2.0); break;
    // The loader does not check the mode byte, so an unknown mode ends here as 0.0 rather than a
    // key's value.
    default: return 0.0;
    }
    float difference = k1.value - k0.value;
    // Two finite keys far apart overflow a float difference; the double one keeps the result between them.
    double d = isfinite(difference) ? (double)difference : (double)k1.value - (double)k0.value;
    return (double)k0.value + f * d;
}

void* syncIoOpen(const char* path, const char* mode)
{
    (void)mode;
    DataFile* file = dataFileOpen(path);
    if (file) return file;
    char alt[512];
    int n = snprintf(alt, sizeof(alt), "tracks/%s", path ? path : "");
    // A path that does not fit is refused, since a cut one could name a different file.
    if (n < 0 || n >= (int)sizeof(alt)) return nullptr;
    return dataFileOpen(alt);
}

int syncIoRead(void* destination, int size, int count, void* handle)
{
    // The division rejects a size and count whose product would overflow int.
    if (size <= 0 || count <= 0 || size > INT_MAX / count) return 0;
    return dataFileRead((DataFile*)handle, destination, size * count);
}

int syncIoClose(void* handle)
{
    dataFileClose((DataFile*)handle);
    return 0;
}

// Track names come from the full name with its first '_' turned into ':'. A colour "fog_tint"
// binds to "fog:tint_r", "fog:tint_g", "fog:tint_b" and "fog:tint_a"; a plain float uses
// "fog:tint" alone.
void CvarBindToSync(Cvar* cvar)
{
    if (!cvar || !cvar->name) return;
    if (!g_syncDevice) {
        LOG_E("CvarBindToSync", 410, "No sync device, %s not bound to its tracks", cvar->name);
        return;
    }
    char key[SYNC_BIND_KEY_SIZE];
    snprintf(key, sizeof(key), "%s", cvar->name);
    char* underscore = strchr(key, '_');
    if (underscore) *underscore = ':';

    static const char* colour[4] = {"_r", "_g", "_b", "_a"};
    static const char* vec3[3] = {"_x", "_y", "_z"};
    const char** suffixes = nullptr;
    int tracks = 1;
    if (cvar->type == CVAR_COLOR) {
        suffixes = colour;
        tracks = 4;
    } else if (cvar->type == CVAR_VEC3) {
        suffixes = vec3;
        tracks = 3;
    }
    memset(cvar->trackNames, 0, sizeof(cvar->trackNames));
    memset(cvar->tracks, 0, sizeof(cvar->tracks));
    for (int i = 0; i < tracks; i++) {
        int n = snprintf(cvar->trackNames[i], CVAR_TRACK_NAME_SIZE, "%s%s", key, suffixes ? suffixes[i] : "");
        if (n < 0 || n >= CVAR_TRACK_NAME_SIZE || strlen(cvar->name) >= SYNC_BIND_KEY_SIZE)
            LOG_W("CvarBindToSync", 425, "Track name of %s cut to %s", cvar->name, cvar->trackNames[i]);
    }
    for (int i = 0; i < tracks; i++) cvar->tracks[i] = syncFindOrLoadTrack(cvar->trackNames[i]);

    int enabled = 1;
    if (s_haveUi) {
        // Loads the state on demand, then asks again below because loading may not have made it
        // ready. A variable it does not know stays enabled.
        if (!s_ui.ready()) s_ui.load();
        if (s_ui.ready() && s_ui.hasCvar(cvar->name)) enabled = s_ui.getCvar(cvar->name) != 0;
    }
    cvar->syncEnabled = enabled;
}

// Writes the numbers directly: the value text keeps its old content and onChange is not called,
// unlike in CvarSet.
void CvarUpdateFromSync(double row)
{
    for (Cvar* c = CvarFirst(); c; c = c->next) {
        if (!c->syncEnabled || !c->tracks[0]) continue;
        if (c->type == CVAR_VEC3 || c->type == CVAR_COLOR) {
            int n = c->type == CVAR_VEC3 ? 3 : 4;
            // Components are track values divided by 255, for vectors as well as colours, so 127.5
            // in a track becomes 0.5. The single float below is taken unscaled.
            for (int i = 0; i < n; i++)
                if (c->tracks[i]) c->components[i] = (float)(syncTrackValue(c->tracks[i], row) / 255.0);
        } else {
            c->value = (float)syncTrackValue(c->tracks[0], row);
        }
    }
}
