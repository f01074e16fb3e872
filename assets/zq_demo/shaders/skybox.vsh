#version 450 core
// skybox.vsh - the inside-out skybox cube around the camera: only the rotation of the modelview applies, and
// the cube lands on the far plane (depth 1: draw it with GL_LEQUAL). The object-space position is the
// direction the cube map is sampled in.

in vec3 vPosition;

uniform mat4 mProjection;
uniform vec4 vModelview[3];

out vec3 vfDirection;

void main()
{
    vec3 view = vec3(dot(vModelview[0].xyz, vPosition), dot(vModelview[1].xyz, vPosition),
                     dot(vModelview[2].xyz, vPosition));
    vfDirection = vPosition;
    gl_Position = (mProjection * vec4(view, 1.0)).xyww;
}
