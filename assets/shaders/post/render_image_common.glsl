// render_image_common.glsl - the generic compute interface and the overlay blend shared by the two image
// layers: the overlay (premultiplied RGBA8) is scaled about the screen centre by image_scale, pushed back by
// a scene nearer than image_depth, faded by image_transparency and blended over the destination in place.

layout(local_size_x = 16, local_size_y = 16) in;

layout(location = 0) uniform sampler2D s_depth;
layout(location = 1) uniform sampler2D s_color;
layout(location = 2) uniform sampler2D s_overlay;
layout(location = 7) uniform mat4 mCameraWorld;
layout(location = 8) uniform vec3 vCameraPos;
layout(location = 9) uniform vec4 vProjectionParams;
layout(location = 10) uniform mat4 mCameraProjection;
layout(location = 11) uniform vec4 vNearFar;
uniform mat4 mCameraModelview;
uniform vec2 vResolution;
uniform vec2 vResolutionInv;
uniform float gTime;
uniform float image_depth;
uniform float image_distort;
uniform float image_transparency;
uniform float image_scale;
layout(binding = 1, rgba16f) uniform image2D imgColor;
layout(binding = 2, rgba8) uniform image2D imgNormalMaterial;
layout(binding = 3, rgba16f) uniform image2D imgLight;
layout(binding = 4, rgba16f) uniform image2D imgDest;

// The overlay's texture coordinate of a screen position (0..1, bottom left): scaled about the centre, with
// the image's first row at the top of the screen.
vec2 overlayCoord(vec2 uv)
{
    vec2 o = (uv - 0.5) * image_scale + 0.5;
    return vec2(o.x, 1.0 - o.y);
}

// The overlay sample at texture coordinate c; nothing outside the image.
vec4 overlaySample(vec2 c)
{
    if (any(lessThan(c, vec2(0.0))) || any(greaterThan(c, vec2(1.0)))) return vec4(0.0);
    return textureLod(s_overlay, c, 0.0);
}

// How much of the overlay shows at pixel: 1 unless the scene there is nearer than image_depth.
float overlayDepthWeight(ivec2 pixel)
{
    if (image_depth <= 0.0) return 1.0;
    float d = texelFetch(s_depth, pixel, 0).r;
    if (d >= 1.0) return 1.0;
    float z = vNearFar.z / (vNearFar.x + vNearFar.y - d * vNearFar.w);
    return smoothstep(image_depth - 0.5, image_depth + 0.5, z);
}

// Blends the premultiplied overlay over the destination.
void overlayBlend(ivec2 pixel, vec4 overlay)
{
    float k = clamp(1.0 - image_transparency, 0.0, 1.0) * overlayDepthWeight(pixel);
    vec4 dst = imageLoad(imgDest, pixel);
    imageStore(imgDest, pixel, vec4(dst.rgb * (1.0 - overlay.a * k) + overlay.rgb * k, dst.a));
}
