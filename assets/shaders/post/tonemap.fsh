#version 450 core
// tonemap.fsh - exposure in stops, a shoulder that rolls highlights off towards 1 (values below 0.75 are
// kept), then the lift/gamma/gain grade and contrast about 0.5, mixed with the image by tonemap_blend.
// Zero wheels, exposure and contrast are neutral; a zero blend leaves the image as it is.

in vec2 vfTexcoord;

uniform sampler2D s_texture0;
uniform vec2 vResolution;
uniform vec2 vResolutionInv;
uniform vec4 color_lift;
uniform vec4 color_inv_gamma;
uniform vec4 color_gain;
uniform vec4 color_contrast;
uniform float exposure;  // bind: /post/tonemap/exposure
uniform float tonemap_blend;

layout(location = 0) out vec4 outColor;

const float SHOULDER = 0.75;

// Identity up to SHOULDER, then an exponential approach to 1 with the same slope where it starts.
vec3 shoulder(vec3 x)
{
    vec3 over = max(x - SHOULDER, vec3(0.0));
    vec3 rolled = SHOULDER + (1.0 - SHOULDER) * (1.0 - exp(-over / (1.0 - SHOULDER)));
    return mix(x, rolled, step(SHOULDER, x));
}

// The grade's exponent: the code sends 1/q with q chosen so that the mid wheel maps to 0.5. Wheels that
// have no such curve send NaN, and a mid of exactly 1 sends 0; both keep the curve linear.
float gradeExponent(float invGamma)
{
    float e = 1.0 / invGamma;
    return (isnan(e) || isinf(e) || e <= 0.0) ? 1.0 : e;
}

void main()
{
    vec4 source = texture(s_texture0, vfTexcoord);
    if (tonemap_blend == 0.0) {
        outColor = source;
        return;
    }
    vec3 x = shoulder(max(source.rgb, vec3(0.0)) * exp2(exposure));
    vec3 e = vec3(gradeExponent(color_inv_gamma.r), gradeExponent(color_inv_gamma.g), gradeExponent(color_inv_gamma.b));
    vec3 graded = color_lift.rgb + (color_gain.rgb - color_lift.rgb) * pow(x, e);
    // The contrast wheel reads like the others: its colour around its mean, plus its master value.
    float mean = (color_contrast.r + color_contrast.g + color_contrast.b) / 3.0;
    vec3 contrast = 1.0 + (color_contrast.rgb - mean) + color_contrast.a;
    graded = (graded - 0.5) * contrast + 0.5;
    outColor = vec4(mix(source.rgb, graded, tonemap_blend), source.a);
}
