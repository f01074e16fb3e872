#version 450 core
// flatterrain.tcsh - one patch per triangle; the levels come from the effect ("TessLevelInner" and
// "TessLevelOuter" = inner + 1), never below 1.

layout(vertices = 3) out;

uniform float TessLevelInner;
uniform float TessLevelOuter;

in vec3 vcPosition[];
in vec3 vcNormal[];
in vec2 vcTexcoord[];
in float vcTerrain[];
in float vcGroup[];

out vec3 tePosition[];
out vec3 teNormal[];
out vec2 teTexcoord[];
out float teTerrain[];
out float teGroup[];

void main()
{
    tePosition[gl_InvocationID] = vcPosition[gl_InvocationID];
    teNormal[gl_InvocationID] = vcNormal[gl_InvocationID];
    teTexcoord[gl_InvocationID] = vcTexcoord[gl_InvocationID];
    teTerrain[gl_InvocationID] = vcTerrain[gl_InvocationID];
    teGroup[gl_InvocationID] = vcGroup[gl_InvocationID];
    if (gl_InvocationID == 0) {
        float inner = clamp(TessLevelInner, 1.0, 64.0);
        float outer = clamp(TessLevelOuter, 1.0, 64.0);
        gl_TessLevelInner[0] = inner;
        gl_TessLevelOuter[0] = outer;
        gl_TessLevelOuter[1] = outer;
        gl_TessLevelOuter[2] = outer;
    }
}
