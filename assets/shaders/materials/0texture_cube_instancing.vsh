#version 450 core
// 0texture_cube_instancing.vsh - one copy of a small mesh per particle record (instance and copy index of the vertex);
// the mesh keeps its orientation (the cube and tetrahedron particles).

in vec3 vPosition;
in vec3 vNormal;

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
uniform int instancing_clones;
uniform int instancing_base_verts_num;

// The particle records of docs/rendering.md: 12 floats each, float 9 the scale (0 = dead).
layout(std430, binding = 0) readonly buffer Particles { float p[]; };

out vec3 vfViewPosition;
out vec3 vfViewNormal;
out vec4 vfColor;
out vec2 vfTexcoord;

void main()
{
    int records = p.length() / 12;
    int baseVerts = max(instancing_base_verts_num, 1);
    int index = clamp(gl_InstanceID * instancing_clones + gl_VertexID / baseVerts, 0, max(records - 1, 0));
    int at = index * 12;
    vec3 centre = records > 0 ? vec3(p[at], p[at + 1], p[at + 2]) : vec3(0.0);
    vec3 colour = records > 0 ? vec3(p[at + 6], p[at + 7], p[at + 8]) : vec3(1.0);
    float scale = records > 0 ? p[at + 9] : 0.0;
    vec3 offset = vPosition;
    vec4 p4 = mModel * vec4(centre + offset * scale, 1.0);
    vec3 pv = vec3(dot(vModelview[0], p4), dot(vModelview[1], p4), dot(vModelview[2], p4));
    vfViewPosition = pv;
    vfViewNormal = vec3(0.0);
    vfColor = vec4(colour, 1.0);
    vfTexcoord = vPosition.xy + 0.5;
    gl_Position = mProjection * vec4(pv, 1.0);
}
