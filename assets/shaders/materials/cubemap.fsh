#version 450 core
// cubemap.fsh - the reflective material: the diffuse colour mixed with the reflection cube map by a Fresnel
// term scaled by the specular colour, a little noise grain from the engine noise textures; writes the G-buffer.

in vec3 vfViewPosition;
in vec3 vfViewNormal;
in vec3 vfWorldPosition;
in vec3 vfWorldNormal;
in vec2 vfTexcoord;

uniform vec3 vCameraPosition;
uniform vec4 colorDiffuse;
uniform vec4 colorSpecular;
uniform int gUseDerivedNormal;
uniform int materialId;
uniform float roughness;
uniform sampler2D s_NoiseR;
uniform sampler2D s_NoiseRGBA;
uniform samplerCube s_TextureReflectionCubemap;

#include <cubemap_lookup.glsl>

#ifndef SHADOWMAP_PASS
layout(location = 0) out vec4 outColor;
layout(location = 1) out vec4 outNormal;

vec2 gbufEncodeNormal(vec3 n)
{
    n /= abs(n.x) + abs(n.y) + abs(n.z);
    vec2 e = n.z >= 0.0 ? n.xy : (1.0 - abs(n.yx)) * vec2(n.x >= 0.0 ? 1.0 : -1.0, n.y >= 0.0 ? 1.0 : -1.0);
    return e * 0.5 + 0.5;
}

vec3 derivedNormal(vec3 p)
{
    vec3 n = cross(dFdy(p), dFdx(p));
    float l = length(n);
    return l > 0.0 ? n / l : vec3(0.0, 0.0, -1.0);
}
#endif

void main()
{
#ifndef SHADOWMAP_PASS
    vec3 nv = vfViewNormal;
    vec3 nw = vfWorldNormal;
    if (gUseDerivedNormal != 0 || length(nv) < 1e-5 || length(nw) < 1e-5) {
        nv = derivedNormal(vfViewPosition);
        nv = dot(nv, vfViewPosition) > 0.0 ? -nv : nv;
        nw = derivedNormal(vfWorldPosition);
        nw = dot(nw, vfWorldPosition - vCameraPosition) > 0.0 ? -nw : nw;
    }
    nv = normalize(nv);
    nw = normalize(nw);
    vec3 toSurface = normalize(vfWorldPosition - vCameraPosition);
    vec3 r = reflect(toSurface, nw);
    // Dynamic cube maps fill only level 0, so the lookup stays on it.
    vec3 reflection = textureLod(s_TextureReflectionCubemap, cubemapLookup(r), 0.0).rgb;
    float fresnel = 0.25 + 0.75 * pow(1.0 - clamp(dot(-toSurface, nw), 0.0, 1.0), 5.0);
    float grain = (texture(s_NoiseR, vfTexcoord * 4.0).r + texture(s_NoiseRGBA, vfTexcoord * 4.0).g - 1.0) * 0.02;
    vec3 colour = mix(colorDiffuse.rgb, reflection, clamp(fresnel * max(colorSpecular.r, max(colorSpecular.g,
                      colorSpecular.b)), 0.0, 1.0)) + grain;
    float specular = clamp(max(colorSpecular.r, max(colorSpecular.g, colorSpecular.b)), 0.0, 1.0);
    outColor = vec4(max(colour, vec3(0.0)), 1.0);
    outNormal = vec4(gbufEncodeNormal(nv), specular, float(materialId & 0xFF) / 255.0);
#endif
}
