#version 450 core
// fxaa_flat.fsh - the first draw of the anti-aliasing pass: every pixel as the source's centre tap, clamped
// to 0..1 and opaque for the window. fxaa.fsh then redraws only the pixels near an edge.

in vec2 vfTexcoord;

uniform sampler2D tex0;

layout(location = 0) out vec4 outColor;

void main()
{
    outColor = vec4(clamp(texture(tex0, vfTexcoord).rgb, 0.0, 1.0), 1.0);
}
