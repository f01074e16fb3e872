#version 450 core
// render_image.comp - "Front image1": the overlay over the frame, its texture coordinate wobbled by the
// second image (slot 99, red and green around 0.5 = offset), scrolling with gTime, by image_distort.
#include <render_image_common.glsl>

layout(location = 3) uniform sampler2D s_distortion;

void main()
{
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(pixel, ivec2(vResolution)))) return;
    vec2 uv = (vec2(pixel) + 0.5) * vResolutionInv;
    vec2 flow = textureLod(s_distortion, uv * 2.0 + vec2(gTime * 0.013, gTime * 0.007), 0.0).rg - 0.5;
    vec2 c = overlayCoord(uv) + flow * image_distort * 0.05;
    overlayBlend(pixel, overlaySample(c));
}
