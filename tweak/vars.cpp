// vars.cpp - reading the vars files through the data layer and rewriting them on disk at exit.
// Depends on the registry, the data layer (archive first) and the platform's atomic file replace.
#include "tweak/vars.h"

#include <ctype.h>
#include <float.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "core/data.h"
#include "core/log.h"
#include "tweak/cvar.h"

VarsFileList g_varsFiles;

void CvarAddVarsFile(const char* name)
{
    if (!name) return;
    if (g_varsFiles.count >= VARS_FILE_SLOTS) {
        LOG_E("CvarAddVarsFile", 480, "Too many vars files (%d), not added:%s\\n", VARS_FILE_SLOTS, name);
        return;
    }
    char* copy = strdup(name);
    if (!copy) return;
    g_varsFiles.names[g_varsFiles.count++] = copy;
}

void CvarClearVarsFiles(void)
{
    for (int i = 0; i < g_varsFiles.count; i++) {
        free(g_varsFiles.names[i]);
        g_varsFiles.names[i] = nullptr;
    }
    g_varsFiles.count = 0;
}

enum { VARS_NUMBER = 0, VARS_NOT_A_NUMBER, VARS_OUT_OF_RANGE };

// VARS_NUMBER when the whole text is a number a float holds; VARS_NOT_A_NUMBER when it is not (or not only) a
// number, which then reads as atof gives ("0,75" and "abc" both give 0); VARS_OUT_OF_RANGE for NaN, the
// infinities and values past the float range, which no conversion gives a defined value for.
static int varsCheckNumber(const char* text)
{
    char* end = nullptr;
    double d = strtod(text, &end);
    if (end != text && (!isfinite(d) || fabs(d) > FLT_MAX)) return VARS_OUT_OF_RANGE;
    if (end == text || *end) return VARS_NOT_A_NUMBER;
    return VARS_NUMBER;
}

// Where the text after a line's second token and one separator begins (clamped to the line's end).
static const char* varsAfterSecondToken(const char* line)
{
    const char* p = line;
    for (int token = 0; token < 2; token++) {
        while (*p && isspace((unsigned char)*p)) p++;
        while (*p && !isspace((unsigned char)*p)) p++;
    }
    return *p ? p + 1 : p;
}

// The text after the first token and one more character (clamped to the line's end).
static const char* varsAfterFirstToken(const char* line)
{
    const char* p = line;
    while (*p && isspace((unsigned char)*p)) p++;
    while (*p && !isspace((unsigned char)*p)) p++;
    return *p ? p + 1 : p;
}

// Where a line comes from, for its log lines.
struct VarsLineSource {
    const char* fileName;
    int number;
};

// A value that is not wholly a number is read all the same; one out of range is refused (returns 1).
static int varsLogBadNumber(int why, const char* token, const char* line, const VarsLineSource& at, bool known)
{
    if (why == VARS_NOT_A_NUMBER) {
        LOG_E("CvarReadVariables", 446,
              "Value is not a number in file:%s, source:%s, line %d: read as %f, written back so", line, at.fileName,
              at.number, atof(token));
        return 0;
    }
    LOG_E("CvarReadVariables", 448, "Value out of range in file:%s, source:%s, line %d: refused, %s", line, at.fileName,
          at.number, known ? "the exit writes the value the variable has" : "the line is dropped at exit");
    return 1;
}

// Handles one line; returns 1 when the line named a variable (which then takes slot as its source).
static int varsReadLine(const char* line, const VarsLineSource& at)
{
    const char* fileName = at.fileName;
    char tok[5][VARS_LINE_SIZE];
    memset(tok, 0, sizeof(tok));
    int n = sscanf(line, "%255s%255s%255s%255s%255s", tok[0], tok[1], tok[2], tok[3], tok[4]);
    if (n < 0) n = 0;
    const char* name = tok[0];

    if (n >= 2 && strcmp(tok[1], "CUSTOM") == 0) {
        if (CvarFind(name)) {
            CvarSet(name, line);
            return 1;
        }
        Cvar* c = (Cvar*)calloc(1, sizeof(Cvar));
        // Taken after the second token rather than after the first "CUSTOM" in the line, which may lie
        // inside the name, and never past the line's end.
        char* text = strdup(varsAfterSecondToken(line));
        if (!c || !text) {
            free(c);
            free(text);
            return 0;
        }
        c->type = CVAR_CUSTOM;
        c->createdFromFile = 1;
        c->name = tok[0];
        c->valueText = (char*)"";
        c->customText = text;
        if (!CvarRegister(c)) {
            free(text);
            free(c);
            return 0;
        }
        cvarAdopt(c);
        return 1;
    }

    Cvar* c = CvarFind(name);
    if (n == 2) {
        if (!c || (c->type != CVAR_COLOR && c->type != CVAR_CUSTOM)) {
            int why = varsCheckNumber(tok[1]);
            if (why && varsLogBadNumber(why, tok[1], line, at, c != nullptr))
                return c != nullptr;  // the variable keeps its value and its home file
        }
        if (!c) {
            c = (Cvar*)calloc(1, sizeof(Cvar));
            if (!c) return 0;
            float v = (float)atof(tok[1]);
            if (!CvarRegisterFloat(c, name, v, v, v)) {
                free(c->valueText);
                free(c);
                return 0;
            }
            cvarAdopt(c);
            LOG_W("CvarReadVariables", 451, "Variable %s is not registered by code, kept from file %s\\n", name,
                  fileName);
        }
        CvarSet(name, tok[1]);
        return 1;
    }
    if (n == 5 && (!c || c->type == CVAR_COLOR)) {
        float rgba[4];
        for (int i = 0; i < 4; i++) {
            int why = varsCheckNumber(tok[1 + i]);
            if (why && varsLogBadNumber(why, tok[1 + i], line, at, c != nullptr)) return c != nullptr;
            rgba[i] = (float)atof(tok[1 + i]);
        }
        if (c) {
            memcpy(c->components, rgba, sizeof(rgba));
            return 1;
        }
        // A colour that no code registered in this run (its owner failed to load, or is gone) is kept as a
        // leftover float line is: dropping it would lose the tuned value at the exit's rewrite.
        c = (Cvar*)calloc(1, sizeof(Cvar));
        if (!c) return 0;
        if (!CvarRegisterColor(c, name, rgba)) {
            free(c->valueText);
            free(c);
            return 0;
        }
        cvarAdopt(c);
        LOG_W("CvarReadVariables", 452, "Colour %s is not registered by code, kept from file %s\\n", name, fileName);
        return 1;
    }
    if ((n == 3 || n == 4) && c && c->type == CVAR_COLOR) {
        CvarSet(name, varsAfterFirstToken(line));
        return 1;
    }
    LOG_E("CvarReadVariables", 442, "Invalid variable in file:%s, source:%s\\n", line, fileName);
    LOG_W("CvarReadVariables", 443, "Line %d of %s is dropped: the exit rewrites the file without it", at.number,
          fileName);
    return 0;
}

void CvarReadVariables(DataFile* file, char** slot)
{
    if (!file) return;
    const char* fileName = slot && *slot ? *slot : "";
    char line[VARS_LINE_SIZE];
    int tooLong;
    VarsLineSource at = {fileName, 0};
    while (dataFileGetLine(file, line, sizeof(line), &tooLong)) {
        at.number++;
        if (tooLong) {
            LOG_E("CvarReadVariables", 440, "Line longer than %d characters in file:%s, skipped:%.32s...\\n",
                  VARS_LINE_SIZE - 1, fileName, line);
            LOG_W("CvarReadVariables", 441, "Line %d of %s is dropped: the exit rewrites the file without it",
                  at.number, fileName);
            continue;
        }
        if (varsReadLine(line, at)) {
            char name[VARS_LINE_SIZE] = {0};
            if (sscanf(line, "%255s", name) == 1) {
                Cvar* c = CvarFind(name);
                if (c) c->source = slot;
            }
        }
    }
}

void CvarLoad(void)
{
    for (int i = 0; i < g_varsFiles.count; i++) {
        DataFile* file = dataTuningFileOpen(g_varsFiles.names[i], 0);
        LOG_I("CvarLoad", 525, "Loading variables for source file <%s>\\n", g_varsFiles.names[i]);
        if (!file) continue;
        CvarReadVariables(file, &g_varsFiles.names[i]);
        dataFileClose(file);
    }
}

int CvarWriteVariables(FILE* file, char** slot)
{
    if (!file) return 0;
    bool ok = true;
    for (Cvar* c = CvarFirst(); c && ok; c = c->next) {
        if (c->source != slot) continue;
        // The reader resolves names, so a full name that itself begins with ':' is written absolute.
        if (c->name[0] == ':' && fputc(':', file) == EOF) ok = false;
        switch (c->type) {
        case CVAR_FLOAT:
        case CVAR_FLOAT_ALT: {
            // A variable that follows its tracks, or that a renderer drives, holds the value of the frame
            // playback stopped at; the file keeps what was tuned (its value text), or every run would rewrite
            // it with a passing value.
            bool driven = (c->syncEnabled && c->tracks[0]) || c->drivenByCode;
            float value = driven && c->valueText ? (float)atof(c->valueText) : c->value;
            ok = fprintf(file, "%s %f\n", c->name, value) >= 0;
            break;
        }
        case CVAR_COLOR:
            ok = fprintf(file, "%s %f %f %f %f\n", c->name, c->components[0], c->components[1], c->components[2],
                         c->components[3]) >= 0;
            break;
        case CVAR_VEC3:
            ok = fprintf(file, "%s %f %f %f\n", c->name, c->components[0], c->components[1], c->components[2]) >= 0;
            break;
        case CVAR_CUSTOM: {
            // The text read keeps its line break; adding another would leave an empty line that the next
            // start-up reports as invalid, and the file would never read and save back unchanged.
            const char* text = c->customText ? c->customText : "";
            size_t n = strlen(text);
            bool hasBreak = n > 0 && text[n - 1] == '\n';
            ok = fprintf(file, "%s CUSTOM %s%s", c->name, text, hasBreak ? "" : "\n") >= 0;
            break;
        }
        default: break;
        }
    }
    return ok ? 1 : 0;
}

// Writes one file: the variables of every slot that names it, in slot order (slot 0 adds those no file set).
// All of a name's slots go into one write, so a name listed twice is never first rewritten empty.
static void varsSaveFile(int first)
{
    const char* name = g_varsFiles.names[first];
    // Written beside the old file and renamed over it: a failed save leaves the old file whole.
    DataSave save;
    int begun = dataSaveBegin(&save, name);
    if (begun == DATA_SAVE_KEPT) return;  // logged by the data layer
    if (begun != DATA_SAVE_OK) {
        LOG_E("CvarSave", 510, "failed to open file %s for cvar writing\\n", name);
        return;
    }
    FILE* f = save.file;
    bool ok = true;
    for (int i = first; i < g_varsFiles.count; i++) {
        if (strcmp(g_varsFiles.names[i], name) != 0) continue;
        ok = CvarWriteVariables(f, &g_varsFiles.names[i]) && ok;
        if (i == 0) ok = CvarWriteVariables(f, nullptr) && ok;
    }
    int status = dataSaveEnd(&save, ok);
    if (status == DATA_SAVE_WRITE_FAILED)
        LOG_E("CvarSave", 513, "failed to write file %s, previous file kept\\n", name);
    else if (status == DATA_SAVE_REPLACE_FAILED)
        LOG_E("CvarSave", 516, "failed to replace file %s, previous file kept\\n", name);
}

void CvarSave(void)
{
    for (int i = 0; i < g_varsFiles.count; i++) {
        bool seen = false;
        for (int j = 0; j < i && !seen; j++) seen = strcmp(g_varsFiles.names[j], g_varsFiles.names[i]) == 0;
        if (!seen) varsSaveFile(i);
    }
}
