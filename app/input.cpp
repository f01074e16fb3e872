// input.cpp - input state and the callbacks that the window descriptor carries, and the frame callback.
// Depends on core/math (steering), core/timer (clock B, the "frame" node) and the window's buffer swap.
#include "app/input.h"

#include <stddef.h>

#include "app/app.h"
#include "app/window.h"
#include "core/math.h"
#include "core/timer.h"
#include "engine/font.h"
#include "post/frame_render.h"
#include "scene/controller.h"
#include "tweak/console.h"

InputState g_input;

// Pixel differences become degrees as float × double 0.1, converted back to float.
static float pixelsToDegrees(float pixels) { return (float)(pixels * 0.1); }

void input_turn(float* forward, float* up, float pitch, float yaw)
{
    float axis[3] = {up[1] * forward[2] - up[2] * forward[1], up[2] * forward[0] - up[0] * forward[2],
                     up[0] * forward[1] - up[1] * forward[0]};
    vec3Normalize(axis);  // a zero axis is used unchanged
    vec3RotateAxis(forward, axis, pitch);
    vec3RotateAxis(up, axis, pitch);
    vec3Normalize(forward);
    vec3Normalize(up);
    vec3RotateAxis(forward, up, yaw);
    vec3Normalize(forward);
}

void input_roll(const float* forward, float* up, float roll)
{
    vec3RotateAxis(up, forward, roll);
    vec3Normalize(up);
}

void on_key(int key)
{
    consoleKey(key);
    g_input.lastKey = key;
    if (g_input.keyboardLock || !ctrlCurrent) return;
    // A fresh delta on every press: ctrlMove writes the transformed step back into it.
    float d[3] = {0.0f, 0.0f, 0.0f};
    switch (key) {
    case KEY_LEFT: d[0] = -1.0f; break;
    case KEY_RIGHT: d[0] = 1.0f; break;
    case KEY_UP: d[2] = 1.0f; break;
    case KEY_DOWN: d[2] = -1.0f; break;
    default: return;
    }
    ctrlMove(ctrlCurrent, d);
}

void on_mouse_button(int button, int state, int x, int y)
{
    g_input.lastX = (float)x;
    g_input.lastY = (float)y;
    // Pressing the right button while the left is held switches to mode 2; any release ends the drag.
    if (state == 4)
        g_input.dragMode = button == 0 ? 1 : 2;
    else
        g_input.dragMode = 0;
}

void on_mouse_move(int x, int y)
{
    if (!g_input.mouseLock && g_input.dragMode != 0) {
        float across = pixelsToDegrees(g_input.lastX - (float)x);  // yaw (mode 1) or roll (mode 2)
        float down = pixelsToDegrees(g_input.lastY - (float)y);    // pitch (mode 1) or lift (mode 2)
        CameraController* c = ctrlCurrent;
        if (c && g_input.dragMode == 1) {
            c->manual = 1;
            input_turn(c->forward, c->up, down, across);
        } else if (c && g_input.dragMode == 2) {
            c->manual = 1;
            input_roll(c->forward, c->up, across);
            float d[3] = {0.0f, down, 0.0f};
            ctrlMove(c, d);
        }
    }
    // Recorded always, so a drag that starts after a plain move has no jump.
    g_input.lastX = (float)x;
    g_input.lastY = (float)y;
}

void on_mouse_wheel(int axis, int direction, int delta, int reserved)
{
    (void)axis;
    (void)direction;
    (void)reserved;
    g_input.lastWheelDelta = delta;
}

void on_print_text(int x, int y, const char* text) { fontPrintf(g_engine.font, x, y, "%s", text); }

void on_frame_render()
{
    // The whole frame, music clock and sync update included; the time of clock B is not needed by it.
    postRenderFrame();
}

void on_frame_timing_begin()
{
    if (g_input.profilingOff || !timerCreateTable()) return;
    TimerNode* node = timerFindNode(timerNodePath());
    if (!node) node = timerCreateNode();
    if (node) node->start = timerNow();
}

void on_frame_timing_end()
{
    if (g_input.profilingOff || !timerTable()) return;
    TimerNode* node = timerFindNode(timerNodePath());
    if (node) timernodeAddValue(node, (float)(timerNow() - node->start));
}

void on_frame()
{
    // Starts clock B on the first frame; the frame render takes no time argument and reads its own clocks.
    timerClockB(1.0f);
    on_frame_timing_begin();
    on_frame_render();
    // Errors are drained around the swap so that the next frame's checks start clean.
    window_swap_buffers();
    on_frame_timing_end();
}
