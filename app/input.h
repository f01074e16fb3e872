// input.h - the window callbacks: keys and mouse steer the current camera, the frame callback times,
// renders and presents one frame. All of it runs on the main thread.
#pragma once

struct InputState {
    float lastX, lastY;  // mouse position at the last button or move event, client pixels
    int dragMode;        // 0 none, 1 turn (left button held), 2 roll and lift (another button held)
    int lastKey;         // last key code received
    int lastWheelDelta;  // signed delta of the last wheel event
    int keyboardLock;    // non-zero: the arrow keys leave the camera alone
    int mouseLock;       // non-zero: mouse movement leaves the camera alone
    int profilingOff;    // non-zero: the frame callback keeps no frame timing
};

extern InputState g_input;

// Key callback: the console first, then the arrow keys step the camera.
void on_key(int key);
// Mouse buttons: button 0 left, 2 right; state 4 pressed, 3 released. Any release ends a drag.
void on_mouse_button(int button, int state, int x, int y);
// Mouse motion: turns (drag mode 1) or rolls and lifts (drag mode 2) the camera, then records the position.
void on_mouse_move(int x, int y);
// Wheel: records the delta.
void on_mouse_wheel(int axis, int direction, int delta, int reserved);
// Text-print hook: draws text with the engine font.
void on_print_text(int x, int y, const char* text);
// Frame callback: clock B, the "frame" profiler sample around the frame's render and the buffer swap.
void on_frame();

// The frame's drawing (everything between the profiler start and the swap).
void on_frame_render();
// The profiler halves of on_frame: find or create the "frame" node and start it; append the sample.
void on_frame_timing_begin();
void on_frame_timing_end();

// Drag mode 1 on a forward/up pair: pitch about up x forward, then yaw about up (degrees); all unit length after.
void input_turn(float* forward, float* up, float pitch, float yaw);
// Drag mode 2's roll: up turns about forward by roll degrees and is normalised.
void input_roll(const float* forward, float* up, float roll);
