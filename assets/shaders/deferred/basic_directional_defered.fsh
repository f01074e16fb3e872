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
// Cascade of a point at view depth z: the first whose far distance lies beyond it, 4 beyond all of them.
int cascadeIndex(float z)
{
    return z < distanceCascade1 ? 0 : z < distanceCascade2 ? 1 : z < distanceCascade3 ? 2 : z < distanceCascade4 ? 3 : 4;
}

// Shadow fraction (1 = fully shadowed) of a world point at view depth z in its cascade; outside the map, and
// beyond the last cascade, nothing shadows. The cascade is chosen first, so the point is projected once and
// one map is read.
float directionalShadow(vec3 world, float z)
{
    const float BIAS[4] = float[4](0.0005, 0.001, 0.0015, 0.002);
    int k = cascadeIndex(z);
    if (k == 4) return 0.0;
    mat4 mvp = k == 0 ? mShadowMVP1 : k == 1 ? mShadowMVP2 : k == 2 ? mShadowMVP3 : mShadowMVP4;
    vec4 c = mvp * vec4(world, 1.0);
    vec3 p = c.xyz / c.w;
    vec2 uv = p.xy * 0.5 + 0.5;
    if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0))) || p.z >= 1.0) return 0.0;
    // One linear compare tap: the hardware's 2 x 2 filter; more taps cost more than they show here.
    vec3 at = vec3(uv, p.z - BIAS[k]);
    if (k == 0) return texture(s_shadowmap_cascade1, at);
    if (k == 1) return texture(s_shadowmap_cascade2, at);
    if (k == 2) return texture(s_shadowmap_cascade3, at);
    return texture(s_shadowmap_cascade4, at);
}
#endif

#ifdef CALCULATE_VOLUMETRIC
// Shadow fraction of the air at view depth sz along the eye ray in one cascade map.
float airShadow(sampler2DShadow map, mat4 mvp, vec3 ray, float sz)
{
    vec3 world = (mCameraModelview * vec4(viewPosition(ray, sz), 1.0)).xyz;
    vec4 c = mvp * vec4(world, 1.0);
    vec3 p = c.xyz / c.w;
    return texture(map, vec3(p.xy * 0.5 + 0.5, p.z));
}

// Lit fraction of the air along the eye ray up to view depth z, from the two nearest cascades.
float volumetricLight(vec3 ray, float z)
{
    const int STEPS = 8;
    float reach = min(z, distanceCascade2);
    float jitter = interleavedNoise(gl_FragCoord.xy);
    float lit = 0.0;
    // The step depth grows with i, so the steps inside the first cascade come first: two loops that read one
    // map each, where one loop choosing per step would read both maps at every step.
    int i = 0;
    for (; i < STEPS; i++) {
        float sz = reach * (float(i) + jitter) / float(STEPS);
        if (!(sz < distanceCascade1)) break;
        lit += 1.0 - airShadow(s_shadowmap_cascade1, mShadowMVP1, ray, sz);
    }
    for (; i < STEPS; i++) {
        float sz = reach * (float(i) + jitter) / float(STEPS);
        lit += 1.0 - airShadow(s_shadowmap_cascade2, mShadowMVP2, ray, sz);
    }
    // Density: a fully lit stretch as long as the second cascade adds a quarter of the light colour.
    return lit / float(STEPS) * (reach / max(distanceCascade2, 1e-4)) * 0.25;
}
#endif

void main()
{
    outLight = vec4(0.0);
    float d = texelFetch(s_texture0, ivec2(gl_FragCoord.xy), 0).r;
    vec4 nm = texelFetch(s_texture1, ivec2(gl_FragCoord.xy), 0);
    int id = gbufMaterialId(nm.a);
    bool surface = d < 1.0 && id != 255 && (id & 0x80) == 0;
    float z = viewDepth(min(d, 1.0), vNearFarPlane);

    if (surface) {
        vec3 albedo = texelFetch(s_texture2, ivec2(gl_FragCoord.xy), 0).rgb;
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
