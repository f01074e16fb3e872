#version 450 core
// zq2018/flatterrain.gsh - passes the rippled triangles through unchanged.

layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;

in vec3 gsViewPosition[];
in vec2 gsTexcoord[];

out vec3 vfViewPosition;
out vec2 vfTexcoord;

void main()
{
    for (int i = 0; i < 3; i++) {
        vfViewPosition = gsViewPosition[i];
        vfTexcoord = gsTexcoord[i];
        gl_Position = gl_in[i].gl_Position;
        EmitVertex();
    }
    EndPrimitive();
}
