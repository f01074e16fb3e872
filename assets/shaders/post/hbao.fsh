#version 450 core
// hbao.fsh - horizon-based ambient occlusion from the linear depth: four jittered directions of three
// steps within the radius around each pixel; 1 means unoccluded. Positions use the fixed projection the
// code sends, whatever the camera's field of view.

in vec2 vfTexcoord;

uniform vec4 vCameraProjectionParams;
uniform float vNearPlane;
uniform float vFarPlane;
uniform float PowExponent;
uniform float NDotVBias;
uniform float radius;
uniform float R;
uniform float R2;
uniform float NegInvR2;
uniform float RadiusToScreen;
uniform float AOMultiplier;
uniform sampler2D s_texture0;
uniform sampler2D s_texture1;
uniform sampler2D s_texture2;
uniform vec2 vResolution;
uniform vec2 vResolutionInv;

layout(location = 0) out vec4 outOcclusion;

const int DIRECTIONS = 4;
const int STEPS = 3;
const float MAX_RADIUS_PIXELS = 64.0;

vec3 viewPositionAt(vec2 uv, float z) { return vec3((uv - 0.5) * vCameraProjectionParams.xy * z, z); }

// Occlusion of P (normal N) by the sample S: the cosine above the biased tangent plane, fading out at R.
// The cosine is kept at most 1, so that a bias of 1 leaves exactly nothing.
float occlusion(vec3 P, vec3 N, vec3 S)
{
    vec3 V = S - P;
    float VdotV = dot(V, V);
    float NdotV = min(dot(N, V) * inversesqrt(max(VdotV, 1e-12)), 1.0);
    return clamp(NdotV - NDotVBias, 0.0, 1.0) * clamp(VdotV * NegInvR2 + 1.0, 0.0, 1.0);
}

void main()
{
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    float z = texelFetch(s_texture2, pixel, 0).r;
    vec2 uv = (vec2(pixel) + 0.5) * vResolutionInv;
    vec3 P = viewPositionAt(uv, z);
    // Face normal from the neighbours in the pixel quad (derivatives must run before any early return).
    vec3 N = cross(dFdx(P), dFdy(P));
    N = dot(N, N) > 0.0 ? normalize(N) : vec3(0.0, 0.0, -1.0);
    if (dot(N, P) > 0.0) N = -N;

    float radiusPixels = min(RadiusToScreen / max(z, 1e-4), MAX_RADIUS_PIXELS);
    if (texelFetch(s_texture0, pixel, 0).r >= 1.0 || radiusPixels < 1.0) {
        outOcclusion = vec4(1.0);
        return;
    }
    vec3 jitter = texelFetch(s_texture1, pixel & 3, 0).xyz;
    float stepPixels = radiusPixels / float(STEPS + 1);
    float sum = 0.0;
    for (int i = 0; i < DIRECTIONS; i++) {
        float angle = 6.2831853 / float(DIRECTIONS) * float(i);
        vec2 base = vec2(cos(angle), sin(angle));
        // Rotate by the jitter angle (cos, sin) of this pixel's cell.
        vec2 dir = vec2(base.x * jitter.x - base.y * jitter.y, base.x * jitter.y + base.y * jitter.x);
        float rayPixels = jitter.z * stepPixels + 1.0;
        for (int s = 0; s < STEPS; s++) {
            vec2 at = uv + round(rayPixels * dir) * vResolutionInv;
            vec3 S = viewPositionAt(at, textureLod(s_texture2, at, 0.0).r);
            sum += occlusion(P, N, S);
            rayPixels += stepPixels;
        }
    }
    // AOMultiplier is 1 / (1 - bias): infinite for a bias of 1, where no sample is left to scale. Nothing
    // occluded stays unoccluded (0 x infinity would be NaN), the limit of a bias approaching 1.
    float occluded = sum > 0.0 ? sum * AOMultiplier : 0.0;
    float ao = clamp(1.0 - occluded / float(DIRECTIONS * STEPS) * 2.0, 0.0, 1.0);
    outOcclusion = vec4(pow(ao, PowExponent));
}
