// landscape_meshes.cpp - the satellite box and the ring torus, wound so that each face shows from outside
// (docs/meshes.md: cross(b - a, c - a) points out of the mesh).
#include "tools/meshes/landscape_meshes.h"

#include <math.h>

#include <map>
#include <tuple>

namespace {

const float kBevel = 0.2f;
const int kGrid = 4;

// Vertices shared by position (the bevel strips meet the face grids on their border).
struct VertexPool {
    std::vector<float>* positions;
    std::map<std::tuple<long, long, long>, uint16_t> index;
    uint16_t at(float x, float y, float z)
    {
        auto key = std::make_tuple(lroundf(x * 1e4f), lroundf(y * 1e4f), lroundf(z * 1e4f));
        auto found = index.find(key);
        if (found != index.end()) return found->second;
        uint16_t i = (uint16_t)(positions->size() / 3);
        positions->insert(positions->end(), {x, y, z});
        index[key] = i;
        return i;
    }
};

// Appends triangle (a, b, c) turned so that its face normal points away from the centre of the box.
void addOutward(LobjMesh* mesh, uint16_t a, uint16_t b, uint16_t c)
{
    const float* p = mesh->positions.data();
    float u[3], v[3], n[3], centre[3];
    for (int k = 0; k < 3; k++) {
        u[k] = p[3 * b + k] - p[3 * a + k];
        v[k] = p[3 * c + k] - p[3 * a + k];
        centre[k] = p[3 * a + k] + p[3 * b + k] + p[3 * c + k];
    }
    n[0] = u[1] * v[2] - u[2] * v[1];
    n[1] = u[2] * v[0] - u[0] * v[2];
    n[2] = u[0] * v[1] - u[1] * v[0];
    if (n[0] * centre[0] + n[1] * centre[1] + n[2] * centre[2] < 0) std::swap(b, c);
    mesh->faces.insert(mesh->faces.end(), {a, b, c, 0});
}

void addQuad(LobjMesh* mesh, uint16_t a, uint16_t b, uint16_t c, uint16_t d)
{
    addOutward(mesh, a, b, c);
    addOutward(mesh, a, c, d);
}

// A point given by its coordinate along axis (its sign s at distance 1) and the other two coordinates.
void place(int axis, float along, float u, float v, float* out)
{
    out[axis] = along;
    out[(axis + 1) % 3] = u;
    out[(axis + 2) % 3] = v;
}

}  // namespace

LobjMesh landscapeBevelBox(void)
{
    LobjMesh mesh;
    mesh.surfaces.resize(1);
    VertexPool pool{&mesh.positions, {}};
    const float inner = 1.0f - kBevel;
    // The six faces, each a grid over the inner square.
    for (int axis = 0; axis < 3; axis++)
        for (int s = -1; s <= 1; s += 2) {
            uint16_t g[kGrid + 1][kGrid + 1];
            for (int i = 0; i <= kGrid; i++)
                for (int j = 0; j <= kGrid; j++) {
                    float p[3];
                    place(axis, (float)s, -inner + 2.0f * inner * i / kGrid, -inner + 2.0f * inner * j / kGrid, p);
                    g[i][j] = pool.at(p[0], p[1], p[2]);
                }
            for (int i = 0; i < kGrid; i++)
                for (int j = 0; j < kGrid; j++) addQuad(&mesh, g[i][j], g[i + 1][j], g[i + 1][j + 1], g[i][j + 1]);
        }
    // The twelve edge strips: along axis a, between the faces of the other two axes, in kGrid pieces.
    for (int axis = 0; axis < 3; axis++)
        for (int su = -1; su <= 1; su += 2)
            for (int sv = -1; sv <= 1; sv += 2)
                for (int i = 0; i < kGrid; i++) {
                    float t0 = -inner + 2.0f * inner * i / kGrid, t1 = -inner + 2.0f * inner * (i + 1) / kGrid;
                    float p[4][3];
                    place(axis, t0, (float)su, sv * inner, p[0]);
                    place(axis, t1, (float)su, sv * inner, p[1]);
                    place(axis, t1, su * inner, (float)sv, p[2]);
                    place(axis, t0, su * inner, (float)sv, p[3]);
                    uint16_t q[4];
                    for (int k = 0; k < 4; k++) q[k] = pool.at(p[k][0], p[k][1], p[k][2]);
                    addQuad(&mesh, q[0], q[1], q[2], q[3]);
                }
    // The eight corners.
    for (int sx = -1; sx <= 1; sx += 2)
        for (int sy = -1; sy <= 1; sy += 2)
            for (int sz = -1; sz <= 1; sz += 2) {
                uint16_t a = pool.at((float)sx, sy * inner, sz * inner);
                uint16_t b = pool.at(sx * inner, (float)sy, sz * inner);
                uint16_t c = pool.at(sx * inner, sy * inner, (float)sz);
                addOutward(&mesh, a, b, c);
            }
    return mesh;
}

LwoObject landscapeBulgedTorus(void)
{
    const int around = 32, across = 8;
    const float major = 6.0f;
    LwoObject object;
    object.surfaces.push_back({"RingBulge", {0.9f, 0.9f, 0.9f}, 1.0f});
    object.surfaces.push_back({"RingNeck", {0.6f, 0.6f, 0.6f}, 1.0f});
    object.layers.resize(1);
    LwoLayer& layer = object.layers[0];
    layer.name = "ring";
    // Point (i, j): angle i around the y axis, angle j around the tube; both wrap.
    for (int i = 0; i < around; i++) {
        double a = 2.0 * M_PI * i / around;
        double swell = 0.5 + 0.5 * cos(8.0 * a);
        double r = 0.3 + 0.3 * swell;
        for (int j = 0; j < across; j++) {
            double b = 2.0 * M_PI * j / across;
            double radial = major + r * cos(b);
            layer.points.insert(layer.points.end(),
                                {(float)(radial * cos(a)), (float)(r * sin(b)), (float)(radial * sin(a))});
        }
    }
    auto point = [&](int i, int j) { return (uint32_t)((i % around) * across + (j % across)); };
    for (int i = 0; i < around; i++)
        for (int j = 0; j < across; j++) {
            std::vector<uint32_t> quad = {point(i, j), point(i + 1, j), point(i + 1, j + 1), point(i, j + 1)};
            // Outward: away from the tube's centre circle at this angle.
            const float* p0 = &layer.points[3 * quad[0]];
            const float* p1 = &layer.points[3 * quad[1]];
            const float* p3 = &layer.points[3 * quad[3]];
            float u[3], v[3];
            for (int k = 0; k < 3; k++) {
                u[k] = p1[k] - p0[k];
                v[k] = p3[k] - p0[k];
            }
            float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            double a = 2.0 * M_PI * (i + 0.5) / around;
            float out[3] = {(float)(p0[0] - major * cos(a)), p0[1], (float)(p0[2] - major * sin(a))};
            if (n[0] * out[0] + n[1] * out[1] + n[2] * out[2] < 0) std::swap(quad[1], quad[3]);
            // Triangles, so that the import has nothing left to split.
            double mid = 2.0 * M_PI * (i + 0.5) / around;
            uint16_t surface = cos(8.0 * mid) >= 0.0 ? 0 : 1;
            layer.polygons.push_back({quad[0], quad[1], quad[2]});
            layer.polygons.push_back({quad[0], quad[2], quad[3]});
            layer.polygonSurface.insert(layer.polygonSurface.end(), {surface, surface});
        }
    return object;
}
