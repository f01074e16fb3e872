#version 450 core
// hbao_blur.fsh - one direction of the separable occlusion blur: five taps weighted 1/2, 1, 1, 1, 1/2,
// which average the 4 x 4 jitter pattern away, skipping taps across depth edges.

in vec2 vfTexcoord;

uniform vec4 vNearFarPlane;
uniform vec2 vBlurDirection;
uniform sampler2D s_texture0;
uniform sampler2D s_texture1;
uniform vec2 vResolution;
uniform vec2 vResolutionInv;

layout(location = 0) out vec4 outOcclusion;

float viewDepthAt(vec2 uv)
{
    float d = min(textureLod(s_texture0, uv, 0.0).r, 1.0);
    return vNearFarPlane.z / (vNearFarPlane.x + vNearFarPlane.y - d * vNearFarPlane.w);
}

void main()
{
    vec2 uv = (floor(gl_FragCoord.xy) + 0.5) * vResolutionInv;
    float z = viewDepthAt(uv);
    float sum = 0.0;
    float weights = 0.0;
    for (int i = -2; i <= 2; i++) {
        vec2 at = uv + float(i) * vBlurDirection;
        float w = (i == -2 || i == 2) ? 0.5 : 1.0;
        // Taps more than 5 % of the depth away belong to another surface.
        w *= step(abs(viewDepthAt(at) - z), 0.05 * z);
        sum += textureLod(s_texture1, at, 0.0).r * w;
        weights += w;
    }
    outOcclusion = vec4(sum / max(weights, 1e-4));
}
