// plat_sys.cpp - POSIX implementation of the kernel services.
#include "platform/plat_sys.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static int64_t (*g_counterSource)(void) = nullptr;

static int64_t monotonicNanoseconds(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

int64_t platCounter(void) { return g_counterSource ? g_counterSource() : monotonicNanoseconds(); }
int64_t platCounterFrequency(void) { return 1000000000LL; }
double platCounterSeconds(void) { return (double)platCounter() / (double)platCounterFrequency(); }
void platSetCounterSource(int64_t (*source)(void)) { g_counterSource = source; }

uint32_t platCurrentThreadId(void) { return (uint32_t)syscall(SYS_gettid); }

void platEnableConsoleColours(void) {}

long platPeakResidentKiB(void)
{
    struct rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    return usage.ru_maxrss;
}

void platUseHugePages(char** argv)
{
    static const char kTunable[] = "glibc.malloc.hugetlb";
    const char* found = getenv("GLIBC_TUNABLES");
    // Set already (by the user, or by the restart itself): never start over twice.
    if (!argv || !argv[0] || (found && strstr(found, kTunable))) return;
    // setenv may free the string getenv returned, so keep a copy to put back.
    char previous[512];
    if (found && snprintf(previous, sizeof(previous), "%s", found) >= (int)sizeof(previous)) return;
    const char* tunables = found ? previous : nullptr;
    char mode[128] = {0};
    FILE* f = fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
    if (!f) return;
    size_t n = fread(mode, 1, sizeof(mode) - 1, f);
    fclose(f);
    mode[n] = 0;
    // "[always]" gives huge pages without asking, "[never]" not at all.
    if (!strstr(mode, "[madvise]")) return;
    char value[1024];
    int len = tunables && *tunables ? snprintf(value, sizeof(value), "%s:%s=1", tunables, kTunable)
                                    : snprintf(value, sizeof(value), "%s=1", kTunable);
    if (len <= 0 || len >= (int)sizeof(value)) return;
    if (setenv("GLIBC_TUNABLES", value, 1) != 0) return;
    execv("/proc/self/exe", argv);
    // The restart failed: run as we are, and leave the environment as it was for our own children.
    if (tunables)
        setenv("GLIBC_TUNABLES", tunables, 1);
    else
        unsetenv("GLIBC_TUNABLES");
}
