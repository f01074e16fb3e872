// fuzz_camera_path.cpp - libFuzzer target for the camera-path reader and its playback.
// Any input must load without memory errors into at least one key; the pose at any play position (not a
// number, huge, outside the keys) must be the one the clamping rules give, and on finite keys the pose at a
// key is that key's position, with up and forward unit or zero.
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "core/data.h"
#include "core/log.h"
#include "platform/plat_sys.h"
#include "scene/recorder.h"

namespace {

void quietSink(const char*, size_t, void*) {}

std::string g_dir;

RecorderKey poseAt(RecorderMotion& motion, float position)
{
    motion.playPosition = position;
    RecorderKey pose;
    memset(&pose, 0x5a, sizeof(pose));
    recEvaluate(&motion, &pose);
    return pose;
}

bool samePose(const RecorderKey& a, const RecorderKey& b) { return memcmp(&a, &b, sizeof(a)) == 0; }

bool finiteVector(const float* v) { return isfinite(v[0]) && isfinite(v[1]) && isfinite(v[2]); }

// Unit or zero, when the vector is a number at all (keys of huge values may overflow on the way).
bool unitOrZero(const float* v)
{
    if (!finiteVector(v)) return true;
    double length = sqrt((double)v[0] * v[0] + (double)v[1] * v[1] + (double)v[2] * v[2]);
    return length == 0.0 || fabs(length - 1.0) < 1e-3;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    logSetSink(quietSink, nullptr);
    logSetSinkOnly(1);
    // One directory per process: parallel runs of the same target must not share their files.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("fuzz_camera_path_" + std::to_string(platCurrentThreadId()));
    std::filesystem::create_directories(dir / "recorder_motions");
    g_dir = dir.string() + "/";
    dataSetBasePath(g_dir.c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        std::ofstream out(g_dir + "recorder_motions/path", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), (std::streamsize)size);
    }
    RecorderMotion motion = {};
    recLoadMotion(&motion, "path");
    size_t n = motion.keys.size();
    // Every line read takes at least one byte, and three lines make a key.
    if (n == 0 || motion.name != "path" || (size > 0 && n > (size + 2) / 3)) abort();

    bool finiteKeys = true;
    for (const RecorderKey& key : motion.keys)
        finiteKeys = finiteKeys && finiteVector(key.position) && finiteVector(key.up) && finiteVector(key.forward);

    const float inf = std::numeric_limits<float>::infinity();
    const float last = (float)(n - 1);
    RecorderKey atFirst = poseAt(motion, 0.0f), atLast = poseAt(motion, last), below = poseAt(motion, -2.0f);
    // Not a number counts as 0; beyond the last key rests on it; below -2 every index clamps alike.
    if (!samePose(poseAt(motion, std::numeric_limits<float>::quiet_NaN()), atFirst)) abort();
    if (!samePose(poseAt(motion, -std::numeric_limits<float>::quiet_NaN()), atFirst)) abort();
    for (float beyond : {last + 0.5f, last + 7.0f, 1e9f, 3e38f, inf})
        if (!samePose(poseAt(motion, beyond), atLast)) abort();
    for (float under : {-2.5f, -1e9f, -3e38f, -inf})
        if (!samePose(poseAt(motion, under), below)) abort();

    float positions[] = {-1.5f, -0.25f, 0.5f, last / 2.0f, last - 0.5f, last - 0.001f, 1.0f, 2.75f};
    for (float p : positions) {
        RecorderKey pose = poseAt(motion, p);
        if (!unitOrZero(pose.up) || !unitOrZero(pose.forward)) abort();
    }
    if (finiteKeys) {
        for (size_t i = 0; i < n && i < 64; i++) {
            RecorderKey pose = poseAt(motion, (float)i);
            // Equal values (a key's -0 may come out as 0).
            for (int k = 0; k < 3; k++)
                if (pose.position[k] != motion.keys[i].position[k]) abort();
            if (!unitOrZero(pose.up) || !unitOrZero(pose.forward)) abort();
        }
    }
    (void)atFirst;
    return 0;
}
