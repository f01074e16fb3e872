#version 450 core
// 0texture.vsh - the plain material: object space to view space through the modelview rows, with an optional
// noise displacement along the normal (vNoiseScale 0 leaves the mesh as it is). Shared with the shadow variant.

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
uniform float vTerrainNoiseShift;
uniform sampler2D s_NoiseRGBA;

out vec3 vfViewPosition;
out vec3 vfViewNormal;
out vec4 vfColor;
out vec2 vfTexcoord;

void main()
{
    vec3 p = vPosition;
    if (vNoiseScale != 0.0) {
        vec2 at = p.xz * 0.03125 + p.y * 0.0078125 + vec2(vNoiseShift * 0.01, 0.0);
        float noise = textureLod(s_NoiseRGBA, at, 0.0).g - 0.5;
        p += vNormal * (noise * vNoiseScale * vNoiseFactor);
    }
    vec4 p4 = vec4(p, 1.0);
    vec3 pv = vec3(dot(vModelview[0], p4), dot(vModelview[1], p4), dot(vModelview[2], p4));
    // Stored normals point to the back of the side that shows (docs/rendering.md, section 5).
    vec3 outward = -vNormal;
    vec3 n = vec3(dot(vModelviewInvTrans[0].xyz, outward), dot(vModelviewInvTrans[1].xyz, outward),
                  dot(vModelviewInvTrans[2].xyz, outward));
    vfViewPosition = pv;
    vfViewNormal = n;
    vfColor = vec4(1.0);
    vfTexcoord = vTexcoord;
    gl_Position = mProjection * vec4(pv, 1.0);
}
