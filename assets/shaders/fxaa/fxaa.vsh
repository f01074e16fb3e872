#version 450 core
// fxaa.vsh - the one-triangle cover of the final pass: texture coordinates run 0..2 over the triangle,
// so 0..1 over the viewport, (0, 0) at the bottom left.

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
