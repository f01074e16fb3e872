// gpu_timer.cpp - the table of GPU timer queries by pass name and the begin/end pair every timed pass uses.
// The table sits in zeroed static storage; its nodes are freed at exit.
#include "engine/gpu_timer.h"

#include <GL/glew.h>

StringHashTable GpuTimerQueryTable;

namespace {
struct GpuTimerTableReleaser {
    ~GpuTimerTableReleaser() { hashtableClear(&GpuTimerQueryTable); }
} gpuTimerTableReleaser;
}  // namespace

void gpuTimerBegin(const char* name, uint32_t* query)
{
    if (!query) return;
    if (*query == 0) {
        GLuint q = 0;
        glGenQueries(1, &q);
        *query = q;
        hashtableInsertInt(&GpuTimerQueryTable, name, (int)q);
    }
    glBeginQuery(GL_TIME_ELAPSED, *query);
}

void gpuTimerEnd(void) { glEndQuery(GL_TIME_ELAPSED); }
