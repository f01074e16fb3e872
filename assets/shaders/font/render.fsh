#version 450 core
// render.fsh - the font sheet's coverage in red; no blending is set for text, so uncovered texels are
// discarded and covered ones drawn in white.

in vec2 fsTexcoord;

uniform sampler2D s_texture0;

layout(location = 0) out vec4 outColor;

void main()
{
    if (texture(s_texture0, fsTexcoord).r < 0.5) discard;
    outColor = vec4(1.0);
}
