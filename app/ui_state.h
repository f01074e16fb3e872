// ui_state.h - "ui_state.ini" under the asset base path: per-variable and per-group integers and a text filter.
// Read at start-up, rewritten at exit; its "CVAR:" values decide whether a variable follows its sync tracks.
#pragma once

#define UI_STATE_FILE "ui_state.ini"
#define UI_STATE_FILTER_SIZE 256

// (Re)creates both tables, reads the file and registers ui_state_save at exit (once per process).
void ui_state_load(void);
// As ui_state_load without the exit registration (tests and tools).
void ui_state_read(void);
// Rewrites the file beside the old one and renames it over; a failure is logged and keeps the old file.
void ui_state_save(void);
// 1 when the tables exist.
int ui_state_loaded(void);
// 1 when the CVAR table holds name.
int ui_state_has_cvar(const char* name);
// The CVAR table's value for name, 0 when missing.
int ui_state_get_cvar(const char* name);
// The GROUP table's value for name, 0 when missing.
int ui_state_get_group(const char* name);
// The UI filter text.
const char* ui_state_filter(void);
