#version 450 core
// zq2018/flatterrain.tcsh - one patch per triangle with the effect's levels, never below 1.

layout(vertices = 3) out;

uniform float TessLevelInner;
uniform float TessLevelOuter;

in vec3 vcPosition[];
in vec3 vcNormal[];
in vec2 vcTexcoord[];

out vec3 tePosition[];
out vec3 teNormal[];
out vec2 teTexcoord[];

void main()
{
    tePosition[gl_InvocationID] = vcPosition[gl_InvocationID];
    teNormal[gl_InvocationID] = vcNormal[gl_InvocationID];
    teTexcoord[gl_InvocationID] = vcTexcoord[gl_InvocationID];
    if (gl_InvocationID == 0) {
        float inner = clamp(TessLevelInner, 1.0, 64.0);
        float outer = clamp(TessLevelOuter, 1.0, 64.0);
        gl_TessLevelInner[0] = inner;
        gl_TessLevelOuter[0] = outer;
        gl_TessLevelOuter[1] = outer;
        gl_TessLevelOuter[2] = outer;
    }
}
