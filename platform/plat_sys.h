// plat_sys.h - kernel services the engine needs: high-resolution counter, thread id and console mode.
// (The C runtime's random generator lives in core/random.h.)
#pragma once
#include <stdint.h>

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
// Largest resident set of this process so far, in KiB (0 when the kernel does not say).
long platPeakResidentKiB(void);
