#version 450 core
// skybox_cube.fsh - the space cube map in the skybox's direction, written as background (material id 255,
// which the light passes skip and the composite shows as it is).

in vec3 vfDirection;

uniform samplerCube s_texture0;

layout(location = 0) out vec4 outColor;
layout(location = 1) out vec4 outNormal;

void main()
{
    outColor = vec4(textureLod(s_texture0, normalize(vfDirection), 0.0).rgb, 1.0);
    outNormal = vec4(1.0);
}
