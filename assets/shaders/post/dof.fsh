#version 450 core
// dof.fsh - far depth of field: from the focus distance far_factor the blur grows towards far_plane (the
// far distance), steepnes times as fast, up to max_radius (radius in pixels per 540 rows of the image).
// The depth input is the raw G-buffer depth; a zero size or steepness leaves the image as it is.

in vec2 vfTexcoord;

uniform sampler2D s_texture0;
uniform sampler2D s_texture1;
uniform vec2 vResolution;
uniform vec2 vResolutionInv;
uniform float max_radius;
uniform float steepnes;
uniform float far_factor;
uniform float far_plane;

layout(location = 0) out vec4 outColor;

// The pass gets no camera planes: depth is read back with the near plane every camera here has and
// far_plane as the far one (the scenes' cameras reach to the far distance).
const float NEAR = 0.1;
const int TAPS = 12;
const float GOLDEN_ANGLE = 2.3999632;

// Blur of the point at uv, 0..1 of the largest radius; fetched, since filtered depth would invent surfaces.
float blurAmount(vec2 uv, ivec2 size)
{
    float d = texelFetch(s_texture1, clamp(ivec2(uv * vec2(size)), ivec2(0), size - 1), 0).r;
    float f = max(far_plane, 2.0 * NEAR);
    float z = 2.0 * NEAR * f / (f + NEAR - d * (f - NEAR));
    float span = max(far_plane - far_factor, 1e-3);
    return clamp((z - far_factor) / span * steepnes, 0.0, 1.0);
}

void main()
{
    vec4 source = texture(s_texture0, vfTexcoord);
    ivec2 depthSize = textureSize(s_texture1, 0);
    vec2 size = vec2(textureSize(s_texture0, 0));
    float maxPixels = max(max_radius, 0.0) * size.y / 540.0;
    float radius = blurAmount(vfTexcoord, depthSize) * maxPixels;
    if (radius < 0.5) {
        outColor = source;
        return;
    }
    vec2 texel = 1.0 / size;
    vec3 sum = source.rgb;
    float weight = 1.0;
    for (int i = 0; i < TAPS; i++) {
        float r = sqrt((float(i) + 0.5) / float(TAPS)) * radius;
        float a = float(i) * GOLDEN_ANGLE;
        vec2 p = vfTexcoord + vec2(cos(a), sin(a)) * r * texel;
        // A tap counts only when its own blur reaches this pixel, so sharp near objects do not smear
        // into the blurred distance behind them.
        float w = clamp(blurAmount(p, depthSize) * maxPixels - r + 1.0, 0.0, 1.0);
        sum += texture(s_texture0, clamp(p, 0.5 * texel, 1.0 - 0.5 * texel)).rgb * w;
        weight += w;
    }
    outColor = vec4(sum / weight, source.a);
}
