// vars.h - the vars files: one console variable a line, read through the data layer after registration
// and rewritten under the asset base path at exit, each variable into the file that last set it.
#pragma once
#include <stdio.h>

struct DataFile;

#define VARS_FILE_SLOTS 64
#define VARS_LINE_SIZE 256  // lines hold at most 255 characters

// The listed vars files; a slot's address (&names[i]) identifies its file as a variable's source.
struct VarsFileList {
    char* names[VARS_FILE_SLOTS];  // owned copies
    int count;
};

extern VarsFileList g_varsFiles;

// Appends a copy of name to the list (null is ignored).
void CvarAddVarsFile(const char* name);
// Reads every listed file in list order.
void CvarLoad(void);
// Reads one open vars file; slot is the address of its list entry.
void CvarReadVariables(DataFile* file, char** slot);
// Writes every variable whose source is slot (null: those no file set) in registry order; 0 on a write error.
int CvarWriteVariables(FILE* file, char** slot);
// Rewrites every listed file (each written beside the old one and renamed over it).
void CvarSave(void);
// Empties the list (tests and tools).
void CvarClearVarsFiles(void);
