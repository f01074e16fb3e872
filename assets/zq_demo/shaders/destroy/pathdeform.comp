#version 450 core
// pathdeform.comp - bends a straight tube onto a path: one invocation per tube vertex. The undeformed tube
// (binding 0) has rings of 16 vertices along +z, each ring a unit circle in its xy plane; ring r of the drawn
// tube (binding 1) is that circle placed around path point r (binding 2) in the path's frame: the normal from
// the point's frame vector, the tangent from the neighbouring points. Records: 12 floats per tube vertex
// (position 0..2, normal 3..5, colour 6..9), 8 floats per path point (point 0..2, frame vector 3..5). The
// frame vector's length (0.24 .. 0.36) sets the thickness. Normals are written turned inwards like every
// stored vertex normal (the material shaders turn them round).

layout(local_size_x = 1) in;

layout(std430, binding = 0) readonly buffer Source { float src[]; };
layout(std430, binding = 1) writeonly buffer Destination { float dst[]; };
layout(std430, binding = 2) readonly buffer Path { float path[]; };

vec3 pathPoint(int i) { return vec3(path[8 * i], path[8 * i + 1], path[8 * i + 2]); }
vec3 pathFrame(int i) { return vec3(path[8 * i + 3], path[8 * i + 4], path[8 * i + 5]); }

void main()
{
    int v = int(gl_GlobalInvocationID.x);  // the group index: one invocation per group
    int vertices = src.length() / 12;
    int points = path.length() / 8;
    if (v >= vertices || v >= dst.length() / 12 || points < 2) return;
    int r = min(v / 16, points - 1);
    vec3 p = pathPoint(r);
    vec3 tangent = pathPoint(min(r + 1, points - 1)) - pathPoint(max(r - 1, 0));
    float lt = length(tangent);
    tangent = lt > 1e-8 ? tangent / lt : vec3(0.0, 0.0, 1.0);
    vec3 frame = pathFrame(r);
    vec3 n = frame - dot(frame, tangent) * tangent;
    float ln = length(n);
    n = ln > 1e-8 ? n / ln : (abs(tangent.x) < 0.9 ? normalize(cross(tangent, vec3(1, 0, 0)))
                                                    : normalize(cross(tangent, vec3(0, 1, 0))));
    vec3 b = cross(tangent, n);
    vec2 circle = vec2(src[12 * v], src[12 * v + 1]);
    float lc = length(circle);
    circle = lc > 1e-8 ? circle / lc : vec2(1.0, 0.0);
    float radius = 0.04 * length(frame);
    vec3 outward = circle.x * n + circle.y * b;
    vec3 q = p + radius * outward;
    float along = float(r) / float(max(points - 1, 1));
    dst[12 * v + 0] = q.x;
    dst[12 * v + 1] = q.y;
    dst[12 * v + 2] = q.z;
    dst[12 * v + 3] = -outward.x;
    dst[12 * v + 4] = -outward.y;
    dst[12 * v + 5] = -outward.z;
    dst[12 * v + 6] = 0.75 + 0.25 * along;
    dst[12 * v + 7] = 0.85;
    dst[12 * v + 8] = 1.0 - 0.25 * along;
    dst[12 * v + 9] = 1.0;
}
