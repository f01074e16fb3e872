#version 450 core
// shadowmap.fsh - the shadow framebuffer has only a depth attachment: nothing to write but depth.

void main()
{
}
