#version 450 core
// fxaa.fsh - the final anti-aliasing pass into the window: where the luma of the centre and four diagonal
// taps varies, the pixel is re-sampled along the edge (at right angles to the luma gradient) over a span
// of up to FXAA_SPAN_MAX texels. Flat pixels are discarded: fxaa_flat.fsh has drawn them already (the clamped
// centre), and a block of pixels that all discard skips the edge search. The result is clamped to 0..1.

in vec2 vfTexcoord;

uniform float width;
uniform float height;
uniform vec2 rcpFrameSize;
uniform float FXAA_SPAN_MAX;
uniform float FXAA_REDUCE_MUL;
uniform float FXAA_SUBPIX_SHIFT;
uniform sampler2D tex0;

layout(location = 0) out vec4 outColor;

// Smallest divisor of the span scale: keeps nearly axis-aligned edges from a division by almost zero.
const float REDUCE_MIN = 1.0 / 128.0;
// Luma ranges below this (absolute, or relative to the brightest tap) count as flat.
const float FLAT_ABSOLUTE = 1.0 / 32.0;
const float FLAT_RELATIVE = 1.0 / 8.0;

float luma(vec3 c) { return dot(clamp(c, 0.0, 1.0), vec3(0.299, 0.587, 0.114)); }

vec3 tap(vec2 uv) { return texture(tex0, uv).rgb; }

void main()
{
    vec2 uv = vfTexcoord;
    vec3 centre = tap(uv);
    // The diagonal taps lie past the texel corners by FXAA_SUBPIX_SHIFT, so each one filters a 2 x 2
    // footprint that leans on the diagonal neighbour and even a one-texel step reaches them.
    vec2 d = rcpFrameSize * (0.5 + FXAA_SUBPIX_SHIFT);
    float lC = luma(centre);
    float lNW = luma(tap(uv + vec2(-d.x, d.y)));
    float lNE = luma(tap(uv + vec2(d.x, d.y)));
    float lSW = luma(tap(uv + vec2(-d.x, -d.y)));
    float lSE = luma(tap(uv + vec2(d.x, -d.y)));
    float lumaLow = min(lC, min(min(lNW, lNE), min(lSW, lSE)));
    float lumaHigh = max(lC, max(max(lNW, lNE), max(lSW, lSE)));
    if (lumaHigh - lumaLow < max(FLAT_ABSOLUTE, lumaHigh * FLAT_RELATIVE)) discard;

    // Gradient (x right, y up) points across the edge; the edge itself runs at right angles to it.
    vec2 gradient = vec2((lNE + lSE) - (lNW + lSW), (lNW + lNE) - (lSW + lSE));
    vec2 along = vec2(-gradient.y, gradient.x);
    // Normalise by the smaller component, so a shallow edge gets a long span and a 45-degree edge a short
    // one; the reduce term (a share of the mean luma) shortens spans in bright, noisy areas.
    float reduce = max((lNW + lNE + lSW + lSE) * 0.25 * FXAA_REDUCE_MUL, REDUCE_MIN);
    float scale = 1.0 / (min(abs(along.x), abs(along.y)) + reduce);
    vec2 span = clamp(along * scale, vec2(-FXAA_SPAN_MAX), vec2(FXAA_SPAN_MAX)) * rcpFrameSize;

    // Two taps near the centre, and a wider estimate that adds the two ends of the span. The wide one
    // is used unless it leaves the local luma range (it then crossed into another feature).
    vec3 near = 0.5 * (tap(uv - span * (1.0 / 6.0)) + tap(uv + span * (1.0 / 6.0)));
    vec3 wide = 0.5 * near + 0.25 * (tap(uv - span * 0.5) + tap(uv + span * 0.5));
    float lWide = luma(wide);
    vec3 result = (lWide < lumaLow || lWide > lumaHigh) ? near : wide;
    outColor = vec4(clamp(result, 0.0, 1.0), 1.0);
}
