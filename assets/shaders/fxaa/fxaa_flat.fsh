#version 450 core
// fxaa_flat.fsh - the first draw of the tiled anti-aliasing pass: every pixel as the clamped, opaque centre
// tap (what fxaa.fsh gives a flat pixel), and the flat test of fxaa.fsh on the way: a pixel that is not flat
// puts its 8 x 8 tile on the list (once), whose count is the instance count of the indirect draw of
// fxaa_tiles.vsh + fxaa.fsh over those tiles alone.

in vec2 vfTexcoord;

uniform float width;
uniform float height;
uniform vec2 rcpFrameSize;
uniform float FXAA_SPAN_MAX;
uniform float FXAA_REDUCE_MUL;
uniform float FXAA_SUBPIX_SHIFT;
uniform sampler2D tex0;

layout(location = 0) out vec4 outColor;

layout(std430, binding = 0) buffer FxaaTiles {
    uint vertexCount;
    uint instanceCount;
    uint firstVertex;
    uint baseInstance;
    uvec2 tiles[];
};
// One word per tile, zero at the start of the pass: set by the first pixel that lists the tile.
layout(std430, binding = 1) buffer FxaaTileFlags {
    uint listed[];
};

// Luma ranges below this (absolute, or relative to the brightest tap) count as flat.
const float FLAT_ABSOLUTE = 1.0 / 32.0;
const float FLAT_RELATIVE = 1.0 / 8.0;

float luma(vec3 c) { return dot(clamp(c, 0.0, 1.0), vec3(0.299, 0.587, 0.114)); }

vec3 tap(vec2 uv) { return texture(tex0, uv).rgb; }

void main()
{
    vec2 uv = vfTexcoord;
    vec3 centre = tap(uv);
    vec2 d = rcpFrameSize * (0.5 + FXAA_SUBPIX_SHIFT);
    float lC = luma(centre);
    float lNW = luma(tap(uv + vec2(-d.x, d.y)));
    float lNE = luma(tap(uv + vec2(d.x, d.y)));
    float lSW = luma(tap(uv + vec2(-d.x, -d.y)));
    float lSE = luma(tap(uv + vec2(d.x, -d.y)));
    float lumaLow = min(lC, min(min(lNW, lNE), min(lSW, lSE)));
    float lumaHigh = max(lC, max(max(lNW, lNE), max(lSW, lSE)));
    if (lumaHigh - lumaLow >= max(FLAT_ABSOLUTE, lumaHigh * FLAT_RELATIVE)) {
        uvec2 tile = uvec2(gl_FragCoord.xy) / 8u;
        uint tilesX = (uint(round(width)) + 7u) / 8u;
        if (atomicExchange(listed[tile.y * tilesX + tile.x], 1u) == 0u) tiles[atomicAdd(instanceCount, 1u)] = tile;
    }
    outColor = vec4(clamp(centre, 0.0, 1.0), 1.0);
}
