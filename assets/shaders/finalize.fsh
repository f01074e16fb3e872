#version 450 core
// finalize.fsh - the glow combine: the unblurred image plus the mean of the last blur stage and the kept
// stage above vGlowThreshold, scaled per channel by vGlowStrength; a zero strength leaves the image as it is.

in vec2 vfTexcoord;

uniform sampler2D s_texture0;
uniform sampler2D s_texture1;
uniform sampler2D s_texture2;
uniform vec2 vResolution;
uniform vec2 vResolutionInv;
uniform float vGlowThreshold;
uniform vec4 vGlowStrength;

layout(location = 0) out vec4 outColor;

void main()
{
    vec4 source = texture(s_texture0, vfTexcoord);
    // The two blur inputs are half size: linear filtering upsamples them.
    vec3 glow = 0.5 * (texture(s_texture1, vfTexcoord).rgb + texture(s_texture2, vfTexcoord).rgb);
    glow = max(glow - vGlowThreshold, vec3(0.0));
    // Alpha stays the image's own: the glow only adds light.
    outColor = vec4(source.rgb + glow * vGlowStrength.rgb, source.a);
}
