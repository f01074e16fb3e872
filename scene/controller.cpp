// controller.cpp - camera controller: creation with its sensitivity variable, local-space moves and the
// per-frame placement of its camera. Depends on core/math, tweak/cvar and the render size of engine/.
#include "scene/controller.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/math.h"
#include "engine/render_size.h"

CameraController* ctrlCurrent = nullptr;

static const float CTRL_DEFAULT_SENSITIVITY = 1.0f;

static void ctrlCross(const float* a, const float* b, float* out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

CameraController* ctrlCreate(CameraController* c, const char* name)
{
    if (!c) return nullptr;
    if (!name) name = "";
    c->camera = entCreateCamera(90.0f);
    free(c->camera->name);
    size_t length = strlen(name) + 1;
    c->camera->name = (char*)malloc(length);
    if (c->camera->name) memcpy(c->camera->name, name, length);
    c->camera->aspect = (float)g_renderWidth / (float)g_renderHeight;
    for (int k = 0; k < 3; k++) {
        c->position[k] = 0.0f;
        c->forward[k] = k == 2 ? 1.0f : 0.0f;
        c->up[k] = k == 1 ? 1.0f : 0.0f;
    }
    memset(c->orientation, 0, sizeof(c->orientation));
    c->attached = nullptr;
    c->manual = 1;

    char variable[CVAR_NAME_MAX];
    snprintf(variable, sizeof(variable), ":controller_%s_sensitivity", name);
    // The same storage set up twice keeps its registered record; registering it again would relink it.
    if (CvarFind(variable) == &c->sensitivity) return c;
    // Owners that share a name (both landscape modules) are refused the second registration; that
    // controller must still move, so it keeps the default rather than whatever its storage held.
    if (!CvarRegisterFloat(&c->sensitivity, variable, CTRL_DEFAULT_SENSITIVITY, 0.01f, 10.0f))
        c->sensitivity.value = CTRL_DEFAULT_SENSITIVITY;
    return c;
}

void ctrlMove(CameraController* c, float* d)
{
    if (!c || !d) return;
    float r[16];
    memcpy(r, c->orientation, sizeof(r));
    mat4InverseRigid(r);
    c->manual = 1;
    float s = c->sensitivity.value;
    float x = d[0] * s, y = d[1] * s, z = d[2] * s;
    d[0] = r[0] * x + r[1] * y + r[2] * z;
    d[1] = r[4] * x + r[5] * y + r[6] * z;
    d[2] = r[8] * x + r[9] * y + r[10] * z;
    for (int k = 0; k < 3; k++) c->position[k] += d[k];
}

void ctrlUpdate(CameraController* c)
{
    if (!c || !c->camera) return;
    Entity* a = c->attached;
    if (!c->manual && a) {
        for (int k = 0; k < 3; k++) {
            c->position[k] = a->world[4 * k + 3];
            c->forward[k] = a->world[4 * k + 2];
            c->up[k] = a->world[4 * k + 1];
        }
        memcpy(c->orientation, a->world, sizeof(c->orientation));
    }
    Camera* camera = c->camera;
    if (a && a->type == ENT_CAMERA) {
        const Camera* lens = (const Camera*)a;
        camera->fov = lens->fov;
        camera->far = lens->far;
        camera->near = lens->near;
        camera->lambda = lens->lambda;
        memcpy(camera->projection, lens->projection, sizeof(camera->projection));
    }

    float right[3];
    ctrlCross(c->up, c->forward, right);
    float* o = c->orientation;
    for (int k = 0; k < 3; k++) {
        o[k] = right[k];
        o[4 + k] = c->up[k];
        o[8 + k] = c->forward[k];
    }
    o[3] = c->position[0];
    o[7] = c->position[1];
    o[11] = c->position[2];
    o[12] = o[13] = o[14] = 0.0f;
    o[15] = 1.0f;

    float* w = camera->world;
    memcpy(w, o, sizeof(camera->world));
    mat4InverseRigid(w);
    for (int k = 0; k < 3; k++) {
        camera->position[k] = c->position[k];
        camera->viewPosition[k] = c->position[k];
    }

    // Input turns forward and up separately, so the pair drifts; a first-order step pulls it back.
    float* x = w;
    float* y = w + 4;
    float e = x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
    if (fabsf(e) > 0.00001f) {
        float xn[3], yn[3], zn[3];
        for (int k = 0; k < 3; k++) {
            xn[k] = x[k] - e * 0.5f * y[k];
            yn[k] = y[k] - e * 0.5f * x[k];
        }
        ctrlCross(xn, yn, zn);
        float* rows[3] = {xn, yn, zn};
        for (int r = 0; r < 3; r++) {
            float* v = rows[r];
            float f = (3.0f - (v[0] * v[0] + v[1] * v[1] + v[2] * v[2])) * 0.5f;
            for (int k = 0; k < 3; k++) w[4 * r + k] = v[k] * f;
        }
    }
    w[3] = c->position[0];
    w[7] = c->position[1];
    w[11] = c->position[2];
    memcpy(camera->view, w, sizeof(camera->view));
    mat4InverseRigid(camera->view);
}
