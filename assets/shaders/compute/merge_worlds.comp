#version 450 core
// merge_worlds.comp - the portal's two worlds in one frame: wherever the near world's normal/material target
// holds the portal door class (material id & 0x1F = 0x1C), the lit far world of the door target replaces the
// frame's pixel; every other pixel keeps the frame as it is. The frame is bound twice: read from image 1,
// written to image 2. The work groups cover the normal/material target (width rounded down to 16 columns).

layout(local_size_x = 16, local_size_y = 16) in;

layout(binding = 0, rgba16f) uniform image2D imgDoor;
layout(binding = 1, rgba16f) uniform image2D imgFrame;
layout(binding = 2, rgba16f) uniform image2D imgFrameOut;
layout(binding = 3, rgba8) uniform image2D imgNormalMaterial;

int gbufMaterialId(float a) { return int(a * 255.0 + 0.5); }

void main()
{
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = min(imageSize(imgNormalMaterial), min(imageSize(imgFrame), imageSize(imgDoor)));
    if (any(greaterThanEqual(pixel, size))) return;
    int id = gbufMaterialId(imageLoad(imgNormalMaterial, pixel).a);
    if ((id & 0x1F) != 0x1C) return;  // the frame keeps its pixel
    vec4 frame = imageLoad(imgFrame, pixel);
    vec4 door = imageLoad(imgDoor, pixel);
    imageStore(imgFrameOut, pixel, vec4(door.rgb, frame.a));
}
