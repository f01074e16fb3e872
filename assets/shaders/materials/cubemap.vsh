#version 450 core
// cubemap.vsh - the reflective material: view-space position and normal for the G-buffer, world-space
// position and normal for the reflection lookup in cubemap.fsh.

in vec3 vPosition;
in vec2 vTexcoord;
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

out vec3 vfViewPosition;
out vec3 vfViewNormal;
out vec3 vfWorldPosition;
out vec3 vfWorldNormal;
out vec2 vfTexcoord;

void main()
{
    vec4 p4 = vec4(vPosition, 1.0);
    vec3 pv = vec3(dot(vModelview[0], p4), dot(vModelview[1], p4), dot(vModelview[2], p4));
    vfViewPosition = pv;
    // Stored normals point to the back of the side that shows (docs/rendering.md, section 5).
    vec3 outward = -vNormal;
    vfViewNormal = vec3(dot(vModelviewInvTrans[0].xyz, outward), dot(vModelviewInvTrans[1].xyz, outward),
                        dot(vModelviewInvTrans[2].xyz, outward));
    vfWorldPosition = (mModel * p4).xyz;
    vfWorldNormal = mat3(mModel) * outward;
    vfTexcoord = vTexcoord;
    gl_Position = mProjection * vec4(pv, 1.0);
}
