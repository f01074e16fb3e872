#version 450 core
// flatterrain.vsh - terrain, tube and satellite meshes drawn as patches of three: hands the model-space
// vertex to the tessellation stages, which displace and transform it.

in vec3 vPosition;
in vec2 vTexcoord;
in vec3 vNormal;
in float vAttribute0;
in float vAttribute1;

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
uniform vec3 vSunPos;
uniform float TessLevelInner;
uniform float TessLevelOuter;
uniform sampler2D s_NoiseR;
uniform sampler2D s_NoiseRGBA;

out vec3 vcPosition;
out vec3 vcNormal;
out vec2 vcTexcoord;
out float vcTerrain;
out float vcGroup;

void main()
{
    vcPosition = vPosition;
    vcNormal = -vNormal;  // stored normals point to the back of the side that shows (docs/rendering.md, 5)
    vcTexcoord = vTexcoord;
    vcTerrain = vAttribute0;
    vcGroup = vAttribute1;
    gl_Position = vec4(vPosition, 1.0);
}
