// recorder.h - camera paths: recorded flights of keys (position, up, forward) read from text files under
// "recorder_motions/", played back with Catmull-Rom tangents on a camera controller.
#pragma once
#include <string>
#include <vector>

struct CameraController;

struct RecorderKey {
    float position[3];
    float up[3];
    float forward[3];
};

struct RecorderMotion {
    std::string name;               // the loaded path, empty before the first load
    std::vector<RecorderKey> keys;  // never empty after a load
    float playPosition;             // in keys: the integer part is the segment, the fraction the point in it
    unsigned char disabled;         // when set, recApply does nothing
};

// The path in use; made by demo_init with the path "default".
extern RecorderMotion* recCurrentMotion;

// Loads "recorder_motions/" + name: lines cycle position, forward, up; a line of exactly three space-separated
// tokens sets its vector, any other line leaves it zero. No keys gives the default key at the origin looking
// along +z. An empty name does nothing. A damaged file (no lines, lines that are not three numbers, a last key
// cut short) still loads by these rules and is logged by name.
void recLoadMotion(RecorderMotion* motion, const char* name);
// One vector of the Hermite curve from p1 to p2 at t; p0..p3, first and last point into the same member of
// keys of one path (compared by identity, so the one-sided tangents apply at the path's ends).
void recInterpolate(float* out, const float* p0, const float* p1, const float* p2, const float* p3, const float* first,
                    const float* last, float t);
// The pose of motion at its play position (up and forward unit or zero). A play position that is not a
// number counts as 0; positions outside the keys rest on the first or last key's segment.
void recEvaluate(const RecorderMotion* motion, RecorderKey* out);
// Poses the controller (the current one for null) from the current motion and makes it manual.
void recApply(CameraController* controller);
