#version 450 core
// kawase.fsh - one pass of the glow blur: four bilinear taps on the diagonals at (iter + 0.5) texels of
// the input, so the kernel widens pass by pass; threshold (non-zero on the first pass) keeps the bright part.

in vec2 vfTexcoord;

uniform sampler2D s_texture0;
uniform vec2 vResolution;
uniform vec2 vResolutionInv;
uniform float iter;
uniform vec4 threshold;

layout(location = 0) out vec4 outColor;

void main()
{
    // Offsets are in texels of the input: on the first pass that is the full-size image, and the half-size
    // target pixel lies on the corner of a 2 x 2 block, which the four taps then cover exactly.
    vec2 texel = 1.0 / vec2(textureSize(s_texture0, 0));
    vec2 o = (iter + 0.5) * texel;
    // Power-of-two targets repeat at the border; clamping keeps the far side from bleeding in.
    vec2 lo = 0.5 * texel, hi = 1.0 - 0.5 * texel;
    vec4 c = texture(s_texture0, clamp(vfTexcoord + vec2(-o.x, -o.y), lo, hi));
    c += texture(s_texture0, clamp(vfTexcoord + vec2(o.x, -o.y), lo, hi));
    c += texture(s_texture0, clamp(vfTexcoord + vec2(-o.x, o.y), lo, hi));
    c += texture(s_texture0, clamp(vfTexcoord + vec2(o.x, o.y), lo, hi));
    // A zero threshold (every pass after the first) only drops negative values.
    outColor = max(c * 0.25 - threshold, vec4(0.0));
}
