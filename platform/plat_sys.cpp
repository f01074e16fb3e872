// plat_sys.cpp - POSIX implementation of the kernel services.
#include "platform/plat_sys.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

// Reads time, thread id and peak memory from the kernel; every counter reading passes through this
// pointer, so a replaced source drives platCounterSeconds too.
static int64_t (*g_counterSource)(void) = nullptr;

static int64_t monotonicNanoseconds(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

int64_t platCounter(void) { return g_counterSource ? g_counterSource() : monotonicNanoseconds(); }
// Fixed, so a replacement source must also count nanoseconds: 1500000000 reads as 1.5 seconds.
int64_t platCounterFrequency(void) { return 1000000000LL; }
double platCounterSeconds(void) { return (double)platCounter() / (double)platCounterFrequency(); }
void platSetCounterSource(int64_t (*source)(void)) { g_counterSource = source; }

uint32_t platCurrentThreadId(void) { return (uint32_t)syscall(SYS_gettid); }

void platEnableConsoleColours(void) {}

long platPeakResidentKiB(void)
{
    struct rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    // Linux reports ru_maxrss in KiB already.
    return usage.ru_maxrss;
}
