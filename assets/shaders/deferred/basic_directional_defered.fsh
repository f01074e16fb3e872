#version 450 core
// basic_directional_defered.fsh - one directional light added into the light target: albedo x N.L plus
// specular; ENABLE_SHADOWS picks a cascade by view depth (one 2 x 2 filtered compare), CALCULATE_VOLUMETRIC adds
// in-scattering marched along the view ray through the first two cascades.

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

#ifdef ENABLE_SHADOWS
// Shadow fraction (1 = fully shadowed) of a world point in one cascade; outside the map nothing shadows.
float cascadeShadow(sampler2DShadow map, mat4 mvp, vec3 world, float bias)
{
    vec4 c = mvp * vec4(world, 1.0);
    vec3 p = c.xyz / c.w;
    vec2 uv = p.xy * 0.5 + 0.5;
    if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0))) || p.z >= 1.0) return 0.0;
    float ref = p.z - bias;
    // One linear compare tap: the hardware's 2 x 2 filter; more taps cost more than they show here.
    return texture(map, vec3(uv, ref));
}

// Shadow of a point at view depth z: the first cascade whose far distance lies beyond it.
float directionalShadow(vec3 world, float z)
{
    if (z < distanceCascade1) return cascadeShadow(s_shadowmap_cascade1, mShadowMVP1, world, 0.0005);
    if (z < distanceCascade2) return cascadeShadow(s_shadowmap_cascade2, mShadowMVP2, world, 0.001);
    if (z < distanceCascade3) return cascadeShadow(s_shadowmap_cascade3, mShadowMVP3, world, 0.0015);
    if (z < distanceCascade4) return cascadeShadow(s_shadowmap_cascade4, mShadowMVP4, world, 0.002);
    return 0.0;
}
#endif

#ifdef CALCULATE_VOLUMETRIC
// Lit fraction of the air along the eye ray up to view depth z, from the two nearest cascades.
float volumetricLight(vec3 ray, float z)
{
    const int STEPS = 8;
    float reach = min(z, distanceCascade2);
    float jitter = interleavedNoise(gl_FragCoord.xy);
    float lit = 0.0;
    for (int i = 0; i < STEPS; i++) {
        float sz = reach * (float(i) + jitter) / float(STEPS);
        vec3 world = (mCameraModelview * vec4(viewPosition(ray, sz), 1.0)).xyz;
        vec4 c = (sz < distanceCascade1 ? mShadowMVP1 : mShadowMVP2) * vec4(world, 1.0);
        vec3 p = c.xyz / c.w;
        vec3 at = vec3(p.xy * 0.5 + 0.5, p.z);
        float shadow = sz < distanceCascade1 ? texture(s_shadowmap_cascade1, at) : texture(s_shadowmap_cascade2, at);
        lit += 1.0 - shadow;
    }
    // Density: a fully lit stretch as long as the second cascade adds a quarter of the light colour.
    return lit / float(STEPS) * (reach / max(distanceCascade2, 1e-4)) * 0.25;
}
#endif

void main()
{
    outLight = vec4(0.0);
    float d = texture(s_texture0, vfTexcoord).r;
    vec4 nm = texture(s_texture1, vfTexcoord);
    int id = gbufMaterialId(nm.a);
    bool surface = d < 1.0 && id != 255 && (id & 0x80) == 0;
    float z = viewDepth(min(d, 1.0), vNearFarPlane);

    if (surface) {
        vec3 albedo = texture(s_texture2, vfTexcoord).rgb;
        vec3 pv = viewPosition(vfViewRay, z);
        vec3 world = (mCameraModelview * vec4(pv, 1.0)).xyz;
        vec3 n = normalize(mat3(mCameraModelview) * gbufDecodeNormal(nm.rg));
        vec3 l = -vLightDirection;
        vec2 terms = shadeTerms(n, l, normalize(mCameraModelview[3].xyz - world));
        float lit = 1.0;
#ifdef ENABLE_SHADOWS
        lit = 1.0 - directionalShadow(world, z);
#endif
        outLight.rgb = colorDiffuse.rgb * (albedo * terms.x + nm.b * terms.y) * lit;
    }
#ifdef CALCULATE_VOLUMETRIC
    outLight.rgb += colorDiffuse.rgb * volumetricLight(vfViewRay, z);
#endif
}
