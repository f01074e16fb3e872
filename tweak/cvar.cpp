// cvar.cpp - the console-variable registry: name prefix, name resolution, registration in name groups, set.
// Depends on the log only; main thread only (the resolution buffer is shared).
#include "tweak/cvar.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "core/log.h"

// Fixed storage, no destructor: the at-exit savers may still walk the registry after static destruction began.
static char s_prefix[CVAR_NAME_MAX];
static int s_prefixLength;
static int s_pieceLengths[CVAR_PREFIX_DEPTH];
static int s_depth;
static int s_refusedPushes;
static char s_resolved[CVAR_NAME_MAX];
static Cvar* s_head;
static std::vector<Cvar*>* s_owned;  // records the registry allocated itself (vars files); freed by a reset

static char* cvarDup(const char* text)
{
    if (!text) text = "";
    size_t n = strlen(text) + 1;
    char* copy = (char*)malloc(n);
    if (copy) memcpy(copy, text, n);
    return copy;
}

// Length of a name's group: the bytes before its first '_', or the whole name.
static size_t cvarGroupLength(const char* name)
{
    const char* underscore = strchr(name, '_');
    return underscore ? (size_t)(underscore - name) : strlen(name);
}

// Compares the groups of two names as unsigned bytes, a shorter group first when one begins the other.
static int cvarCompareGroups(const char* a, const char* b)
{
    size_t la = cvarGroupLength(a), lb = cvarGroupLength(b);
    int c = memcmp(a, b, la < lb ? la : lb);
    if (c) return c;
    return la < lb ? -1 : la > lb ? 1 : 0;
}

static Cvar* cvarFindFull(const char* full)
{
    for (Cvar* c = s_head; c; c = c->next)
        if (c->name && strcmp(c->name, full) == 0) return c;
    return nullptr;
}

const char* CvarPushPrefix(const char* piece)
{
    if (!piece) piece = "";
    if (s_depth >= CVAR_PREFIX_DEPTH) {
        // The matching pop must not cut a piece that was never appended.
        s_refusedPushes++;
        LOG_E("CvarPushPrefix", 72, "Prefix stack full (%d), not pushed:%s", CVAR_PREFIX_DEPTH, piece);
        return s_prefix;
    }
    size_t room = sizeof(s_prefix) - 1 - (size_t)s_prefixLength;
    size_t n = strlen(piece);
    if (n > room) n = room;
    memcpy(s_prefix + s_prefixLength, piece, n);
    s_prefixLength += (int)n;
    s_prefix[s_prefixLength] = 0;
    s_pieceLengths[s_depth++] = (int)n;
    return s_prefix;
}

void CvarPopPrefix(void)
{
    if (s_refusedPushes > 0) {
        s_refusedPushes--;
        return;
    }
    if (s_depth <= 0) return;
    int n = s_pieceLengths[--s_depth];
    if (n > s_prefixLength) n = s_prefixLength;
    s_prefixLength -= n;
    s_prefix[s_prefixLength] = 0;
}

const char* CvarPrefix(void) { return s_prefix; }

const char* CvarResolveName(const char* name)
{
    if (!name) name = "";
    if (name[0] == ':')
        snprintf(s_resolved, sizeof(s_resolved), "%s", name + 1);
    else
        snprintf(s_resolved, sizeof(s_resolved), "%s%s", s_prefix, name);
    return s_resolved;
}

Cvar* CvarFind(const char* name) { return cvarFindFull(CvarResolveName(name)); }

void CvarSet(const char* name, const char* text)
{
    Cvar* c = CvarFind(name);
    if (!c) {
        LOG_W("CvarSet", 198, "Variable %s not found\\n", name ? name : "");
        return;
    }
    char* copy = cvarDup(text);
    if (!copy) return;
    free(c->valueText);
    c->valueText = copy;
    if (c->type != CVAR_COLOR && c->type != CVAR_CUSTOM) c->value = (float)atof(copy);
    if (c->onChange) c->onChange();
}

// Registers cvar under its resolved name; ownText says the value text is already an owned copy.
static int cvarInsert(Cvar* cvar, bool ownText)
{
    const char* given = cvar->name ? cvar->name : "";
    const char* full = CvarResolveName(given);
    if (cvarFindFull(full)) {
        LOG_W("CvarRegister", 262, "Cant register variable %s, allready defined\\n", given);
        // Unregistered, but its owner still reads the default it asked for rather than stale storage.
        if (cvar->type != CVAR_COLOR && cvar->valueText) cvar->value = (float)atof(cvar->valueText);
        return 0;
    }
    char* name = cvarDup(full);
    char* text = ownText ? cvar->valueText : cvarDup(cvar->valueText);
    if (!name || !text) {
        free(name);
        if (!ownText) free(text);
        LOG_E("CvarRegister", 266, "Out of memory registering %s", given);
        return 0;
    }
    cvar->name = name;
    cvar->valueText = text;
    if (cvar->type != CVAR_COLOR) cvar->value = (float)atof(text);

    Cvar* after = nullptr;
    for (Cvar* c = s_head; c; c = c->next) {
        if (cvarCompareGroups(c->name, name) > 0) break;
        after = c;
    }
    if (after) {
        cvar->next = after->next;
        after->next = cvar;
    } else {
        cvar->next = s_head;
        s_head = cvar;
    }
    return 1;
}

int CvarRegister(Cvar* cvar)
{
    if (!cvar) return 0;
    return cvarInsert(cvar, false);
}

// The fields both helpers clear before registering.
static void cvarClearBinding(Cvar* cvar)
{
    cvar->onChange = nullptr;
    cvar->createdFromFile = 0;
    cvar->syncEnabled = 0;
    cvar->drivenByCode = 0;
    memset(cvar->tracks, 0, sizeof(cvar->tracks));
    memset(cvar->trackNames, 0, sizeof(cvar->trackNames));
}

int CvarRegisterFloat(Cvar* cvar, const char* name, float def, float min, float max)
{
    if (!cvar) return 0;
    char text[64];
    snprintf(text, sizeof(text), "%.5f", def);
    cvar->name = (char*)name;
    cvar->type = CVAR_FLOAT;
    cvar->min = min;
    cvar->max = max;
    cvarClearBinding(cvar);
    // Set before registering: a refused duplicate (several owners of one shared name) still reads its default,
    // and keeps an owned text instead of this stack buffer.
    cvar->value = (float)atof(text);
    cvar->valueText = cvarDup(text);
    if (!cvar->valueText) return 0;
    if (!cvarInsert(cvar, true)) {
        cvar->name = nullptr;  // the caller's string may not outlive the call
        return 0;
    }
    return 1;
}

int CvarRegisterColor(Cvar* cvar, const char* name, const float rgba[4])
{
    if (!cvar) return 0;
    cvar->name = (char*)name;
    cvar->type = CVAR_COLOR;
    for (int i = 0; i < 4; i++) cvar->components[i] = rgba ? rgba[i] : 0.0f;
    cvar->min = 0.0f;
    cvar->max = 0.0f;
    cvarClearBinding(cvar);
    cvar->valueText = cvarDup("");
    if (!cvar->valueText) return 0;
    if (!cvarInsert(cvar, true)) {
        cvar->name = nullptr;
        return 0;
    }
    return 1;
}

int CvarRegisterFields(void* owner, const char* namePrefix, const CvarField* fields, int count)
{
    if (!owner || !fields) return 0;
    int registered = 0;
    for (int i = 0; i < count; i++) {
        const CvarField& f = fields[i];
        char name[512];
        snprintf(name, sizeof(name), "%s%s", namePrefix ? namePrefix : "", f.name);
        Cvar* cvar = (Cvar*)((char*)owner + f.offset);
        registered +=
            f.rgba ? CvarRegisterColor(cvar, name, f.rgba) : CvarRegisterFloat(cvar, name, f.def, f.min, f.max);
    }
    return registered;
}

Cvar* CvarFirst(void) { return s_head; }

void cvarAdopt(Cvar* cvar)
{
    if (!s_owned) s_owned = new std::vector<Cvar*>();
    s_owned->push_back(cvar);
}

void CvarRegistryReset(void)
{
    // The name and value text are the registry's copies; the records themselves belong to their owners,
    // except those the vars reader allocated.
    for (Cvar* c = s_head; c;) {
        Cvar* next = c->next;
        free(c->name);
        free(c->valueText);
        c->name = nullptr;
        c->valueText = nullptr;
        c->next = nullptr;
        c = next;
    }
    s_head = nullptr;
    if (s_owned) {
        for (Cvar* c : *s_owned) {
            free(c->customText);
            free(c);
        }
        s_owned->clear();
    }
    s_prefixLength = 0;
    s_prefix[0] = 0;
    s_depth = 0;
    s_refusedPushes = 0;
}
