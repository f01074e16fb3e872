// distort_meshes.cpp - the satellite box, the cage, the plane and the tetrahedron, wound so that each face
// shows from outside (docs/meshes.md: cross(b - a, c - a) points to the side that shows).
#include "tools/meshes/distort_meshes.h"

#include <math.h>

#include <utility>

#include "tools/meshes/landscape_meshes.h"

namespace {

LwoObject oneSurface(const char* name, float r, float g, float b)
{
    LwoObject object;
    LwoSurface surface;
    surface.name = name;
    surface.color[0] = r;
    surface.color[1] = g;
    surface.color[2] = b;
    object.surfaces.push_back(surface);
    object.layers.resize(1);
    object.layers[0].name = name;
    return object;
}

// Appends triangle a, b, c turned so that it shows away from centre.
void addFacing(LwoLayer* layer, uint32_t a, uint32_t b, uint32_t c, const float* centre)
{
    const float* p = layer->points.data();
    float u[3], v[3], m[3];
    for (int k = 0; k < 3; k++) {
        u[k] = p[3 * b + k] - p[3 * a + k];
        v[k] = p[3 * c + k] - p[3 * a + k];
        m[k] = (p[3 * a + k] + p[3 * b + k] + p[3 * c + k]) / 3.0f - centre[k];
    }
    float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    if (n[0] * m[0] + n[1] * m[1] + n[2] * m[2] < 0) std::swap(b, c);
    layer->polygons.push_back({a, b, c});
    layer->polygonSurface.push_back(0);
}

uint32_t addPoint(LwoLayer* layer, float x, float y, float z)
{
    layer->points.insert(layer->points.end(), {x, y, z});
    return (uint32_t)(layer->points.size() / 3 - 1);
}

// A closed bar (box) from lo to hi, each face showing outwards.
void addBar(LwoLayer* layer, const float lo[3], const float hi[3])
{
    uint32_t base = (uint32_t)(layer->points.size() / 3);
    for (int i = 0; i < 8; i++) addPoint(layer, i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2]);
    const float centre[3] = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
    const int quads[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (const int* q : quads) {
        addFacing(layer, base + q[0], base + q[1], base + q[2], centre);
        addFacing(layer, base + q[0], base + q[2], base + q[3], centre);
    }
}

}  // namespace

LwoObject distortSatelliteBox(void)
{
    LobjMesh box = landscapeBevelBox();
    LwoObject object = oneSurface("Satellite", 0.8f, 0.8f, 0.85f);
    LwoLayer& layer = object.layers[0];
    layer.points = box.positions;
    for (size_t f = 0; f + 3 < box.faces.size(); f += 4) {
        layer.polygons.push_back({box.faces[f], box.faces[f + 1], box.faces[f + 2]});
        layer.polygonSurface.push_back(0);
    }
    return object;
}

LwoObject distortCage(void)
{
    LwoObject object = oneSurface("Cage", 0.8f, 0.8f, 0.8f);
    LwoLayer& layer = object.layers[0];
    const float w = 0.05f;
    // Four frames, one on each side of the square |x|, |z| = 1: two uprights and two rails each.
    for (int side = 0; side < 4; side++) {
        int axis = side & 1 ? 2 : 0;  // the frame lies at a fixed x (axis 0) or z (axis 2)
        float at = side & 2 ? -1.0f : 1.0f;
        int along = axis == 0 ? 2 : 0;
        float bars[4][2][3];  // lo, hi in (along, y) with the fixed coordinate filled below
        const float spans[4][4] = {{-1, -1 + w, 0, 1}, {1 - w, 1, 0, 1}, {-1, 1, 0, w}, {-1, 1, 1 - w, 1}};
        for (int b = 0; b < 4; b++) {
            bars[b][0][along] = spans[b][0];
            bars[b][1][along] = spans[b][1];
            bars[b][0][1] = spans[b][2];
            bars[b][1][1] = spans[b][3];
            bars[b][0][axis] = at - w / 2;
            bars[b][1][axis] = at + w / 2;
            addBar(&layer, bars[b][0], bars[b][1]);
        }
    }
    return object;
}

LobjMesh distortPlane(void)
{
    LobjMesh mesh;
    const int nx = 64, ny = 36;
    const float width = 20.0f, height = 12.0f;
    for (int j = 0; j <= ny; j++)
        for (int i = 0; i <= nx; i++) {
            float u = (float)i / nx, v = (float)j / ny;
            mesh.positions.insert(mesh.positions.end(), {(u - 0.5f) * width, (v - 0.5f) * height, 0.0f});
            mesh.tcoords.insert(mesh.tcoords.end(), {u, v});
        }
    for (int j = 0; j < ny; j++)
        for (int i = 0; i < nx; i++) {
            uint16_t a = (uint16_t)(j * (nx + 1) + i), b = (uint16_t)(a + nx + 1);
            // (a, b, b + 1) runs clockwise seen from -z: the plane shows to a camera in front of it.
            mesh.faces.insert(mesh.faces.end(),
                              {a, b, (uint16_t)(b + 1), 0, a, (uint16_t)(b + 1), (uint16_t)(a + 1), 0});
        }
    mesh.surfaces.resize(1);
    return mesh;
}

LwoObject distortTetrahedron(void)
{
    LwoObject object = oneSurface("Tetra", 0.9f, 0.9f, 0.9f);
    LwoLayer& layer = object.layers[0];
    const float s = 1.0f / sqrtf(3.0f);
    const float corners[4][3] = {{s, s, s}, {s, -s, -s}, {-s, s, -s}, {-s, -s, s}};
    for (const float* c : corners) addPoint(&layer, c[0], c[1], c[2]);
    const float centre[3] = {0, 0, 0};
    addFacing(&layer, 0, 1, 2, centre);
    addFacing(&layer, 0, 1, 3, centre);
    addFacing(&layer, 0, 2, 3, centre);
    addFacing(&layer, 1, 2, 3, centre);
    return object;
}
