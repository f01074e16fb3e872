// timer.h - the two wall clocks A and B and the named profiler nodes that collect one sample per event.
// Time comes from the platform's high-resolution counter, which tests replace (platSetCounterSource).
#pragma once
#include "core/hashtable.h"

typedef struct TimerNode {
    float* samples;  // every sample recorded, in order (seconds)
    int count;
    int capacity;
    char* name;     // owned copy of the timer path
    int depth;      // timer stack depth at creation
    double start;   // counter time in seconds when the current measurement began
    float average;  // mean of the samples after the first 200
    double total;   // sum of the samples after the first 200
    float min;
    float max;  // 0 before the first sample
    float last;
} TimerNode;

// Seconds since clock A was started, times scale; the first reading of an unstarted clock starts it and gives 0.
float timerClockA(float scale);
// As timerClockA, for clock B.
float timerClockB(float scale);
// Restarts clock A, then clock B.
void timerRestartClocks(void);
// The high-resolution counter in seconds.
double timerNow(void);

// The current timer path (the joined timer stack, then "frame") in a static buffer.
const char* timerNodePath(void);
// The profiler-node table (path -> TimerNode*), created empty on first use; null when out of memory.
StringHashTable* timerCreateTable(void);
// The profiler-node table, or null while no one has created it.
StringHashTable* timerTable(void);
// The node recorded under path, or null (also while the table does not exist).
TimerNode* timerFindNode(const char* path);
// Creates the node for the current path; null (with an error line) when "frame" exists or memory runs out.
TimerNode* timerCreateNode(void);
// Appends one sample and updates min, max, last and the average after the first 200 samples.
void timernodeAddValue(TimerNode* node, float sample);
