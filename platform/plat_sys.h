// plat_sys.h - kernel services the engine needs: high-resolution counter, thread id,
// console mode, and the C runtime random generator with the 15-bit sequence the content relies on.
#pragma once
#include <stdint.h>

#define CRT_RAND_MAX 32767

// Seconds from a monotonic counter (counter / frequency).
double platCounterSeconds(void);
// Raw counter ticks and their frequency per second.
int64_t platCounter(void);
int64_t platCounterFrequency(void);
// Replaces the counter (tests drive clocks without sleeping); null restores the real one.
void platSetCounterSource(int64_t (*source)(void));

// The calling thread's id as the kernel numbers it.
uint32_t platCurrentThreadId(void);

// Switches the console to interpret colour escapes (nothing to do on terminals here).
void platEnableConsoleColours(void);

// The runtime's linear congruential generator: srand(1) then rand() gives 41, 18467, 6334, ...
void crtSrand(unsigned int seed);
int crtRand(void);
// Largest resident set of this process so far, in KiB (0 when the kernel does not say).
long platPeakResidentKiB(void);
