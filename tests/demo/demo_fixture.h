// demo_fixture.h - a small stand-in for the demo's content, written by the content writers into a scratch
// asset tree beside a copy of the shaders: boxes for every mesh the set-up loads, the three scenes with the
// entity counts and surfaces the renderers address, the portal's lights (directional, point, directional,
// spot). Then the engine pieces the set-up builds on, at a small render size.
#pragma once
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "core/data.h"
#include "demo/demo.h"
#include "render/deferred.h"
#include "scene/material.h"
#include "tests/support/gl_fixture.h"
#include "tools/lobj/lobj_writer.h"
#include "tools/lwo/lwo_writer.h"
#include "tweak/sync.h"

enum { DEMO_FIX_W = 96, DEMO_FIX_H = 54 };

// A box of half size h around the origin, one surface per face when surfaces is 6, else one surface.
inline LwoObject demoFixtureBox(float h, int surfaces, float r, float g, float b)
{
    LwoLayer box;
    for (int k = 0; k < 8; k++) box.points.insert(box.points.end(), {k & 1 ? h : -h, k & 2 ? h : -h, k & 4 ? h : -h});
    box.polygons = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    LwoObject object;
    for (int s = 0; s < surfaces; s++) object.surfaces.push_back({"S" + std::to_string(s), {r, g, b}, 1.0f});
    for (int f = 0; f < 6; f++) box.polygonSurface.push_back((uint16_t)(surfaces == 6 ? f : 0));
    object.layers = {box};
    return object;
}

inline bool demoFixtureWriteText(const std::string& path, const std::string& text)
{
    FILE* f = fopen(path.c_str(), "w");
    if (!f) return false;
    bool ok = fputs(text.c_str(), f) >= 0;
    return fclose(f) == 0 && ok;
}

inline bool demoFixtureScene(const std::string& dir, const std::string& out, const std::string& json)
{
    const std::string description = dir + "/" + out + ".json";
    return demoFixtureWriteText(description, json) &&
           system(("python3 '" DEMO_SOURCE_DIR "/tools/lws/lws_writer.py' '" + description + "' '" + dir + "/" +
                   out + "'").c_str()) == 0;
}

// Writes the stand-in tree under dir; false when a writer fails.
inline bool demoFixtureWrite(const std::string& dir)
{
    const std::string mk = "mkdir -p '" + dir + "'/zq2018/credits '" + dir + "'/zq2018/misc '" + dir +
                           "'/zq2018/kregi '" + dir + "'/zq2018/reka '" + dir + "'/zq2018/portal '" + dir +
                           "'/lwobj && cp -r '" DEMO_ASSETS_DIR "/shaders' '" + dir + "/'";
    if (system(mk.c_str()) != 0) return false;
    const char* credits[4] = {"pavrel", "omsa", "teld", "norvin"};
    for (const char* name : credits)
        if (!lwoWriteFile(demoFixtureBox(0.5f, 1, 0.8f, 0.8f, 0.8f), dir + "/zq2018/credits/kredyt_" + name + ".lwo"))
            return false;
    if (!lwoWriteFile(demoFixtureBox(1.0f, 1, 0.7f, 0.7f, 0.7f), dir + "/zq2018/misc/halfpipe.lwo") ||
        !lwoWriteFile(demoFixtureBox(0.1f, 1, 0.9f, 0.9f, 1.0f), dir + "/lwobj/dodocahedron_bevel.lwo") ||
        !lwoWriteFile(demoFixtureBox(1.0f, 6, 0.6f, 0.5f, 0.4f), dir + "/zq2018/kregi/part.lwo") ||
        !lwoWriteFile(demoFixtureBox(1.0f, 6, 0.6f, 0.5f, 0.4f), dir + "/zq2018/reka/part.lwo") ||
        !lwoWriteFile(demoFixtureBox(1.0f, 6, 0.3f, 0.4f, 0.9f), dir + "/zq2018/portal/portal_ok_v002.lwo"))
        return false;
    LobjMesh sphere;
    sphere.positions = {0, 1, 0, -1, -1, -1, 1, -1, -1, 0, -1, 1};
    sphere.faces = {0, 1, 2, 0, 0, 2, 3, 0, 0, 3, 1, 0, 1, 3, 2, 0};
    sphere.surfaces.resize(1);
    if (!lobjWriteFile(sphere, dir + "/lwobj/sphere.lobj")) return false;
    const std::string camera = R"("cameras": [{"name": "Camera", "motion": {"position": [0, 1, -6]}}])";
    std::string room = R"({"objects": [)";
    for (int i = 0; i < 6; i++) room += std::string(i ? "," : "") + R"({"path": "zq2018/kregi/part.lwo"})";
    room += "], " + camera + "}";
    const std::string hand = R"({"objects": [{"path": "zq2018/reka/part.lwo"}, {"path": "zq2018/reka/part.lwo"}], )" + camera + "}";
    const std::string portal = R"({"objects": [{"path": "zq2018/portal/portal_ok_v002.lwo"},
        {"path": "zq2018/portal/portal_ok_v002.lwo"}], )" +
                               camera + R"(, "lights": [{"name": "SunA", "type": 0}, {"name": "Point", "type": 1},
        {"name": "SunB", "type": 0}, {"name": "Spot", "type": 2}]})";
    return demoFixtureScene(dir, "zq2018/kregi/01_kregi_scena1.lws", room) &&
           demoFixtureScene(dir, "zq2018/reka/03_reka_scena.lws", hand) &&
           demoFixtureScene(dir, "zq2018/portal/02_portal_scena.lws", portal);
}

// The engine as the demo start-up leaves it before the set-up (render size, base path, deferred targets,
// material templates, sync device), then the set-up over the tree at dir; null without GL or content.
inline DemoContext* demoFixtureSetup(const std::string& dir)
{
    if (!glFixtureContext() || !demoFixtureWrite(dir)) return nullptr;
    glFixtureSetRenderSize(DEMO_FIX_W, DEMO_FIX_H);
    dataSetBasePath((dir + "/").c_str());
    deferredInit();
    deferredCreateTargets();
    matInitMaterials();
    syncCreateDevice("sync");
    return demo_setup(DEMO_FIX_W, DEMO_FIX_H);
}
