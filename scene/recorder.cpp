// recorder.cpp - camera-path files and their Hermite playback.
#include "scene/recorder.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "core/data.h"
#include "core/log.h"
#include "scene/controller.h"

RecorderMotion* recCurrentMotion = nullptr;

enum { REC_LINE_SIZE = 512, REC_MAX_TOKENS = 16 };

// Tokens of a line split at every single space (consecutive spaces give empty tokens), at most 16.
static int recSplit(char* line, char* tokens[REC_MAX_TOKENS])
{
    int n = 0;
    char* p = line;
    while (n < REC_MAX_TOKENS) {
        tokens[n++] = p;
        char* space = strchr(p, ' ');
        if (!space) break;
        *space = '\0';
        p = space + 1;
    }
    return n;
}

// A token that is a whole decimal number (what the file's writer puts there).
static bool recIsNumber(const char* token)
{
    char* end = nullptr;
    strtod(token, &end);
    return end != token && *end == '\0';
}

void recLoadMotion(RecorderMotion* motion, const char* name)
{
    if (!motion || !name || !name[0]) return;
    motion->name = name;
    motion->keys.clear();
    std::string path = std::string("recorder_motions/") + name;
    DataFile* file = dataFileOpen(path.c_str());
    if (file) {
        char line[REC_LINE_SIZE];
        int cycle = 0;  // 0 position, 1 forward, 2 up
        int lines = 0, bad = 0, firstBad = 0;
        while (dataFileGets(file, line, sizeof(line))) {
            lines++;
            size_t len = strlen(line);
            if (len && line[len - 1] == '\n') line[--len] = '\0';
            if (len && line[len - 1] == '\r') line[--len] = '\0';
            if (cycle == 0) motion->keys.push_back(RecorderKey{});
            RecorderKey& key = motion->keys.back();
            float* v = cycle == 0 ? key.position : cycle == 1 ? key.forward : key.up;
            char* tokens[REC_MAX_TOKENS];
            bool three = recSplit(line, tokens) == 3;
            if (three)
                for (int k = 0; k < 3; k++) v[k] = (float)atof(tokens[k]);
            if (!three || !recIsNumber(tokens[0]) || !recIsNumber(tokens[1]) || !recIsNumber(tokens[2])) {
                if (!bad) firstBad = lines;
                bad++;
            }
            cycle = (cycle + 1) % 3;
        }
        dataFileClose(file);
        // The keys are taken as the rules read them; a damaged file is told once, by its name.
        if (lines == 0)
            LOG_W("recLoadMotion", 45, "Camera path %s holds no keys, the camera rests at the default key",
                  path.c_str());
        if (bad)
            LOG_W("recLoadMotion", 46,
                  "Camera path %s: %d of %d lines are not three numbers (the first: line %d), "
                  "their vectors read as 0",
                  path.c_str(), bad, lines, firstBad);
        if (cycle != 0)
            LOG_W("recLoadMotion", 47, "Camera path %s ends inside key %d, its missing vectors stay 0", path.c_str(),
                  (int)motion->keys.size());
    }
    if (motion->keys.empty()) {
        RecorderKey key = {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        motion->keys.push_back(key);
    }
}

void recInterpolate(float* out, const float* p0, const float* p1, const float* p2, const float* p3, const float* first,
                    const float* last, float t)
{
    if (p1 == last) {
        for (int k = 0; k < 3; k++) out[k] = p1[k];
        return;
    }
    float t2 = t * t, t3 = t2 * t;
    float h00 = 2 * t3 - 3 * t2 + 1, h01 = 3 * t2 - 2 * t3, h10 = t3 - 2 * t2 + t, h11 = t3 - t2;
    for (int k = 0; k < 3; k++) {
        double m1 = p1 == first ? (double)p2[k] - p1[k] : ((double)p2[k] - p0[k]) / 2.0;
        double m2 = p2 == last ? (double)p2[k] - p1[k] : ((double)p3[k] - p1[k]) / 2.0;
        out[k] = (float)(h00 * p1[k] + h01 * p2[k] + h10 * m1 + h11 * m2);
    }
}

// Scales v to unit length, leaving a zero vector zero. The length is taken in double: in float the squares of
// components below about 1e-19 vanish (the vector would stay tiny) and those above about 1e19 overflow (it
// would become zero).
static void recNormalize(float* v)
{
    double length = sqrt((double)v[0] * v[0] + (double)v[1] * v[1] + (double)v[2] * v[2]);
    if (length == 0.0) return;
    for (int k = 0; k < 3; k++) v[k] = (float)(v[k] / length);
}

void recEvaluate(const RecorderMotion* motion, RecorderKey* out)
{
    int n = (int)motion->keys.size();
    if (n == 0) {
        *out = RecorderKey{};
        return;
    }
    // Below -2 every index clamps to key 0 and from n - 1 on the last key is returned, so bounding the
    // position there changes no result; it keeps NaN and huge values away from the integer conversion.
    double p = motion->playPosition;
    if (isnan(p)) p = 0.0;
    if (p < -2.0) p = -2.0;
    if (p > (double)(n - 1)) p = (double)(n - 1);
    double base = floor(p);
    int k = (int)base;
    float t = (float)(p - base);
    int idx[4];
    for (int j = 0; j < 4; j++) {
        int i = k - 1 + j;
        idx[j] = i < 0 ? 0 : i > n - 1 ? n - 1 : i;
    }
    const RecorderKey* keys = motion->keys.data();
    const RecorderKey *a = &keys[idx[0]], *b = &keys[idx[1]], *c = &keys[idx[2]], *d = &keys[idx[3]];
    const RecorderKey *first = &keys[0], *last = &keys[n - 1];
    recInterpolate(out->position, a->position, b->position, c->position, d->position, first->position, last->position,
                   t);
    recInterpolate(out->up, a->up, b->up, c->up, d->up, first->up, last->up, t);
    recInterpolate(out->forward, a->forward, b->forward, c->forward, d->forward, first->forward, last->forward, t);
    recNormalize(out->up);
    recNormalize(out->forward);
}

void recApply(CameraController* controller)
{
    RecorderMotion* motion = recCurrentMotion;
    if (!motion || motion->disabled) return;
    RecorderKey pose;
    recEvaluate(motion, &pose);
    CameraController* target = controller ? controller : ctrlCurrent;
    if (!target) return;
    memcpy(target->position, pose.position, sizeof(pose.position));
    memcpy(target->forward, pose.forward, sizeof(pose.forward));
    memcpy(target->up, pose.up, sizeof(pose.up));
    target->manual = 1;
}
