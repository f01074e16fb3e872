// noise.h - gradient-noise tables built from the runtime's seeded random generator, and the byte-order hooks.
// noiseInit re-seeds the generator and draws exactly 1024 values, so whatever draws next is the same every run.
#pragma once
#include <stdint.h>

#include "core/bytes.h"

extern unsigned char g_noisePermutation[257];  // shuffled 0..255 plus a copy of entry 0
extern int g_noiseGradientA[256];
extern int g_noiseGradientB[256];
extern int g_noiseGradientC[256];
extern int g_noiseFalloff[1024];  // smoothstep (3 − 2x)x² at x = a/1024, times 1024

// The byte-order hooks the in-memory mesh builder writes through; null until noiseInstallStores.
extern void (*g_store16)(uint16_t* destination, uint16_t value);
extern void (*g_store32)(uint32_t* destination, uint32_t value);
extern void (*g_storeFloat)(uint32_t* destination, float value);

// Seeds the random generator with 0xFFFFFFFF and rebuilds every table.
void noiseInit(void);
// Installs the three big-endian stores of core/bytes.h into g_store16, g_store32 and g_storeFloat (main, before anything else).
void noiseInstallStores(void);
