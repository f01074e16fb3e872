#version 450 core
// render_atmosphere.comp - the full sky cover: behind the scene (depth 1.0) the sky gradient, the sun, one
// layer of drifting clouds and light beams fanning out from the sun; over the scene only the fog. Reads the
// G-buffer depth and colour of its own texel and writes the destination colour, nothing else.
#include <render_atmosphere_common.glsl>

// Cloud cover along d from a plane above the camera: three octaves of the noise textures, magnified so that
// their texels blur into billows; 0 towards the horizon and below it.
float clouds(vec3 d)
{
    if (d.y <= 0.02) return 0.0;
    float height = 1.0 + 0.25 * cloudsHeightFactor;
    vec2 at = d.xz * (height / d.y) * (0.015 + 0.01 * vNoiseScale) + vec2(vNoiseShift * 0.002, vTerrainNoiseShift);
    float n = textureLod(s_NoiseRGBA, at, 0.0).g * 0.55 + textureLod(s_NoiseR, at * 2.3 + 0.37, 0.0).r * 0.3 +
              textureLod(s_NoiseRGBA, at * 5.1 + 0.71, 0.0).g * 0.15;
    float edge = 0.5 - 0.04 * cloudsHeightSpread;
    return smoothstep(edge, edge + 0.18, n) * smoothstep(0.05, 0.35, d.y);
}

// Beams: streaks fanning out from the sun's point on the screen, fading with the distance from it and above
// beamsHeight.
float beams(vec2 uv, vec3 d, vec3 sunScreen)
{
    if (sunScreen.z < 0.0) return 0.0;
    vec2 offset = (uv - sunScreen.xy) * vec2(vResolution.x * vResolutionInv.y, 1.0);
    float angle = atan(offset.y, offset.x) * (1.0 / 6.2831853);
    float streak = textureLod(s_NoiseR, vec2(angle * 0.75, vNoiseShift * 0.002), 0.0).r;
    streak = smoothstep(0.45, 0.9, streak);
    float fade = exp(-length(offset) * 3.5) * clamp(1.0 - (d.y - beamsHeight * 0.2) * 2.0, 0.0, 1.0);
    return streak * fade;
}

void main()
{
    ivec2 texel = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(texel, ivec2(vResolution)))) return;
    vec2 uv = (vec2(texel) + 0.5) * vResolutionInv;
    vec3 d = atmosphereRay(uv);
    vec3 sun = normalize(vSunPos);
    vec4 color = texelFetch(s_color, texel, 0);
    float depth = texelFetch(s_depth, texel, 0).r;
    if (depth < 1.0) {
        color.rgb = atmosphereFog(color.rgb, d, atmosphereViewDepth(depth), sun);
    } else {
        vec3 sky = atmosphereSky(d, sun, 1.0);
        float lit = 0.55 + 0.45 * max(dot(d, sun), 0.0);
        sky = mix(sky, vec3(0.92, 0.93, 0.96) * lit, clouds(d) * 0.85);
        sky += beamColor.rgb * beamColor.a * vVolumeDensity * beams(uv, d, atmosphereSunOnScreen(sun));
        color = vec4(sky, 1.0);
    }
    imageStore(imgDest, texel, color);
}
