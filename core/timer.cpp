// timer.cpp - clocks A and B, the timer path, and the profiler nodes kept in a string hash table.
// Depends on core/hashtable, core/log and the platform counter.
#include "core/timer.h"

#include "core/log.h"
#include "platform/plat_sys.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Turns the platform counter into seconds and builds two things on it: a pair of clocks that start
// on their first reading, and profiler nodes found by path in one hash table. timerCreateNode
// makes the table when needed and files a node under the current path; timernodeAddValue then
// stores samples in the node and updates its running figures. The state is static and has no lock.
#define TIMER_STACK_MAX 32
#define TIMER_SAMPLE_STEP 10000
#define TIMER_AVERAGE_SKIP 200

typedef struct Clock {
    int started;
    double start;
} Clock;

static Clock g_clockA;
static Clock g_clockB;

// Profiler nodes by path; never freed, the nodes live for the whole run.
static StringHashTable* g_nodeTable = nullptr;

// The timer stack: nothing pushes a name today, so the path is always "frame".
static const char* g_stack[TIMER_STACK_MAX];
static int g_stackCount = 0;
static char g_stackText[1024];
static int g_stackDirty = 1;
// Holds the longest stack text (1023 characters) plus ":frame" and the terminator.
static char g_path[1100];

double timerNow(void) { return (double)platCounter() / (double)platCounterFrequency(); }

static float clockRead(Clock* clock, float scale)
{
    double now = timerNow();
    // The subtraction is done in double and only the difference is narrowed, so a large counter
    // value does not blur a short interval.
    if (clock->started) return (float)(now - clock->start) * scale;
    clock->start = now;
    clock->started = 1;
    return 0.0f;
}

float timerClockA(float scale) { return clockRead(&g_clockA, scale); }
float timerClockB(float scale) { return clockRead(&g_clockB, scale); }

void timerRestartClocks(void)
{
    // Without the flag, a clock not read before would start over at its first reading instead of
    // measuring from here.
    g_clockA.started = 1;
    g_clockA.start = timerNow();
    g_clockB.started = 1;
    g_clockB.start = timerNow();
}

const char* timerNodePath(void)
{
    // The joined stack is rebuilt only when marked dirty, the final path on each call. Names "a"
    // and "b" join to "a:b" and give "a:b:frame".
    if (g_stackDirty) {
        g_stackText[0] = '\0';
        size_t used = 0;
        for (int i = 0; i < g_stackCount; ++i) {
            int n = snprintf(g_stackText + used, sizeof(g_stackText) - used, i ? ":%s" : "%s", g_stack[i]);
            if (n < 0 || (size_t)n >= sizeof(g_stackText) - used)
                break;  // a path too long for the buffer is cut, never overrun
            used += (size_t)n;
        }
        g_stackDirty = 0;
    }
    if (g_stackText[0])
        snprintf(g_path, sizeof(g_path), "%s:frame", g_stackText);
    else
        snprintf(g_path, sizeof(g_path), "frame");
    return g_path;
}

StringHashTable* timerCreateTable(void)
{
    if (!g_nodeTable) g_nodeTable = hashtableCreate();
    return g_nodeTable;
}

StringHashTable* timerTable(void) { return g_nodeTable; }

TimerNode* timerFindNode(const char* path)
{
    StringHashNode* entry = hashtableFind(g_nodeTable, path);
    return entry ? (TimerNode*)entry->value : nullptr;
}

TimerNode* timerCreateNode(void)
{
    if (!timerCreateTable()) return nullptr;
    const char* path = timerNodePath();
    if (timerFindNode("frame")) {
        LOG_E("timerCreateNode", 227, "Timer node already created:%s (%s)", "frame", path);
        return nullptr;
    }
    TimerNode* node = (TimerNode*)calloc(1, sizeof(TimerNode));
    if (!node) return nullptr;
    node->name = strdup(path);
    if (!node->name) {
        free(node);
        return nullptr;
    }
    node->depth = g_stackCount;
    node->start = timerNow();
    // Until the insert succeeds this function still owns the node and its name, so a failure frees
    // both.
    if (!hashtableInsert(g_nodeTable, path, node)) {
        free(node->name);
        free(node);
        return nullptr;
    }
    LOG_I("timerCreateNode", 245, "Created %s", path);
    return node;
}

void timernodeAddValue(TimerNode* node, float sample)
{
    if (!node) return;
    // The first sample finds count and capacity both 0 and allocates 10000 slots; the 10001st
    // grows them to 20000. If that fails the sample is dropped and the node stays unchanged.
    if (node->count >= node->capacity) {
        float* grown = nullptr;
        if (node->capacity <= INT_MAX - TIMER_SAMPLE_STEP)
            grown = (float*)malloc((size_t)(node->capacity + TIMER_SAMPLE_STEP) * sizeof(float));
        if (!grown) {
            LOG_E("timernodeAddValue", 272, "Not enough memory for new entries table: %s", node->name);
            return;
        }
        if (node->samples && node->count > 0) memcpy(grown, node->samples, (size_t)node->count * sizeof(float));
        free(node->samples);
        node->samples = grown;
        node->capacity += TIMER_SAMPLE_STEP;
    }
    node->samples[node->count] = sample;
    node->count++;
    // The first sample sets min outright, because a zeroed node starts at 0 and positive times
    // would never fall below it.
    if (node->count == 1 || sample < node->min) node->min = sample;
    if (sample > node->max) node->max = sample;
    // count already includes this sample: the 201st is the first added to total and is divided by
    // 1, the 202nd makes the divisor 2.
    if (node->count > TIMER_AVERAGE_SKIP) {
        node->total += sample;
        node->average = (float)(node->total / (node->count - TIMER_AVERAGE_SKIP));
    }
    node->last = sample;
}
