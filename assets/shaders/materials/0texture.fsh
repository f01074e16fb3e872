#version 450 core
// 0texture.fsh - writes the G-buffer of docs/rendering.md for every flat-family vertex shader; with
// SHADOWMAP_PASS it writes depth only. A zero interpolated normal falls back to the face normal.

in vec3 vfViewPosition;
in vec3 vfViewNormal;
in vec4 vfColor;
in vec2 vfTexcoord;

uniform vec4 colorDiffuse;
uniform vec4 colorSpecular;
uniform int gUseDerivedNormal;
uniform int materialId;

#ifndef SHADOWMAP_PASS
layout(location = 0) out vec4 outColor;
layout(location = 1) out vec4 outNormal;

vec2 gbufEncodeNormal(vec3 n)
{
    n /= abs(n.x) + abs(n.y) + abs(n.z);
    vec2 e = n.z >= 0.0 ? n.xy : (1.0 - abs(n.yx)) * vec2(n.x >= 0.0 ? 1.0 : -1.0, n.y >= 0.0 ? 1.0 : -1.0);
    return e * 0.5 + 0.5;
}

// Face normal from the screen derivatives, turned towards the camera (view space is left-handed).
vec3 derivedNormal(vec3 pv)
{
    vec3 n = cross(dFdy(pv), dFdx(pv));
    float l = length(n);
    n = l > 0.0 ? n / l : vec3(0.0, 0.0, -1.0);
    return dot(n, pv) > 0.0 ? -n : n;
}
#endif

void main()
{
#ifndef SHADOWMAP_PASS
    vec3 n = vfViewNormal;
    float l = length(n);
    n = (gUseDerivedNormal != 0 || l < 1e-5) ? derivedNormal(vfViewPosition) : n / l;
    float specular = clamp(max(colorSpecular.r, max(colorSpecular.g, colorSpecular.b)), 0.0, 1.0);
    outColor = vec4(colorDiffuse.rgb * vfColor.rgb, 1.0);
    outNormal = vec4(gbufEncodeNormal(n), specular, float(materialId & 0xFF) / 255.0);
#endif
}
