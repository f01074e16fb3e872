// noise.h - gradient-noise tables built from the runtime's seeded random generator, and big-endian stores.
// noiseInit re-seeds the generator and draws exactly 1024 values, so whatever draws next is the same every run.
#pragma once
#include <stdint.h>

extern unsigned char g_noisePermutation[257]; // shuffled 0..255 plus a copy of entry 0
extern int g_noiseGradientA[256];
extern int g_noiseGradientB[256];
extern int g_noiseGradientC[256];
extern int g_noiseFalloff[1024];              // smoothstep (3 − 2x)x² at x = a/1024, times 1024

// The byte-order hooks the in-memory mesh builder writes through; null until noiseInstallStores.
extern void (*g_store16)(uint16_t* destination, uint16_t value);
extern void (*g_store32)(uint32_t* destination, uint32_t value);
extern void (*g_storeFloat)(uint32_t* destination, float value);

// Seeds the random generator with 0xFFFFFFFF and rebuilds every table.
void noiseInit(void);
// Writes value's two bytes high byte first; the destination need not be aligned.
void storeBE16(uint16_t* destination, uint16_t value);
// Writes value's four bytes most significant first; the destination need not be aligned.
void storeBE32(uint32_t* destination, uint32_t value);
// Writes the float's IEEE-754 bit pattern as storeBE32 does.
void storeBEFloat(uint32_t* destination, float value);
// Installs the three big-endian stores into g_store16, g_store32 and g_storeFloat (main, before anything else).
void noiseInstallStores(void);
