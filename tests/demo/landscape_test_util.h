// landscape_test_util.h - what the landscape effect tests share: a camera aimed by hand, the G-buffer pass
// state set up around a direct render, material ids read back, and primitive counts of a draw.
#pragma once
#include <GL/glew.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/math.h"
#include "render/deferred.h"
#include "scene/entity.h"
#include "tests/render/render_fixture.h"

// A camera at pos looking along dir (unit), y up as far as dir allows, over 0.1 .. 1000 at the test size; a
// light record, which is a camera that the fixture's placement helper takes.
inline void ltAimCamera(Light* camera, const float* pos, const float* dir, float fov = 70.0f)
{
    rtPlaceLight(camera, dir, pos);
    camera->fov = fov;
    camera->near = 0.1f;
    camera->far = 1000.0f;
    camera->aspect = (float)RT_W / RT_H;
    mat4Perspective(camera->projection, fov, camera->aspect, camera->near, camera->far);
}

// Runs draw into cleared "deferred_deep" with the G-buffer pass's state (depth test, front faces culled).
inline void ltGbufferPass(const std::function<void()>& draw)
{
    deferredClearTargets();
    fbPush();
    fbSetCurrent(deferredTargets.deep);
    glViewport(0, 0, RT_W, RT_H);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    glDisable(GL_BLEND);
    draw();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    fbPop();
    glFinish();
}

// How many G-buffer pixels carry each material id.
inline std::map<int, int> ltMaterialIds()
{
    std::vector<float> px = rtReadTexture(deferredTargets.normalMaterialTexture);
    std::map<int, int> ids;
    for (int i = 0; i < RT_W * RT_H; i++) ids[(int)(px[4 * i + 3] * 255.0f + 0.5f)]++;
    return ids;
}

// The primitives the last vertex stage emitted during draw.
inline GLuint ltPrimitives(const std::function<void()>& draw)
{
    GLuint query = 0, count = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    draw();
    glEndQuery(GL_PRIMITIVES_GENERATED);
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &count);
    glDeleteQueries(1, &query);
    return count;
}

// The full names of the registry in order.
inline std::vector<std::string> ltRegisteredNames()
{
    std::vector<std::string> names;
    for (Cvar* c = CvarFirst(); c; c = c->next) names.push_back(c->name);
    return names;
}
