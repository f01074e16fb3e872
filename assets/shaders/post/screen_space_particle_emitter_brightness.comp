#version 450 core
// screen_space_particle_emitter_brightness.comp - spawns particles where the lit frame is bright: each pixel
// whose luminance (surface colour times the light target, or the colour itself on emissive surfaces) passes
// the threshold, with the given probability, writes its world position, its
// surface colour and full size into a particle record chosen from its pixel and the time (records 1 .. size;
// record 0 is the origin). The compute pass's generic interface (docs/rendering.md, section 8).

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
uniform int out_vtx_data_stride;
uniform int out_vtx_data_offset;
uniform int out_scale_data_offset;
uniform int particle_buffer_size;
uniform float emission_probability;
uniform float emission_brightness_threshold;
uniform float time;
layout(binding = 1, rgba16f) uniform image2D imgColor;
layout(binding = 2, rgba8) uniform image2D imgNormalMaterial;
layout(binding = 3, rgba16f) uniform image2D imgLight;

layout(std430, binding = 5) buffer Particles { float p[]; };

float hash(vec3 v)
{
    v = fract(v * vec3(0.1031, 0.1030, 0.0973));
    v += dot(v, v.yzx + 33.33);
    return fract((v.x + v.y) * v.z);
}

void main()
{
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = ivec2(vResolution);
    if (any(greaterThanEqual(pixel, size))) return;
    float d = texelFetch(s_depth, pixel, 0).r;
    if (d >= 1.0) return;
    vec3 colour = imageLoad(imgColor, pixel).rgb;
    int id = int(imageLoad(imgNormalMaterial, pixel).a * 255.0 + 0.5);
    vec3 shown = (id & 0x80) != 0 ? colour : colour * imageLoad(imgLight, pixel).rgb;
    float brightness = dot(shown, vec3(0.2126, 0.7152, 0.0722));
    if (brightness < emission_brightness_threshold) return;
    if (hash(vec3(vec2(pixel), time)) >= emission_probability) return;

    vec2 uv = (vec2(pixel) + 0.5) * vResolutionInv;
    float z = vNearFar.z / (vNearFar.x + vNearFar.y - d * vNearFar.w);
    vec3 view = vec3((uv - 0.5) * vProjectionParams.xy * z, z);
    vec4 clip = mCameraProjection * vec4(view, 1.0);
    if (clip.w <= 0.0) return;
    vec3 world = (mCameraWorld * vec4(view, 1.0)).xyz;
    if (distance(world, vCameraPos) > vNearFar.y) return;

    int records = p.length() / max(out_vtx_data_stride, 1);
    int count = min(particle_buffer_size, records - 1);
    if (count < 1) return;
    int slot = 1 + min(int(hash(vec3(vec2(pixel.yx) + 17.0, time * 1.37)) * float(count)), count - 1);
    int at = slot * out_vtx_data_stride;
    p[at + out_vtx_data_offset] = world.x;
    p[at + out_vtx_data_offset + 1] = world.y;
    p[at + out_vtx_data_offset + 2] = world.z;
    colour = texelFetch(s_color, pixel, 0).rgb;
    p[at + out_scale_data_offset - 3] = colour.r;
    p[at + out_scale_data_offset - 2] = colour.g;
    p[at + out_scale_data_offset - 1] = colour.b;
    p[at + out_scale_data_offset] = 1.0;
    p[at + out_scale_data_offset + 1] = 0.0;  // life: a fresh spawn (docs/rendering.md)
}
