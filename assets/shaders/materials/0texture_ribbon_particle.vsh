#version 450 core
// 0texture_ribbon_particle.vsh - ribbons of 64 records drawn as line strips of 63 vertices, one instance per
// ribbon; points the simulation has not reached yet (all zero) fold onto the last point it has.

uniform mat4 mProjection;
uniform mat4 mModel;
uniform vec4 vModelview[3];
uniform vec4 vModelviewInvTrans[3];
uniform vec3 vCameraPosition;
uniform float roughness;
uniform vec4 colorDiffuse;
uniform vec4 colorSpecular;
uniform int gUseDerivedNormal;
uniform int materialId;
uniform float vNoiseFactor;
uniform float vNoiseScale;
uniform float vTweenFactor;
uniform float vTweenScale;
uniform float vNoiseShift;
uniform float vTweenBase;
uniform float colorSpread;
uniform sampler2D s_NoiseRGBA;

// The particle records of docs/rendering.md, in the ribbons' model space.
layout(std430, binding = 0) readonly buffer Particles { float p[]; };

out vec3 vfViewPosition;
out vec3 vfViewNormal;
out vec4 vfColor;
out vec2 vfTexcoord;

bool recordEmpty(int at)
{
    return p[at] == 0.0 && p[at + 1] == 0.0 && p[at + 2] == 0.0;
}

void main()
{
    int records = p.length() / 12;
    int first = 64 * gl_InstanceID;
    int index = first + gl_VertexID;
    vec3 point = vec3(0.0);
    vec3 colour = vec3(0.5);
    if (index < records) {
        int k = index;
        while (k > first && recordEmpty(k * 12)) k--;
        int at = k * 12;
        point = vec3(p[at], p[at + 1], p[at + 2]);
        colour = vec3(p[at + 6], p[at + 7], p[at + 8]);
    }
    float tint = textureLod(s_NoiseRGBA, vec2(float(gl_InstanceID) / 256.0, vTweenBase), 0.0).r - 0.5;
    vec4 p4 = vec4(point, 1.0);
    vec3 pv = vec3(dot(vModelview[0], p4), dot(vModelview[1], p4), dot(vModelview[2], p4));
    vfViewPosition = pv;
    vfViewNormal = vec3(0.0, 0.0, -1.0);
    vfColor = vec4(max(vec3(1.0) + (colour - 0.5 + tint) * colorSpread, vec3(0.0)), 1.0);
    vfTexcoord = vec2(float(gl_VertexID) / 63.0, 0.0);
    gl_Position = mProjection * vec4(pv, 1.0);
}
