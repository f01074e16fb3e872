#version 450 core
// radial.fsh - the aberration layer: each colour channel is smeared along the ray from the image centre
// over strength percent of the radius, red pushed outwards and blue inwards by spread; strength 0 is a copy.

in vec2 vfTexcoord;

uniform sampler2D s_texture0;
uniform vec2 vResolution;
uniform vec2 vResolutionInv;
uniform float strength;
uniform float spread;

layout(location = 0) out vec4 outColor;

const int TAPS = 3;

void main()
{
    vec4 centre = texture(s_texture0, vfTexcoord);
    float amount = strength * 0.01;
    if (amount == 0.0) {
        outColor = centre;
        return;
    }
    vec2 texel = 1.0 / vec2(textureSize(s_texture0, 0));
    vec2 lo = 0.5 * texel, hi = 1.0 - 0.5 * texel;
    vec2 ray = vfTexcoord - 0.5;
    // Scale of the ray per channel: the smear is centred on the pixel, the channels are split around it.
    vec3 split = vec3(spread, 0.0, -spread);
    vec3 sum = vec3(0.0);
    for (int i = 0; i < TAPS; i++) {
        float t = (float(i) + 0.5) / float(TAPS) - 0.5;
        vec3 scale = 1.0 + amount * (split + t);
        sum.r += texture(s_texture0, clamp(0.5 + ray * scale.r, lo, hi)).r;
        sum.g += texture(s_texture0, clamp(0.5 + ray * scale.g, lo, hi)).g;
        sum.b += texture(s_texture0, clamp(0.5 + ray * scale.b, lo, hi)).b;
    }
    outColor = vec4(sum / float(TAPS), centre.a);
}
