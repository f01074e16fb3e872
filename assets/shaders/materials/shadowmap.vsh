#version 450 core
// shadowmap.vsh - depth-only pass of plain meshes into a shadow map: the light's modelview and cascade
// projection; declares the per-surface uniforms of the scene pass so that none is reported missing.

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
uniform float vTerrainNoiseShift;

void main()
{
    vec4 p4 = vec4(vPosition, 1.0);
    vec3 pv = vec3(dot(vModelview[0], p4), dot(vModelview[1], p4), dot(vModelview[2], p4));
    gl_Position = mProjection * vec4(pv, 1.0);
}
