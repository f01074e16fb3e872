#version 450 core
// basic_point_defered.fsh - one unshadowed point light: albedo x N.L plus specular, fading to nothing at
// the light's range.

#include <light_common.glsl>

uniform int enable_projector;
uniform float gTime;
uniform mat4 mCameraModelview;
uniform vec4 vNearFarPlane;
uniform mat4 mShadowMV;
uniform mat4 mShadowP1;
uniform mat4 mShadowP2;
uniform mat4 mShadowP3;
uniform mat4 mShadowP4;
uniform mat4 mShadowMVP1;
uniform mat4 mShadowMVP2;
uniform mat4 mShadowMVP3;
uniform mat4 mShadowMVP4;
uniform vec3 vLightPosition;
uniform vec3 vLightDirection;
uniform float fLightCutoff;
uniform float fLightRange;
uniform vec4 colorDiffuse;
uniform vec3 vCameraPosition;
uniform sampler2DShadow s_shadowmap_cascade1;
uniform sampler2DShadow s_shadowmap_cascade2;
uniform sampler2DShadow s_shadowmap_cascade3;
uniform sampler2DShadow s_shadowmap_cascade4;
uniform float distanceCascade1;
uniform float distanceCascade2;
uniform float distanceCascade3;
uniform float distanceCascade4;
uniform sampler2D s_texture0;
uniform sampler2D s_texture1;
uniform sampler2D s_texture2;
uniform sampler2D s_texture_projector;
uniform sampler2D s_texture_projector_shadowmap;
uniform vec2 vResolution;
uniform vec2 vResolutionInv;

void main()
{
    outLight = vec4(0.0);
    float d = texelFetch(s_texture0, ivec2(gl_FragCoord.xy), 0).r;
    vec4 nm = texelFetch(s_texture1, ivec2(gl_FragCoord.xy), 0);
    int id = gbufMaterialId(nm.a);
    if (d >= 1.0 || id == 255 || (id & 0x80) != 0) return;
    float z = viewDepth(d, vNearFarPlane);
    vec3 world = (mCameraModelview * vec4(viewPosition(vfViewRay, z), 1.0)).xyz;
    vec3 toLight = vLightPosition - world;
    float distance = length(toLight);
    float falloff = rangeFalloff(distance, fLightRange);
    if (falloff <= 0.0) return;
    vec3 albedo = texelFetch(s_texture2, ivec2(gl_FragCoord.xy), 0).rgb;
    vec3 n = normalize(mat3(mCameraModelview) * gbufDecodeNormal(nm.rg));
    vec2 terms = shadeTerms(n, toLight / max(distance, 1e-5), normalize(mCameraModelview[3].xyz - world));
    outLight.rgb = colorDiffuse.rgb * falloff * (albedo * terms.x + nm.b * terms.y);
}
