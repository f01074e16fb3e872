// light_common.glsl - what every light pass shares: G-buffer decoding, view depth from the stored NDC
// depth, view and world positions along the quad's view ray, Blinn-Phong terms and range falloff.

in vec2 vfTexcoord;
in vec3 vfViewRay;

layout(location = 0) out vec4 outLight;

vec3 gbufDecodeNormal(vec2 e)
{
    e = e * 2.0 - 1.0;
    vec3 n = vec3(e, 1.0 - abs(e.x) - abs(e.y));
    if (n.z < 0.0) n.xy = (1.0 - abs(n.yx)) * vec2(n.x >= 0.0 ? 1.0 : -1.0, n.y >= 0.0 ? 1.0 : -1.0);
    return normalize(n);
}

int gbufMaterialId(float a) { return int(a * 255.0 + 0.5); }

// nearFar = (n, f, 2nf, f - n); d is NDC z in 0..1 (clip control zero to one).
float viewDepth(float d, vec4 nearFar) { return nearFar.z / (nearFar.x + nearFar.y - d * nearFar.w); }

// The quad's ray z is -1 although +z is forward: only its x and y scale with depth.
vec3 viewPosition(vec3 ray, float z) { return vec3(ray.xy * z, z); }

// 1 at the light, 0 at range and beyond, quadratic in between.
float rangeFalloff(float distance, float range)
{
    float f = clamp(1.0 - distance / max(range, 1e-4), 0.0, 1.0);
    return f * f;
}

// Surface terms for a unit normal n, unit direction to the light l and unit direction to the eye v:
// x = N.L, y = Blinn-Phong specular (exponent 32, zero on the dark side).
vec2 shadeTerms(vec3 n, vec3 l, vec3 v)
{
    float ndl = max(dot(n, l), 0.0);
    vec3 h = normalize(l + v);
    float spec = ndl > 0.0 ? pow(max(dot(n, h), 0.0), 32.0) : 0.0;
    return vec2(ndl, spec);
}

// Per-pixel offset in 0..1 that breaks the banding of the volumetric marches.
float interleavedNoise(vec2 pixel) { return fract(52.9829189 * fract(dot(pixel, vec2(0.06711056, 0.00583715)))); }
