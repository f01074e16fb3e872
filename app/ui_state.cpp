// ui_state.cpp - reading and rewriting "ui_state.ini" (disk only, under the asset base path).
// Its "CVAR:" entries reach the sync bindings through the hooks installed below.
#include "app/ui_state.h"

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "core/data.h"
#include "core/hashtable.h"
#include "core/log.h"
#include "tweak/sync.h"

#define UI_STATE_LINE_SIZE 256

static StringHashTable* s_cvars;
static StringHashTable* s_groups;
static char s_filter[UI_STATE_FILTER_SIZE];
static bool s_saveRegistered;

// The sync bindings sit below the shell; they learn about the UI state through these hooks, installed
// before main so that a binding made before any load still finds (and loads) the tables.
static const SyncUiState s_hooks = {ui_state_loaded, ui_state_load, ui_state_has_cvar, ui_state_get_cvar};
static const bool s_hooksInstalled = (syncSetUiState(&s_hooks), true);

int ui_state_loaded(void) { return s_cvars && s_groups; }

// An int as sscanf's "%d" reads one, but refusing values an int cannot hold.
static bool uiParseInt(const char* text, int* out)
{
    errno = 0;
    char* end = nullptr;
    long v = strtol(text, &end, 10);
    if (end == text || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    *out = (int)v;
    return true;
}

static bool uiBlank(const char* line)
{
    for (; *line; line++)
        if (!isspace((unsigned char)*line)) return false;
    return true;
}

// One "name value" entry after a prefix; false when it is malformed.
static bool uiReadEntry(StringHashTable* table, const char* rest)
{
    char name[UI_STATE_LINE_SIZE] = {0}, value[UI_STATE_LINE_SIZE] = {0};
    int v;
    if (sscanf(rest, "%255s %255s", name, value) != 2 || !uiParseInt(value, &v)) return false;
    hashtableInsertInt(table, name, v);
    return true;
}

void ui_state_read(void)
{
    // Disk only, a missing file being no error; a file there that cannot be read is logged and kept from the
    // exit's rewrite by the data layer.
    DataFile* f = dataTuningFileOpen(UI_STATE_FILE, 1);
    hashtableDestroy(s_cvars);
    hashtableDestroy(s_groups);
    s_cvars = hashtableCreate();
    s_groups = hashtableCreate();
    s_filter[0] = 0;  // a reload shows the file's state, not a mix with the previous one
    if (!f) return;
    if (!ui_state_loaded()) {
        dataFileClose(f);
        return;
    }
    char line[UI_STATE_LINE_SIZE];
    int number = 0;
    int tooLong;
    // Lines are read as the vars files read them: a line of 255 characters and its break (LF or CR LF) fits.
    while (dataFileGetLine(f, line, sizeof(line), &tooLong)) {
        number++;
        if (tooLong) {
            LOG_W("ui_state_load", 61, "%s line %d is longer than %d characters, skipped", UI_STATE_FILE, number,
                  UI_STATE_LINE_SIZE - 1);
            continue;
        }
        bool ok = true;
        if (strncmp(line, "CVAR:", 5) == 0) {
            ok = uiReadEntry(s_cvars, line + 5);
        } else if (strncmp(line, "GROUP:", 6) == 0) {
            ok = uiReadEntry(s_groups, line + 6);
        } else if (strncmp(line, "UI:", 3) == 0) {
            char key[UI_STATE_LINE_SIZE] = {0}, text[UI_STATE_LINE_SIZE] = {0};
            if (sscanf(line + 3, "%255s %255s", key, text) == 2 && strcmp(key, "filter") == 0)
                snprintf(s_filter, sizeof(s_filter), "%s", text);
        } else {
            ok = uiBlank(line);
        }
        if (!ok) LOG_W("ui_state_load", 75, "%s line %d is not understood, skipped", UI_STATE_FILE, number);
    }
    dataFileClose(f);
}

void ui_state_load(void)
{
    ui_state_read();
    // Once per process: a second load must not make the exit write the file twice.
    if (!s_saveRegistered) {
        s_saveRegistered = true;
        atexit(ui_state_save);
    }
}

// Bucket by bucket; within a bucket oldest first, so that reading the written file rebuilds the same chains
// and a file read and saved unchanged comes out byte for byte the same (newest first would flip every
// bucket that holds two names on each save).
static bool uiWriteTable(FILE* f, const StringHashTable* table, const char* prefix)
{
    if (!table) return true;
    std::vector<const StringHashNode*> chain;
    for (int b = 0; b < HASHTABLE_BUCKETS; b++) {
        chain.clear();
        for (const StringHashNode* n = table->heads[b]; n; n = n->next) chain.push_back(n);
        for (size_t i = chain.size(); i-- > 0;)
            if (fprintf(f, "%s%s %d\n", prefix, chain[i]->key, chain[i]->intValue) < 0) return false;
    }
    return true;
}

void ui_state_save(void)
{
    // Written beside the old file and renamed over it, so a failed save keeps the old file whole.
    DataSave save;
    int status = dataSaveBegin(&save, UI_STATE_FILE);
    if (status == DATA_SAVE_KEPT) return;  // logged by the data layer
    if (status == DATA_SAVE_PATH_TOO_LONG) {
        LOG_E("ui_state_save", 92, "%s path too long, not saved", UI_STATE_FILE);
        return;
    }
    if (status != DATA_SAVE_OK) {
        LOG_E("ui_state_save", 98, "Failed to open %s for writing, previous %s kept", save.temp, UI_STATE_FILE);
        return;
    }
    FILE* f = save.file;
    bool ok = uiWriteTable(f, s_cvars, "CVAR:") && uiWriteTable(f, s_groups, "GROUP:") &&
              fprintf(f, "UI:filter %s\n", s_filter) >= 0;
    status = dataSaveEnd(&save, ok);
    if (status == DATA_SAVE_WRITE_FAILED)
        LOG_E("ui_state_save", 105, "Failed to write %s, previous %s kept", save.temp, UI_STATE_FILE);
    else if (status == DATA_SAVE_REPLACE_FAILED)
        LOG_E("ui_state_save", 110, "Failed to replace %s, previous file kept", save.path);
}

int ui_state_has_cvar(const char* name) { return hashtableFind(s_cvars, name) ? 1 : 0; }

int ui_state_get_cvar(const char* name)
{
    StringHashNode* n = hashtableFind(s_cvars, name);
    return n ? n->intValue : 0;
}

int ui_state_get_group(const char* name)
{
    StringHashNode* n = hashtableFind(s_groups, name);
    return n ? n->intValue : 0;
}

const char* ui_state_filter(void) { return s_filter; }
