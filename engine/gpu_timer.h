// gpu_timer.h - GPU elapsed-time queries of the timed passes, recorded by pass name.
// Each pass keeps its own query object; the results are never read back in this system.
#pragma once
#include <stdint.h>

#include "core/hashtable.h"

// Pass name -> GL query name (an int value); empty until a timed pass first runs.
extern StringHashTable GpuTimerQueryTable;

// Begins the pass's elapsed-time query, generating it and recording it under name on the first run.
void gpuTimerBegin(const char* name, uint32_t* query);
// Ends the elapsed-time query begun last (queries of this kind never nest).
void gpuTimerEnd(void);
