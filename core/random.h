// random.h - the two generators the content is built from: the C runtime's 15-bit sequence (noise tables,
// tests and tools) and the engine-wide three-word xorshift (noise textures, the deferred noise).
// Both keep one global state, drawn from on the main thread only; a user that needs repeatable values seeds first.
#pragma once
#include <stdint.h>

#define CRT_RAND_MAX 32767

// The runtime's linear congruential generator: srand(1) then rand() gives 41, 18467, 6334, ...
void crtSrand(unsigned int seed);
int crtRand(void);

// The xorshift state (x, y, z), 123456789, 362436069, 521288629 at start.
extern uint32_t xorshift_x, xorshift_y, xorshift_z;
// Sets the three words of the generator state.
void xorshiftSeed(uint32_t x, uint32_t y, uint32_t z);
// The next value of the three-word xorshift generator (shifts 16, 5, 1).
uint32_t xorshiftNext(void);
