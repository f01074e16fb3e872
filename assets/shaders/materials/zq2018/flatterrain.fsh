#version 450 core
// zq2018/flatterrain.fsh - screen-space refraction, blended additively into the G-buffer: adds the difference
// between the scene colour at a noise-shifted position and at its own, weighted by how far the scene lies
// behind the plane, plus the tint; normal/material gets 0 so the scene's stays. SHADOWMAP_PASS: depth only.

in vec3 vfViewPosition;
in vec2 vfTexcoord;

uniform vec4 colorDiffuse;
uniform vec4 colorSpecular;
uniform int materialId;
uniform float vNoiseFactor;
uniform float vNoiseScale;
uniform float vNoiseShift;
uniform vec4 vNearFarPlane;
uniform float vDistortionBaseDistance;
uniform float vDistortionRange;
uniform vec4 vDistortionColor;
uniform float TessLevelInner;
uniform float TessLevelOuter;
uniform sampler2D s_texture_depthbuffer;
uniform sampler2D s_texture_colorbuffer;
uniform sampler2D s_NoiseRGBA;

#ifndef SHADOWMAP_PASS
layout(location = 0) out vec4 outColor;
layout(location = 1) out vec4 outNormal;
#endif

void main()
{
#ifndef SHADOWMAP_PASS
    vec2 size = vec2(textureSize(s_texture_colorbuffer, 0));
    vec2 uv = gl_FragCoord.xy / max(size, vec2(1.0));
    float d = texture(s_texture_depthbuffer, uv).r;
    float sceneZ = vNearFarPlane.z / max(vNearFarPlane.x + vNearFarPlane.y - d * vNearFarPlane.w, 1e-6);
    float behind = sceneZ - vfViewPosition.z;
    float weight = clamp((behind - vDistortionBaseDistance) / max(vDistortionRange, 1e-4), 0.0, 1.0);
    vec2 wobble = textureLod(s_NoiseRGBA, vfTexcoord * (1.0 + vNoiseScale) + vec2(vNoiseShift * 0.01), 0.0).rg - 0.5;
    vec2 shifted = clamp(uv + wobble * (vNoiseFactor * 0.05 * weight), vec2(0.0), vec2(1.0));
    vec3 refracted = texture(s_texture_colorbuffer, shifted).rgb - texture(s_texture_colorbuffer, uv).rgb;
    outColor = vec4(refracted + vDistortionColor.rgb * (vDistortionColor.a * weight), 0.0);
    outNormal = vec4(0.0);
#endif
}
