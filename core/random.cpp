// random.cpp - the runtime's linear congruential generator and the three-word xorshift.
#include "core/random.h"

// One global state, as the runtime keeps it.
static uint32_t g_randState = 1;

void crtSrand(unsigned int seed) { g_randState = seed; }

int crtRand(void)
{
    g_randState = g_randState * 214013u + 2531011u;
    return (int)((g_randState >> 16) & 0x7FFF);
}

uint32_t xorshift_x = 123456789, xorshift_y = 362436069, xorshift_z = 521288629;

void xorshiftSeed(uint32_t x, uint32_t y, uint32_t z)
{
    xorshift_x = x;
    xorshift_y = y;
    xorshift_z = z;
}

uint32_t xorshiftNext(void)
{
    uint32_t t = xorshift_x ^ (xorshift_x << 16);
    t ^= t >> 5;
    t ^= t << 1;
    xorshift_x = xorshift_y;
    xorshift_y = xorshift_z;
    xorshift_z = t ^ xorshift_x ^ xorshift_y;
    return xorshift_z;
}
