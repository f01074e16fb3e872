// asset_times.cpp - every file a whole run asks the data layer for, with the music time of the frame that first
// asked for it: the program started in the working directory (a scratch copy of assets/), then a frame just after
// every change of segment or camera path. Writes one "<time> <name>" line a file to LIST, in first-request order,
// time "start" for the files start-up reads. The fault check (tools/check/fault_table.py) breaks each in turn.
#include <stdio.h>

#include <vector>

#include "core/data.h"
#include "core/ptrarray.h"
#include "tools/player/player.h"

// Writes the names recorded from index `from` on; returns the new count.
static int writeNew(FILE* list, int from, const char* when)
{
    PtrArray* names = dataRequestedNames();
    for (int i = from; i < names->count; i++)
        fprintf(list, "%s %s\n", when, ((DataRequestedName*)names->items[i])->name);
    return names->count;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: asset_times LIST   (run it from a scratch copy of assets/)\n");
        return 2;
    }
    std::vector<double> times = playerKeyTimes("");
    if (times.size() < 2) {
        fprintf(stderr, "asset_times: no segment or camera keys in the working directory's tracks\n");
        return 1;
    }
    FILE* list = fopen(argv[1], "w");
    if (!list) {
        fprintf(stderr, "asset_times: cannot write %s\n", argv[1]);
        return 1;
    }
    dataRecordRequests(1);
    playerStart();
    int seen = writeNew(list, 0, "start");
    int failed = 0;
    for (double t : times) {
        if (!playerRenderFrame(t, nullptr)) {
            fprintf(stderr, "asset_times: no frame at %.3f s\n", t);
            failed = 1;
            break;
        }
        char when[32];
        snprintf(when, sizeof(when), "%.3f", t);
        seen = writeNew(list, seen, when);
    }
    dataRecordRequests(0);
    playerStop();
    if (fclose(list) != 0) failed = 1;
    return failed;
}
