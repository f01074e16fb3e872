// campath.cpp - writes a camera path for "recorder_motions/" from a few control points, so that a path is
// edited as intent (where the camera is and what it looks at) rather than as numbers.
// Source, one item a line, '#' starts a comment:
//   steps N                      keys written per stretch between two control points (default 8)
//   point px py pz tx ty tz [r]  camera at p looking at t, rolled r degrees
// The camera and its target each follow a Catmull-Rom curve through their points; every key is written as
// three lines (position, forward, up), numbers separated by single spaces, the last key on the last point.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/math.h"

struct ControlPoint {
    float eye[3], target[3], roll;
};

static void usage()
{
    fprintf(stderr, "usage: campath <source.txt> <out path file>   write a camera path from its control points\n");
}

static float catmullRom(float p0, float p1, float p2, float p3, float t)
{
    float t2 = t * t, t3 = t2 * t;
    return 0.5f * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 + (3 * p1 - p0 - 3 * p2 + p3) * t3);
}

static bool readSource(const char* path, std::vector<ControlPoint>* points, int* steps)
{
    FILE* f = fopen(path, "r");
    if (!f) {
        fprintf(stderr, "campath: cannot open %s\n", path);
        return false;
    }
    char line[512];
    int number = 0;
    bool ok = true;
    while (ok && fgets(line, sizeof(line), f)) {
        number++;
        if (char* hash = strchr(line, '#')) *hash = '\0';
        char word[32];
        if (sscanf(line, "%31s", word) != 1) continue;
        ControlPoint p = {};
        if (strcmp(word, "steps") == 0 && sscanf(line, "%*s %d", steps) == 1 && *steps >= 1) continue;
        int n = sscanf(line, "%*s %f %f %f %f %f %f %f", &p.eye[0], &p.eye[1], &p.eye[2], &p.target[0], &p.target[1],
                       &p.target[2], &p.roll);
        if (strcmp(word, "point") == 0 && n >= 6) {
            points->push_back(p);
            continue;
        }
        fprintf(stderr, "campath: %s:%d: cannot read \"%s\"\n", path, number, word);
        ok = false;
    }
    fclose(f);
    if (ok && points->size() < 2) {
        fprintf(stderr, "campath: %s: a path needs at least two points\n", path);
        ok = false;
    }
    return ok;
}

// One key at parameter t of stretch i (from point i to point i + 1).
static void writeKey(FILE* out, const std::vector<ControlPoint>& pts, int i, float t)
{
    int n = (int)pts.size();
    auto at = [&](int j) { return &pts[j < 0 ? 0 : j > n - 1 ? n - 1 : j]; };
    const ControlPoint *a = at(i - 1), *b = at(i), *c = at(i + 1), *d = at(i + 2);
    float eye[3], target[3];
    for (int k = 0; k < 3; k++) {
        eye[k] = catmullRom(a->eye[k], b->eye[k], c->eye[k], d->eye[k], t);
        target[k] = catmullRom(a->target[k], b->target[k], c->target[k], d->target[k], t);
    }
    float roll = b->roll + (c->roll - b->roll) * t;
    float frame[16];
    mat4LookAt(frame, eye, target, roll);
    fprintf(out, "%.4f %.4f %.4f\n", eye[0], eye[1], eye[2]);
    fprintf(out, "%.4f %.4f %.4f\n", frame[8], frame[9], frame[10]);
    fprintf(out, "%.4f %.4f %.4f\n", frame[4], frame[5], frame[6]);
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        usage();
        return 2;
    }
    std::vector<ControlPoint> points;
    int steps = 8;
    if (!readSource(argv[1], &points, &steps)) return 1;
    FILE* out = fopen(argv[2], "w");
    if (!out) {
        fprintf(stderr, "campath: cannot write %s\n", argv[2]);
        return 1;
    }
    int stretches = (int)points.size() - 1;
    for (int i = 0; i < stretches; i++)
        for (int s = 0; s < steps; s++) writeKey(out, points, i, (float)s / steps);
    writeKey(out, points, stretches - 1, 1.0f);
    int failed = ferror(out);
    if (fclose(out) != 0 || failed) {
        fprintf(stderr, "campath: writing %s failed\n", argv[2]);
        return 1;
    }
    return 0;
}
