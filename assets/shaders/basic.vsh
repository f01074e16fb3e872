#version 450 core
// basic.vsh - the full-screen quad of the composite pass and of every post program: position through
// the composite's projection, texture coordinate passed on unchanged ((0, 0) at the bottom left).

in vec3 vPosition;
in vec2 vTexcoord;

uniform mat4 mModelview;
uniform mat4 mProjection;

out vec2 vfTexcoord;

void main()
{
    vfTexcoord = vTexcoord;
    gl_Position = mProjection * mModelview * vec4(vPosition, 1.0);
}
