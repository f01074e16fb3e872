// bench_passes.cpp - the project's frame at 1920x1080 at one moment of every segment of the timeline, through
// the offline player, split by pass family (engine/pass_probe.h), every figure a ratio inside one run:
//
//   frame      the whole frame, GL finished only at its end (wall ms, the reference of every ratio);
//   shares     the same frame with GL finished at every family mark: each family's part of that frame, and
//              the rest (what runs outside every family: the scene set-up and uploads, copies, the swap);
//   one by one each family alone, finished before and after its passes, the rest of the frame left as it is;
//              whole / sum of the families is 1.00 where the families are the whole frame;
//   start-up   to "mainloop!" against a window and context alone, from bench_side's own children.
//
// Rounds interleave the three kinds of frame; each figure is the median over the rounds. Run under
// xvfb-run -a -s "-screen 0 1920x1080x24" [build/bench_passes [rounds]]; `make bench` runs it.
#include <GL/glew.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "engine/pass_probe.h"
#include "platform/plat_process.h"
#include "tools/bench/bench_common.h"
#include "tools/player/player.h"
#include "tweak/sync.h"

namespace {

const int kRest = PASS_FAMILIES;  // the slot of what runs outside every family
const int kSlots = PASS_FAMILIES + 1;

// The marks of one frame: which slots are timed, the families open now (innermost last), where the current
// stretch began and the milliseconds of each slot.
struct Probe {
    unsigned timed = 0;
    std::vector<int> open;
    double mark = 0.0;
    double ms[kSlots] = {};
    int unmatched = 0;  // ends without their begin
};

int innermost(const Probe& p) { return p.open.empty() ? kRest : p.open.back(); }

// Time goes to the innermost open family; GL is finished only where a timed slot starts or stops.
void onMark(PassFamily family, int begin, void* user)
{
    Probe* p = (Probe*)user;
    int before = innermost(*p);
    if (begin) {
        p->open.push_back(family);
    } else if (!p->open.empty() && p->open.back() == family) {
        p->open.pop_back();
    } else {
        p->unmatched++;
        return;
    }
    int after = innermost(*p);
    if (before == after || !(p->timed & (1u << before | 1u << after))) return;
    glFinish();
    double now = benchNow() * 1000.0;
    if (p->timed & (1u << before)) p->ms[before] += now - p->mark;
    p->mark = now;
}

// One frame at seconds with the slots of timed measured (0: the whole frame only); returns its wall ms.
double frame(double seconds, unsigned timed, Probe* probe)
{
    *probe = Probe();
    probe->timed = timed;
    passProbeSetHook(timed ? onMark : nullptr, probe);
    double t0 = benchNow() * 1000.0;
    probe->mark = t0;
    playerRenderFrame(seconds, nullptr);
    glFinish();
    double t1 = benchNow() * 1000.0;
    if (timed & (1u << kRest)) probe->ms[kRest] += t1 - probe->mark;
    passProbeSetHook(nullptr, nullptr);
    return t1 - t0;
}

struct SegmentFigures {
    std::vector<double> whole, bracketed;
    std::vector<double> share[kSlots];         // of the bracketed frame
    std::vector<double> alone[PASS_FAMILIES];  // each family finished alone / the whole frame of its round
    std::vector<double> ratio;                 // whole / sum of the families alone, per round
    int unmatched = 0;
};

SegmentFigures measure(double seconds, int rounds)
{
    SegmentFigures f;
    Probe probe;
    const unsigned all = (1u << kSlots) - 1;
    for (int r = 0; r < rounds; r++) {
        // The kinds of frame in a turning order, so that none always follows another.
        std::vector<int> kinds;
        for (int k = -2; k < PASS_FAMILIES; k++) kinds.push_back(k);
        std::rotate(kinds.begin(), kinds.begin() + (r % kinds.size()), kinds.end());
        double whole = 0.0, sum = 0.0, alone[PASS_FAMILIES] = {};
        for (int kind : kinds) {
            if (kind == -2) {
                whole = frame(seconds, 0, &probe);
                f.whole.push_back(whole);
            } else if (kind == -1) {
                double total = frame(seconds, all, &probe);
                f.bracketed.push_back(total);
                for (int s = 0; s < kSlots; s++) f.share[s].push_back(probe.ms[s] / total);
            } else {
                frame(seconds, 1u << kind, &probe);
                alone[kind] = probe.ms[kind];
                sum += probe.ms[kind];
            }
            f.unmatched += probe.unmatched;
        }
        for (int k = 0; k < PASS_FAMILIES; k++) f.alone[k].push_back(alone[k] / whole);
        f.ratio.push_back(sum > 0.0 ? whole / sum : 0.0);
    }
    return f;
}

// Start-up against a bare window and context: bench_side's children, alternating, reported by bench_side.
void reportStartup(int rounds)
{
    PlatProcess p;
    if (!platSpawn(&p, {BENCH_SIDE_BINARY, "--startup-only", std::to_string(rounds)}, "")) {
        printf("start-up: bench_side did not start\n");
        return;
    }
    int code = platWaitExit(&p, 600.0);
    size_t at = p.output.find("start-up / bare");
    if (code != 0 || at == std::string::npos) {
        printf("start-up: no figure from bench_side (exit %d)\n", code);
        return;
    }
    printf("%s", p.output.substr(at).c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = argc > 1 ? atoi(argv[1]) : 0;
    if (rounds <= 0) rounds = 3;
    if (!benchEnterScratch("bench_passes")) return 1;
    printf("bench_passes: the frame at 1920x1080 by pass family, ratios of interleaved frames in one run\n");
    fflush(stdout);
    reportStartup(5);
    fflush(stdout);

    logSetSink(benchLogQuiet, nullptr);
    logSetSinkOnly(1);
    playerStart();
    std::vector<BenchStretch> moments = benchSegmentMoments();
    printf("per segment, medians of %d rounds: the whole frame's wall ms; 'marked': each family's share of the\n"
           "frame finished at every mark (and that frame / the whole frame); 'alone': each family finished alone\n"
           "/ the whole frame of its round (and the sum of the families / the whole frame)\n",
           rounds);
    printf("seg  music s  frame ms         ");
    for (int s = 0; s < PASS_FAMILIES; s++) printf(" %7.7s", passFamilyNames[s]);
    printf("    rest\n");
    for (const BenchStretch& m : moments) {
        double seconds = 0.5 * (m.firstRow + m.endRow) / SYNC_ROWS_PER_SECOND;
        // Warm-up: the first frames of a segment build what it needs (targets, programs, cube map faces).
        Probe probe;
        for (int k = 0; k < 2; k++) frame(seconds, 0, &probe);
        if ((int)playerSegment() != m.segment) {
            printf("%3d  %7.1f  the timeline shows segment %u here: skipped\n", m.segment, seconds, playerSegment());
            continue;
        }
        SegmentFigures f = measure(seconds, rounds);
        double whole = benchMedian(f.whole);
        std::vector<double> markedOverWhole;
        for (size_t i = 0; i < f.whole.size(); i++) markedOverWhole.push_back(f.bracketed[i] / f.whole[i]);
        printf("%3d  %7.1f  %8.1f  marked ", m.segment, seconds, whole);
        for (int s = 0; s < kSlots; s++) printf("  %5.1f%%", 100.0 * benchMedian(f.share[s]));
        printf("   marked/whole %.2f\n", benchMedian(markedOverWhole));
        printf("%31s", "alone ");
        for (int s = 0; s < PASS_FAMILIES; s++) printf("  %5.1f%%", 100.0 * benchMedian(f.alone[s]));
        printf("           sum/whole %.2f    whole/sum %.2f\n", 1.0 / benchMedian(f.ratio), benchMedian(f.ratio));
        if (f.unmatched) printf("     %d marks ended a family that was not open\n", f.unmatched);
        fflush(stdout);
    }
    playerStop();
    return 0;
}
