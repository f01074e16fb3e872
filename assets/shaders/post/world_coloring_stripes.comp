#version 450 core
// world_coloring_stripes.comp - bands of colour that run up the scene in world space: every G-buffer pixel
// with a world position between yMin and yMax and within zRadius of the vertical axis gets horizontal stripes
// yDensity per unit of height, moving upwards with gTime, added to its colour with strength intensity. It
// writes the G-buffer colour (image 1), so the stripes survive both a composite and a copy of that colour.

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
uniform float gTime;
uniform float yMin;
uniform float yMax;
uniform float zRadius;
uniform float yDensity;
uniform float intensity;
layout(binding = 1, rgba16f) uniform image2D imgColor;
layout(binding = 2, rgba8) uniform image2D imgNormalMaterial;
layout(binding = 3, rgba16f) uniform image2D imgLight;
layout(binding = 4, rgba16f) uniform image2D imgDest;

void main()
{
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(pixel, ivec2(vResolution)))) return;
    float d = texelFetch(s_depth, pixel, 0).r;
    if (d >= 1.0 || vProjectionParams.y <= 0.0) return;  // background keeps its colour
    // View position from the stored depth (NDC z) along the pixel's view ray; +z is forward.
    float z = vNearFar.z / (vNearFar.x + vNearFar.y - d * vNearFar.w);
    vec2 ndc = (vec2(pixel) + 0.5) * vResolutionInv * 2.0 - 1.0;
    vec3 view = vec3(ndc * z / vec2(mCameraProjection[0][0], mCameraProjection[1][1]), z);
    vec3 world = vCameraPos + mat3(mCameraWorld) * view;
    if (world.y < yMin || world.y > yMax || length(world.xz) > zRadius) return;
    // Thin bright bands with soft edges, fading in and out at the ends of the height range.
    float phase = fract(world.y * yDensity - gTime * 0.5);
    float band = smoothstep(0.0, 0.08, phase) * (1.0 - smoothstep(0.12, 0.3, phase));
    float h = clamp((world.y - yMin) / max(yMax - yMin, 1e-4), 0.0, 1.0);
    float ends = smoothstep(0.0, 0.1, h) * (1.0 - smoothstep(0.9, 1.0, h));
    vec3 tint = mix(vec3(0.2, 0.6, 1.0), vec3(1.0, 0.35, 0.1), h);
    vec4 color = texelFetch(s_color, pixel, 0);
    imageStore(imgColor, pixel, vec4(color.rgb + tint * band * ends * intensity, color.a));
}
