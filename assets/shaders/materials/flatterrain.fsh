#version 450 core
// flatterrain.fsh - writes the G-buffer of docs/rendering.md for the displaced terrain; with SHADOWMAP_PASS
// it writes depth only.

in vec3 vfViewPosition;
in vec3 vfViewNormal;
in vec3 vfFaceNormal;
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
#endif

void main()
{
#ifndef SHADOWMAP_PASS
    vec3 n = vfViewNormal;
    float l = length(n);
    n = (gUseDerivedNormal != 0 || l < 1e-5) ? normalize(vfFaceNormal) : n / l;
    float specular = clamp(max(colorSpecular.r, max(colorSpecular.g, colorSpecular.b)), 0.0, 1.0);
    outColor = vec4(colorDiffuse.rgb * vfColor.rgb, 1.0);
    outNormal = vec4(gbufEncodeNormal(n), specular, float(materialId & 0xFF) / 255.0);
#endif
}
