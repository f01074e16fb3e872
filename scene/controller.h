// controller.h - the free-fly camera rig: one owned camera placed each frame from input, a camera path or
// an attached scene entity; one controller is current and is the one the input callbacks steer.
#pragma once

#include "scene/entity.h"
#include "tweak/cvar.h"

struct CameraController {
    float position[3];
    Camera* camera;    // owned, made by ctrlCreate
    Entity* attached;  // followed while manual is 0; null = none
    float forward[3];  // the camera's +z
    float up[3];
    float orientation[16];  // rows right (up x forward), up, forward; translation = position
    Cvar sensitivity;       // ":controller_<name>_sensitivity", scales movement
    int manual;             // 1: placed by input or a camera path; 0: follows attached
};

// The controller that keyboard, mouse and camera paths without an explicit controller act on; null = none.
extern CameraController* ctrlCurrent;

// Sets up the controller in the given storage: a camera at the origin looking along +z, the sensitivity
// variable registered; returns the controller (null for null storage).
CameraController* ctrlCreate(CameraController* controller, const char* name);
// Moves by delta in the controller's local space, scaled by its sensitivity; delta receives the world step.
void ctrlMove(CameraController* controller, float* delta);
// Places the controller's camera (world, view, lens) from its pose or attached entity; after the scene update.
void ctrlUpdate(CameraController* controller);
