#version 450 core
// basic_defered.vsh - the full-screen quad of the deferred passes: texture coordinate and the view ray of
// the corner (x, y at depth 1, z = -1); drawn by the composite pass the ray inputs read 0.

in vec3 vPosition;
in vec2 vTexcoord;
in float vAttribute0;
in float vAttribute1;
in float vAttribute2;

uniform mat4 mModelview;
uniform mat4 mProjection;

out vec2 vfTexcoord;
out vec3 vfViewRay;

void main()
{
    vfTexcoord = vTexcoord;
    vfViewRay = vec3(vAttribute0, vAttribute1, vAttribute2);
    gl_Position = mProjection * mModelview * vec4(vPosition, 1.0);
}
