// skybox.h - the background object of the terrain and sky effects: a cube turned inside out carrying a
// cube map of space, and the one program they share to draw it.
#pragma once

class Object;
struct ShaderProgram;

// Built by the first entCreateSkybox and kept for the whole run.
extern ShaderProgram* skyboxProgram;

// A new object "cube.lobj" from "lwobj/cube.lobj" with reversed winding and a freshly loaded cube map of
// "textures/skybox_space" in texture slot 0 of surface 0; null when the mesh file is missing. A face that
// cannot be loaded is logged and drawn black.
Object* entCreateSkybox();
