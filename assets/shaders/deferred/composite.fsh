#version 450 core
// composite.fsh - the lit scene: accumulated light plus the surface colour under the ambient (scaled by the
// occlusion) and fill colours, plus reflections on reflective surfaces; background and emissive pixels
// show their colour as it is, with any light the air scattered in front of them.

in vec2 vfTexcoord;
in vec3 vfViewRay;

uniform mat4 mCameraModelview;
uniform vec4 vCameraProjectionParams;
uniform vec4 vNearFarPlane;
uniform vec3 vCameraPosition;
uniform mat4 mProjection;
uniform mat4 mModelview;
uniform mat4 mModel;
uniform float ssr_scaling_factor;
uniform vec4 vGlobalAmbientColor;
uniform vec4 vGlobalFillColor;
uniform sampler2D s_texture0;
uniform sampler2D s_texture1;
uniform sampler2D s_texture2;
uniform sampler2D s_texture3;
uniform sampler2D s_texture4;
uniform sampler2D s_texture5;
uniform vec2 vResolution;
uniform vec2 vResolutionInv;

layout(location = 0) out vec4 outColor;

void main()
{
    // Pixel-exact reads: the size override composites a cube face into the corner of a larger target.
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    vec4 color = texelFetch(s_texture0, pixel, 0);
    float d = texelFetch(s_texture1, pixel, 0).r;
    vec4 nm = texelFetch(s_texture2, pixel, 0);
    vec3 light = texelFetch(s_texture3, pixel, 0).rgb;
    int id = int(nm.a * 255.0 + 0.5);
    vec3 result;
    if (d >= 1.0 || id == 255 || (id & 0x80) != 0) {
        result = color.rgb + light;
    } else {
        float ao = texelFetch(s_texture4, pixel, 0).r;
        result = light + color.rgb * (vGlobalAmbientColor.rgb * ao + vGlobalFillColor.rgb);
        if ((id & 0x40) != 0) {
            // Reflections were marched at a reduced size into the lower-left corner of their target.
            vec2 uv = (vec2(pixel) + 0.5) * vResolutionInv * ssr_scaling_factor;
            result += texture(s_texture5, uv).rgb * nm.b;
        }
    }
    outColor = vec4(result, color.a);
}
