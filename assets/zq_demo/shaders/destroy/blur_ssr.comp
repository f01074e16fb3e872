#version 450 core
// blur_ssr.comp - a 3 x 3 box blur of the reflections in place; each group blurs only its own 16 x 16
// tile from a shared copy, so no group reads what another writes.

layout(local_size_x = 16, local_size_y = 16) in;

uniform vec2 vResolution;
layout(binding = 4, rgba16f) uniform image2D imgDest;

shared vec4 tile[16][16];

void main()
{
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    ivec2 local = ivec2(gl_LocalInvocationID.xy);
    bool inside = all(lessThan(pixel, ivec2(vResolution)));
    tile[local.y][local.x] = inside ? imageLoad(imgDest, pixel) : vec4(0.0);
    barrier();
    if (!inside) return;
    vec4 sum = vec4(0.0);
    float n = 0.0;
    for (int y = -1; y <= 1; y++)
        for (int x = -1; x <= 1; x++) {
            ivec2 t = local + ivec2(x, y);
            if (all(greaterThanEqual(t, ivec2(0))) && all(lessThan(t, ivec2(16)))) {
                sum += tile[t.y][t.x];
                n += 1.0;
            }
        }
    imageStore(imgDest, pixel, sum / n);
}
