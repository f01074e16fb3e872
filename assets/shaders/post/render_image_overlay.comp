#version 450 core
// render_image_overlay.comp - "Front image2": the overlay over the frame, its rows sheared sideways by a
// wave of gTime times image_distort.
#include <render_image_common.glsl>

void main()
{
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(pixel, ivec2(vResolution)))) return;
    vec2 uv = (vec2(pixel) + 0.5) * vResolutionInv;
    vec2 c = overlayCoord(uv);
    c.x += sin(c.y * 40.0 + gTime) * image_distort * 0.01;
    overlayBlend(pixel, overlaySample(c));
}
