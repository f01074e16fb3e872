#version 450 core
// render.vsh - one character of the bitmap font: the unit quad scaled to the character size at its pixel
// position (origin top left, y down), sampling its cell of the 16 x 16 character sheet.

in vec3 vPosition;
in vec2 vTexcoord;

uniform mat4 mModelview;
uniform mat4 mProjection;
uniform vec3 toffset;
uniform vec3 tcharsize;
uniform vec3 voffset;

out vec2 fsTexcoord;

void main()
{
    // Quad corners lie at +-0.5: the cell spans [x, x + width] x [y, y + height] in pixels.
    vec2 p = voffset.xy + (vPosition.xy + 0.5) * tcharsize.xy;
    fsTexcoord = toffset.xy + vTexcoord * 0.0625;
    gl_Position = mProjection * mModelview * vec4(p, 0.0, 1.0);
}
