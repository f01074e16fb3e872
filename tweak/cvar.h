// cvar.h - named tuning values (floats, colours, three-float vectors, free text) and their registry.
// Owners embed Cvar records and register them under the current name prefix; records must never move.
#pragma once
#include <stddef.h>

struct SyncTrack;

enum CvarType {
    CVAR_FLOAT = 0,
    CVAR_COLOR = 4,      // components r, g, b, a; the value text is "" and never parsed
    CVAR_VEC3 = 5,       // components x, y, z
    CVAR_FLOAT_ALT = 6,  // one float, handled like CVAR_FLOAT
    CVAR_CUSTOM = 7,     // free text; the value text is not parsed
};

#define CVAR_NAME_MAX 1024  // resolution buffer, names are cut to 1023 characters
#define CVAR_PREFIX_DEPTH 32
#define CVAR_TRACK_NAME_SIZE 64

typedef void (*CvarCallback)(void);

struct Cvar {
    char* name;       // full name (prefix applied), owned copy
    char* valueText;  // owned copy; "" for colours
    float min;        // editing range, never enforced
    float max;
    int type;               // CvarType
    CvarCallback onChange;  // called after CvarSet changed the value
    float components[4];
    float value;          // parsed from the value text
    Cvar* next;           // registry link
    char** source;        // VarsFileList slot of the file that last set it; null when only code did
    int createdFromFile;  // 1 when a vars file created the variable
    SyncTrack* tracks[4];
    char trackNames[4][CVAR_TRACK_NAME_SIZE];
    int syncEnabled;   // 1 when the tracks drive the variable
    int drivenByCode;  // 1 when code writes the value every frame (a renderer's handle): files keep its text
    char* customText;  // text of a custom variable
};

// Appends piece to the name prefix and pushes it; returns the whole prefix.
const char* CvarPushPrefix(const char* piece);
// Removes the last pushed piece from the end of the prefix.
void CvarPopPrefix(void);
// The current name prefix.
const char* CvarPrefix(void);
// The full name: the rest after a leading ':', else prefix + name; in a shared buffer overwritten by the next call.
const char* CvarResolveName(const char* name);
// The registered variable of that (relative) name, or null.
Cvar* CvarFind(const char* name);
// Sets the value text (and, unless colour or custom, the value) of an existing variable.
void CvarSet(const char* name, const char* text);
// Registers a record whose name, value text, type, range and components the caller filled; 1 on success.
int CvarRegister(Cvar* cvar);
// Registers a float with a default (kept to five decimals) and a range; 1 on success.
int CvarRegisterFloat(Cvar* cvar, const char* name, float def, float min, float max);
// Registers a colour of four components; 1 on success.
int CvarRegisterColor(Cvar* cvar, const char* name, const float rgba[4]);
// One variable embedded in an owner record, so that an owner's variables are registered from a table whose
// order is the registration order (the order within the name group, in the console and in the vars files).
struct CvarField {
    size_t offset;        // offsetof(Owner, member)
    const char* name;     // appended to the name prefix given to CvarRegisterFields
    float def, min, max;  // a float variable
    const float* rgba;    // non-null: a colour variable with this default (range 0 to 0)
};
// Registers the owner's variables in table order under namePrefix + name (relative to the pushed prefix; names
// are cut to 511 characters); returns how many were registered.
int CvarRegisterFields(void* owner, const char* namePrefix, const CvarField* fields, int count);
// The first variable of the registry, grouped by the name part before the first '_' in ascending byte order.
Cvar* CvarFirst(void);
// Hands a calloc'd record (with malloc'd strings) that the registry owns from now on to a later reset.
void cvarAdopt(Cvar* cvar);
// Forgets every variable and empties the prefix (tests and tools); frees the records the registry owns.
void CvarRegistryReset(void);
