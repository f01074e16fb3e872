#version 450 core
// flatterrain.gsh - passes the displaced triangles through and adds their face normal, which the fragment
// stage uses when "gUseDerivedNormal" is set (displacement leaves the mesh normals stale).

layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;

in vec3 gsViewPosition[];
in vec3 gsViewNormal[];
in vec4 gsColor[];
in vec2 gsTexcoord[];

out vec3 vfViewPosition;
out vec3 vfViewNormal;
out vec3 vfFaceNormal;
out vec4 vfColor;
out vec2 vfTexcoord;

void main()
{
    vec3 face = cross(gsViewPosition[1] - gsViewPosition[0], gsViewPosition[2] - gsViewPosition[0]);
    float l = length(face);
    face = l > 0.0 ? face / l : vec3(0.0, 0.0, -1.0);
    if (dot(face, gsViewPosition[0]) > 0.0) face = -face;
    for (int i = 0; i < 3; i++) {
        vfViewPosition = gsViewPosition[i];
        vfViewNormal = gsViewNormal[i];
        vfFaceNormal = face;
        vfColor = gsColor[i];
        vfTexcoord = gsTexcoord[i];
        gl_Position = gl_in[i].gl_Position;
        EmitVertex();
    }
    EndPrimitive();
}
