#version 450 core
// 0texture_line_particle.vsh - particles as short lines (drawn with GL_LINES, two vertices per record): the
// head at the record's position, the tail one velocity step behind it; dead records collapse to a point.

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

// The particle records of docs/rendering.md: 12 floats each, float 9 the scale (0 = dead).
layout(std430, binding = 0) readonly buffer Particles { float p[]; };

out vec3 vfViewPosition;
out vec3 vfViewNormal;
out vec4 vfColor;
out vec2 vfTexcoord;

void main()
{
    int records = p.length() / 12;
    int index = clamp(gl_VertexID / 2, 0, max(records - 1, 0));
    int at = index * 12;
    vec3 head = records > 0 ? vec3(p[at], p[at + 1], p[at + 2]) : vec3(0.0);
    vec3 velocity = records > 0 ? vec3(p[at + 3], p[at + 4], p[at + 5]) : vec3(0.0);
    float scale = records > 0 ? p[at + 9] : 0.0;
    vec3 point = (gl_VertexID & 1) == 0 ? head : head - velocity * scale;
    vec4 p4 = mModel * vec4(point, 1.0);
    vec3 pv = vec3(dot(vModelview[0], p4), dot(vModelview[1], p4), dot(vModelview[2], p4));
    vfViewPosition = pv;
    vfViewNormal = vec3(0.0, 0.0, -1.0);
    vfColor = records > 0 ? vec4(p[at + 6], p[at + 7], p[at + 8], 1.0) : vec4(1.0);
    vfTexcoord = vec2(float(gl_VertexID & 1), 0.0);
    gl_Position = mProjection * vec4(pv, 1.0);
}
