#version 450 core
// fxaa_tiles.vsh - one 8 x 8 pixel tile of the list that fxaa_flat.fsh wrote, per instance: two triangles
// over the tile with the texture coordinates the full cover of fxaa.vsh has there ((0, 0) at the bottom left).

uniform vec2 rcpFrameSize;
uniform mat4 mModelview;
uniform mat4 mProjection;

layout(std430, binding = 0) buffer FxaaTiles {
    uint vertexCount;
    uint instanceCount;
    uint firstVertex;
    uint baseInstance;
    uvec2 tiles[];
};

out vec2 vfTexcoord;

void main()
{
    const vec2 corners[6] = vec2[6](vec2(0, 0), vec2(1, 0), vec2(1, 1), vec2(0, 0), vec2(1, 1), vec2(0, 1));
    vec2 uv = (vec2(tiles[gl_InstanceID]) + corners[gl_VertexID]) * 8.0 * rcpFrameSize;
    vfTexcoord = uv;
    gl_Position = vec4(uv * 2.0 - 1.0, 0.0, 1.0);
}
