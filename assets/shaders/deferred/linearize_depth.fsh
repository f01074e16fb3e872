#version 450 core
// linearize_depth.fsh - view-space depth of every G-buffer pixel (the far distance where nothing was
// drawn), for the occlusion and reflection passes.

in vec2 vfTexcoord;
in vec3 vfViewRay;

uniform vec4 vCameraProjectionParams;
uniform float vNearPlane;
uniform float vFarPlane;
uniform vec4 vNearFarPlane;
uniform sampler2D s_texture0;
uniform vec2 vResolution;
uniform vec2 vResolutionInv;

layout(location = 0) out vec4 outDepth;

void main()
{
    float d = min(texelFetch(s_texture0, ivec2(gl_FragCoord.xy), 0).r, 1.0);
    outDepth = vec4(vNearFarPlane.z / (vNearFarPlane.x + vNearFarPlane.y - d * vNearFarPlane.w), 0.0, 0.0, 1.0);
}
