#version 450 core
// ssr_fast_composite_prepass.comp - what reflections show: the accumulated light of every lit surface,
// and the colour itself where nothing was lit (background, emissive), written into the destination.

layout(local_size_x = 16, local_size_y = 16) in;

layout(location = 0) uniform sampler2D s_depth;
layout(location = 1) uniform sampler2D s_color;
layout(location = 7) uniform mat4 mCameraWorld;
layout(location = 8) uniform vec3 vCameraPos;
layout(location = 9) uniform vec4 vProjectionParams;
layout(location = 10) uniform mat4 mCameraProjection;
layout(location = 11) uniform vec4 vNearFar;
uniform mat4 mCameraModelview;
uniform vec2 vResolution;
uniform vec2 vResolutionInv;
layout(binding = 1, rgba16f) uniform image2D imgColor;
layout(binding = 2, rgba8) uniform image2D imgNormalMaterial;
layout(binding = 3, rgba16f) uniform image2D imgLight;
layout(binding = 4, rgba16f) uniform image2D imgDest;

void main()
{
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(pixel, ivec2(vResolution)))) return;
    float d = texelFetch(s_depth, pixel, 0).r;
    int id = int(imageLoad(imgNormalMaterial, pixel).a * 255.0 + 0.5);
    vec3 light = imageLoad(imgLight, pixel).rgb;
    vec3 color = imageLoad(imgColor, pixel).rgb;
    bool unlit = d >= 1.0 || id == 255 || (id & 0x80) != 0;
    imageStore(imgDest, pixel, vec4(unlit ? color + light : light, 1.0));
}
