#version 450 core
// basic_spot_defered.fsh - one spot light: INCLUDE_LIGHTING gives the cone, range falloff and projector
// image; ENABLE_SHADOWS the compare against the light's one shadow map; CALCULATE_VOLUMETRIC the air lit
// inside the cone. ENABLE_SHADOWS alone is a face of a shadowed point light: its square frustum with
// point falloff, so that six faces light the whole sphere without dark corners.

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
// Shadow fraction (1 = shadowed) at a light NDC position; outside the map nothing shadows.
float spotShadow(vec3 p)
{
    vec2 uv = p.xy * 0.5 + 0.5;
    if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0))) || p.z >= 1.0) return 0.0;
    return texture(s_shadowmap_cascade1, vec3(uv, p.z - 0.00005));
}
#endif

// How much of the light reaches a point, before surface terms: cone (or face frustum), falloff, projector
// and shadow. The point is given as its offset from the light, its distance from the light and its light
// clip position (through mShadowMVP1), so that a march can step all three along its ray.
vec3 spotReach(vec3 toPoint, float distance, vec4 clip)
{
    if (clip.w <= 1e-5) return vec3(0.0);
    vec3 p = clip.xyz * (1.0 / clip.w);
    vec3 reach = vec3(rangeFalloff(distance, fLightRange));
#ifdef INCLUDE_LIGHTING
    float cosAngle = dot(toPoint, vLightDirection) / max(distance, 1e-5);
    reach *= smoothstep(fLightCutoff, fLightCutoff + (1.0 - fLightCutoff) * 0.1, cosAngle);
    if (enable_projector != 0) {
        vec2 uv = p.xy * 0.5 + 0.5;
        reach *= (all(greaterThanEqual(uv, vec2(0.0))) && all(lessThanEqual(uv, vec2(1.0))))
            ? texture(s_texture_projector, uv).rgb : vec3(0.0);
    }
#else
    if (any(greaterThan(abs(p.xy), vec2(1.0)))) return vec3(0.0);
#endif
#ifdef ENABLE_SHADOWS
    reach *= 1.0 - spotShadow(p);
#endif
    return reach;
}

#ifdef CALCULATE_VOLUMETRIC
// Light scattered towards the eye by the air inside the light's range along the eye ray up to depth z.
vec3 volumetricLight(vec3 ray, float z)
{
    const int STEPS = 8;
    vec3 dir = mat3(mCameraModelview) * vec3(ray.xy, 1.0);  // world step per unit of view depth
    vec3 eye = mCameraModelview[3].xyz;
    vec3 rel = eye - vLightPosition;
    float a = dot(dir, dir);
    float b = 2.0 * dot(dir, rel);
    float c = dot(rel, rel) - fLightRange * fLightRange;
    float disc = b * b - 4.0 * a * c;
    if (disc <= 0.0) return vec3(0.0);
    float root = sqrt(disc);
    float s0 = max((-b - root) / (2.0 * a), 0.0);
    float s1 = min((-b + root) / (2.0 * a), z);
    if (s1 <= s0) return vec3(0.0);
    float ds = (s1 - s0) / float(STEPS);
    float jitter = interleavedNoise(gl_FragCoord.xy);
    vec3 sum = vec3(0.0);
    // Along the ray the offset from the light and the light clip position are linear in s, the squared
    // distance quadratic (a s^2 + b s + |rel|^2): each step is a few multiply-adds, not a matrix product.
    vec4 clip0 = mShadowMVP1 * vec4(eye, 1.0);
    vec4 clipStep = mShadowMVP1 * vec4(dir, 0.0);
    float rel2 = dot(rel, rel);
    for (int i = 0; i < STEPS; i++) {
        float s = s0 + (float(i) + jitter) * ds;
        float distance = sqrt(max((a * s + b) * s + rel2, 0.0));
        sum += spotReach(rel + dir * s, distance, clip0 + clipStep * s);
    }
    // Density: a lit stretch across the whole range sphere adds a quarter of the light colour.
    return sum * (ds * sqrt(a)) / (2.0 * max(fLightRange, 1e-4)) * 0.25;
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
        vec3 world = (mCameraModelview * vec4(viewPosition(vfViewRay, z), 1.0)).xyz;
        vec3 n = normalize(mat3(mCameraModelview) * gbufDecodeNormal(nm.rg));
        vec3 toPoint = world - vLightPosition;
        float distance = length(toPoint);
        vec2 terms = shadeTerms(n, toPoint * (-1.0 / distance), normalize(mCameraModelview[3].xyz - world));
        if (terms.x > 0.0)
            outLight.rgb = colorDiffuse.rgb * spotReach(toPoint, distance, mShadowMVP1 * vec4(world, 1.0)) *
                           (albedo * terms.x + nm.b * terms.y);
    }
#ifdef CALCULATE_VOLUMETRIC
    outLight.rgb += colorDiffuse.rgb * volumetricLight(vfViewRay, z);
#endif
}
