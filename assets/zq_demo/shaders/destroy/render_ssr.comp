#version 450 core
// render_ssr.comp - screen-space reflections at a reduced size (scalingFactor): each invocation marches
// the reflected eye ray of one reflective pixel through the linear depth and writes the reflected light
// (alpha = confidence) into the lower-left corner of the destination.

layout(local_size_x = 16, local_size_y = 16) in;

layout(location = 0) uniform sampler2D s_depth;
layout(location = 5) uniform sampler2D s_linearDepth;
layout(location = 6) uniform sampler2D s_source;
layout(location = 7) uniform mat4 mCameraWorld;
layout(location = 8) uniform vec3 vCameraPos;
layout(location = 9) uniform vec4 vProjectionParams;
layout(location = 10) uniform mat4 mCameraProjection;
layout(location = 11) uniform vec4 vNearFar;
uniform mat4 mCameraModelview;
uniform vec2 vResolution;
uniform vec2 vResolutionInv;
uniform float scalingFactor;
layout(binding = 1, rgba16f) uniform image2D imgColor;
layout(binding = 2, rgba8) uniform image2D imgNormalMaterial;
layout(binding = 3, rgba16f) uniform image2D imgSource;
layout(binding = 4, rgba16f) uniform image2D imgDest;

const int STEPS = 24;
const int REFINE = 4;

vec3 gbufDecodeNormal(vec2 e)
{
    e = e * 2.0 - 1.0;
    vec3 n = vec3(e, 1.0 - abs(e.x) - abs(e.y));
    if (n.z < 0.0) n.xy = (1.0 - abs(n.yx)) * vec2(n.x >= 0.0 ? 1.0 : -1.0, n.y >= 0.0 ? 1.0 : -1.0);
    return normalize(n);
}

// Texture coordinate of a view-space point through the camera projection (clip w = view z).
vec2 project(vec3 p)
{
    vec4 c = mCameraProjection * vec4(p, 1.0);
    return c.xy / c.w * 0.5 + 0.5;
}

void main()
{
    ivec2 cell = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = ivec2(vResolution * scalingFactor);
    if (any(greaterThanEqual(cell, size))) return;
    vec2 uv = (vec2(cell) + 0.5) / vec2(size);
    ivec2 pixel = ivec2(uv * vResolution);
    vec4 nm = imageLoad(imgNormalMaterial, pixel);
    int id = int(nm.a * 255.0 + 0.5);
    float d = texelFetch(s_depth, pixel, 0).r;
    if (d >= 1.0 || id == 255 || (id & 0x40) == 0 || nm.b <= 0.0) {
        imageStore(imgDest, cell, vec4(0.0));
        return;
    }
    float z = vNearFar.z / (vNearFar.x + vNearFar.y - d * vNearFar.w);
    vec3 P = vec3((uv - 0.5) * vProjectionParams.xy * z, z);
    vec3 N = gbufDecodeNormal(nm.rg);
    vec3 Rd = reflect(normalize(P), N);
    // March lengths grow with depth so that near and far surfaces take comparable screen steps.
    float stepLength = max(z * 0.04, 0.05);
    float thickness = stepLength * 2.0;
    vec3 pos = P;
    vec4 result = vec4(0.0);
    // The march only finds the step that crosses the depth; the crossing is refined after the loop. (This
    // GPU runs an if's body for every invocation of a group whichever way each goes, so the refinement
    // inside the loop would cost every step its five extra reads.)
    int hit = -1;
    for (int i = 0; i < STEPS; i++) {
        pos += Rd * stepLength;
        stepLength *= 1.12;
        if (pos.z <= vNearFar.x) break;
        vec2 at = project(pos);
        if (any(lessThan(at, vec2(0.0))) || any(greaterThan(at, vec2(1.0)))) break;
        float sceneZ = textureLod(s_linearDepth, at, 0.0).r;
        float diff = pos.z - sceneZ;
        if (diff > 0.0 && diff < thickness + stepLength) {
            hit = i;
            break;
        }
    }
    if (hit >= 0) {
        // Bisect back to the crossing.
        vec3 a = pos - Rd * (stepLength / 1.12);
        vec3 b = pos;
        for (int r = 0; r < REFINE; r++) {
            vec3 m = (a + b) * 0.5;
            if (m.z > textureLod(s_linearDepth, project(m), 0.0).r) b = m; else a = m;
        }
        vec2 at = project(b);
        vec2 edge = clamp(min(at, 1.0 - at) * 10.0, 0.0, 1.0);
        float fade = edge.x * edge.y * (1.0 - float(hit) / float(STEPS));
        result = vec4(textureLod(s_source, at, 0.0).rgb * fade, fade);
    }
    imageStore(imgDest, cell, result);
}
