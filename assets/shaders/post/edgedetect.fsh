#version 450 core
// edgedetect.fsh - outlines from the G-buffer: creases (normal changes), material changes and silhouettes
// against the background darken the image by strength up to 1; above 1 the lines also glow in a colour
// that cycles with gTime. factor raises the sensitivity to creases. Background pixels are left alone.

in vec2 vfTexcoord;

uniform sampler2D s_texture0;
uniform sampler2D s_texture1;
uniform vec2 vResolution;
uniform vec2 vResolutionInv;
uniform float gTime;
uniform float strength;
uniform float factor;

layout(location = 0) out vec4 outColor;

vec3 gbufDecodeNormal(vec2 e)
{
    e = e * 2.0 - 1.0;
    vec3 n = vec3(e, 1.0 - abs(e.x) - abs(e.y));
    if (n.z < 0.0) n.xy = (1.0 - abs(n.yx)) * vec2(n.x >= 0.0 ? 1.0 : -1.0, n.y >= 0.0 ? 1.0 : -1.0);
    return normalize(n);
}

int gbufMaterialId(float a) { return int(a * 255.0 + 0.5); }

// Edge weight between the centre sample and one neighbour of the normal/material target.
float edgeTo(vec4 centre, vec3 centreNormal, ivec2 at, ivec2 size)
{
    vec4 g = texelFetch(s_texture1, clamp(at, ivec2(0), size - 1), 0);
    int id = gbufMaterialId(g.a);
    if (id == 255) return 1.0;
    if (id != gbufMaterialId(centre.a)) return 1.0;
    float crease = 1.0 - dot(centreNormal, gbufDecodeNormal(g.rg));
    return clamp(crease * (1.0 + max(factor, 0.0)), 0.0, 1.0);
}

void main()
{
    vec4 source = texture(s_texture0, vfTexcoord);
    if (strength <= 0.0) {
        outColor = source;
        return;
    }
    // Fetched, not filtered: a blend of two material ids or normals would be a value neither surface has.
    ivec2 size = textureSize(s_texture1, 0);
    ivec2 at = clamp(ivec2(vfTexcoord * vec2(size)), ivec2(0), size - 1);
    vec4 centre = texelFetch(s_texture1, at, 0);
    if (gbufMaterialId(centre.a) == 255) {
        outColor = source;
        return;
    }
    vec3 n = gbufDecodeNormal(centre.rg);
    float edge = max(max(edgeTo(centre, n, at + ivec2(1, 0), size), edgeTo(centre, n, at - ivec2(1, 0), size)),
                     max(edgeTo(centre, n, at + ivec2(0, 1), size), edgeTo(centre, n, at - ivec2(0, 1), size)));
    float dark = min(strength, 1.0) * edge;
    vec3 tint = 0.5 + 0.5 * cos(6.2831853 * (gTime * 0.1 + vec3(0.0, 0.33, 0.67)));
    vec3 glow = tint * edge * max(strength - 1.0, 0.0);
    outColor = vec4(source.rgb * (1.0 - dark) + glow, source.a);
}
