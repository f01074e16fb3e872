// cubemap_lookup.glsl - the direction to sample a live cube map with for a world direction d: its faces were
// taken by a camera looking along the negated axis of each face slot (demo/cubemap.cpp), so what lies in
// direction d is found at -d.
vec3 cubemapLookup(vec3 d)
{
    return -d;
}
