#version 450 core
// render_atmosphere_simple.comp - the cheap sky cover: behind the scene (depth 1.0) the sky gradient and the
// sun with a halo around its point on the screen; over the scene only the fog. Same interface and uniforms as
// render_atmosphere.comp; reads its own texel and writes the destination colour, nothing else.
#include <render_atmosphere_common.glsl>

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
        vec3 sunScreen = atmosphereSunOnScreen(sun);
        if (sunScreen.z > 0.0) {
            vec2 offset = (uv - sunScreen.xy) * vec2(vResolution.x * vResolutionInv.y, 1.0);
            sky += beamColor.rgb * beamColor.a * vVolumeDensity * exp(-length(offset) * 4.0);
        }
        color = vec4(sky, 1.0);
    }
    imageStore(imgDest, texel, color);
}
