// noise.cpp - noise tables from the runtime's 15-bit generator, and the big-endian store helpers.
// Depends on crtSrand/crtRand of core/random, never on the C library's rand.
#include "core/noise.h"

#include "core/random.h"

#include <string.h>

unsigned char g_noisePermutation[257];
int g_noiseGradientA[256];
int g_noiseGradientB[256];
int g_noiseGradientC[256];
int g_noiseFalloff[1024];

void (*g_store16)(uint16_t* destination, uint16_t value) = nullptr;
void (*g_store32)(uint32_t* destination, uint32_t value) = nullptr;
void (*g_storeFloat)(uint32_t* destination, float value) = nullptr;

// Maps a 15-bit draw to about −65536..65540; the formula relies on a maximum of 32767.
static int noiseGradient(void) { return (int)(((float)crtRand() / 16383.0f - 1.0f) * 65536.0f); }

void noiseInit(void)
{
    crtSrand((unsigned int)-1);
    for (int i = 0; i < 256; ++i) g_noisePermutation[i] = (unsigned char)i;
    for (int i = 0; i < 256; ++i) {
        int j = crtRand() & 255;
        unsigned char t = g_noisePermutation[i];
        g_noisePermutation[i] = g_noisePermutation[j];
        g_noisePermutation[j] = t;
    }
    g_noisePermutation[256] = g_noisePermutation[0];
    // The draw order A, B, C per index fixes what every later user of the generator gets.
    for (int i = 0; i < 256; ++i) {
        g_noiseGradientA[i] = noiseGradient();
        g_noiseGradientB[i] = noiseGradient();
        g_noiseGradientC[i] = noiseGradient();
    }
    for (int a = 0; a < 1024; ++a) g_noiseFalloff[a] = ((3072 - 2 * a) * a * a) >> 20;
}

void noiseInstallStores(void)
{
    g_store16 = storeBE16;
    g_store32 = storeBE32;
    g_storeFloat = storeBEFloat;
}
