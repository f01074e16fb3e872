// render_atmosphere_common.glsl - the generic compute interface and the sky both atmosphere passes share:
// the view ray of a texel, the sky gradient with its sun, and distance fog over what the scene drew.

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
uniform vec3 vSunPos;
uniform vec4 beamColor;
uniform float vVolumeDensity;
uniform float vNoiseShift;
uniform float vNoiseScale;
uniform float fogFactorA;
uniform float fogFactorB;
uniform float fogFactorC;
uniform float cloudsHeightFactor;
uniform float cloudsHeightSpread;
uniform float beamsHeight;
uniform float vTerrainNoiseShift;
uniform sampler2D s_NoiseR;
uniform sampler2D s_NoiseRGBA;
layout(binding = 4, rgba16f) uniform image2D imgDest;

const vec3 kZenith = vec3(0.09, 0.22, 0.55);
const vec3 kHorizon = vec3(0.62, 0.72, 0.86);
const vec3 kGround = vec3(0.20, 0.21, 0.24);
const vec3 kSun = vec3(1.0, 0.86, 0.62);

// World direction of the texel's view ray (camera space: x right, y up, +z forward).
vec3 atmosphereRay(vec2 uv)
{
    vec3 ray = vec3((uv - 0.5) * vProjectionParams.xy, 1.0);
    return normalize(mat3(mCameraWorld) * ray);
}

// The sky seen along d: zenith to horizon, a darker haze below it, the sun's disc and glow (its powers by
// squaring: pow is dear on a software rasteriser and this runs for every background texel).
vec3 atmosphereSky(vec3 d, vec3 sun, float glowScale)
{
    float up = clamp(d.y, -1.0, 1.0);
    vec3 sky = up >= 0.0 ? mix(kHorizon, kZenith, sqrt(up)) : mix(kHorizon, kGround, sqrt(-up));
    float s = max(dot(d, sun), 0.0);
    float s2 = s * s, s4 = s2 * s2, s8 = s4 * s4, s16 = s8 * s8, s32 = s16 * s16;
    float toward = s4 * s2;
    float s256 = s32 * s32;
    s256 *= s256;
    s256 *= s256;
    sky = mix(sky, kHorizon * vec3(1.15, 0.95, 0.8), toward * (1.0 - abs(up)) * 0.6);
    sky += kSun * (s256 * 0.6 + s16 * s8 * 0.25 + toward * 0.08) * glowScale;
    sky += kSun * 2.0 * smoothstep(0.99955, 0.99975, s);
    return sky;
}

// Distance fog over a drawn texel at view depth z along d; none while fogFactorA is 0.
vec3 atmosphereFog(vec3 color, vec3 d, float z, vec3 sun)
{
    if (fogFactorA == 0.0) return color;
    float dist = z / max(dot(d, normalize(mCameraWorld[2].xyz)), 1e-3);
    float height = vCameraPos.y + d.y * dist;
    float amount = fogFactorA * (1.0 - exp(-max(fogFactorB, 0.0) * 0.01 * dist)) * exp(-fogFactorC * 0.1 * max(height, 0.0));
    return mix(color, atmosphereSky(normalize(vec3(d.x, max(d.y, 0.0), d.z)), sun, 0.0), clamp(amount, 0.0, 1.0));
}

// View depth of a stored depth (docs/rendering.md, section 4).
float atmosphereViewDepth(float depth)
{
    return vNearFar.z / (vNearFar.x + vNearFar.y - depth * vNearFar.w);
}

// Where the sun direction lands on the screen (texture coordinates); w < 0 when it is behind the camera.
vec3 atmosphereSunOnScreen(vec3 sun)
{
    vec3 view = transpose(mat3(mCameraWorld)) * sun;
    vec4 clip = mCameraProjection * vec4(view, 0.0);
    if (clip.w <= 1e-4) return vec3(0.0, 0.0, -1.0);
    return vec3(clip.xy / clip.w * 0.5 + 0.5, 1.0);
}
