// deferred_lights.cpp - directional, spot and point light passes with shadow cascades, projector images
// and volumetric light, drawn additively over the light target: one full-screen quad per light, or for a spot
// light only over what it can reach (the far faces of its pyramid, depth-tested against the G-buffer, or with
// an air term the outline of the pyramid).
#include "render/deferred_lights.h"

#include <GL/glew.h>
#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "core/math.h"
#include "core/timer.h"
#include "engine/geometry.h"
#include "engine/gpu_timer.h"
#include "engine/mox_framebuffer.h"
#include "engine/mox_shader.h"
#include "engine/mox_texture.h"
#include "engine/sampler.h"
#include "render/deferred.h"
#include "scene/entity.h"

static uint32_t s_queryDirectional;     // "Deferred directional light"
static uint32_t s_querySpotVolumetric;  // "Deferred spot volumetric light"

DeferredLightChoice deferredChooseLightProgram(int castsShadows, int lit, int lightType, int volumetric)
{
    DeferredLightChoice none = {-1, DEFERRED_TIMER_NONE};
    if (lightType < LIGHT_DIRECTIONAL || lightType > LIGHT_POINT) return none;
    if (!castsShadows) {
        if (!lit) return none;
        static const int plain[3] = {DEFERRED_DIR_PLAIN, DEFERRED_SPOT_LIT, DEFERRED_POINT};
        return {plain[lightType], DEFERRED_TIMER_NONE};
    }
    if (!lit) {
        // The face children of a shadowed point light: shadowed, not lit spot lights.
        if (lightType == LIGHT_SPOT) return {DEFERRED_SPOT_SHADOWED, DEFERRED_TIMER_NONE};
        return none;
    }
    if (lightType == LIGHT_DIRECTIONAL)
        return {volumetric ? DEFERRED_DIR_SHADOWED_VOLUMETRIC : DEFERRED_DIR_SHADOWED, DEFERRED_TIMER_DIRECTIONAL};
    if (lightType == LIGHT_SPOT) {
        if (volumetric) return {DEFERRED_SPOT_SHADOWED_LIT_VOLUMETRIC, DEFERRED_TIMER_SPOT_VOLUMETRIC};
        return {DEFERRED_SPOT_SHADOWED_LIT, DEFERRED_TIMER_NONE};
    }
    return none;  // a point light casts its shadows through its face children
}

float deferredLightCutoff(int lightType, float fov)
{
    double angle = lightType == LIGHT_POINT ? 90.0 : (double)fov;
    return (float)cos(angle / 180.0 * 3.141592653589793 * 0.5);
}

int deferredLightBounds = 1;

// The most points an outline can have: the pyramid's 5 corners and 8 crossings of the eye plane, then one
// more per side of the clip box.
enum { LIGHT_OUTLINE_MAX = 24 };

static double cross2(const double* o, const double* a, const double* b)
{
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

// The convex hull of n points, in place and counter-clockwise (monotone chain); returns its size.
static int convexHull(double (*p)[2], int n)
{
    if (n < 3) return n;
    for (int i = 1; i < n; i++)  // a few points: insertion sort by u, then v
        for (int j = i; j > 0 && (p[j][0] < p[j - 1][0] || (p[j][0] == p[j - 1][0] && p[j][1] < p[j - 1][1])); j--)
            std::swap(p[j][0], p[j - 1][0]), std::swap(p[j][1], p[j - 1][1]);
    double hull[2 * LIGHT_OUTLINE_MAX][2];
    int k = 0;
    for (int i = 0; i < n; i++) {
        while (k >= 2 && cross2(hull[k - 2], hull[k - 1], p[i]) <= 0) k--;
        hull[k][0] = p[i][0], hull[k][1] = p[i][1], k++;
    }
    for (int i = n - 2, lower = k + 1; i >= 0; i--) {
        while (k >= lower && cross2(hull[k - 2], hull[k - 1], p[i]) <= 0) k--;
        hull[k][0] = p[i][0], hull[k][1] = p[i][1], k++;
    }
    k--;  // the first point came round again
    for (int i = 0; i < k; i++) p[i][0] = hull[i][0], p[i][1] = hull[i][1];
    return k;
}

// Cuts a convex polygon of D-dimensional points to where side(point) >= 0, side being affine; returns its size.
template <int D, class Side> static int clipConvex(double (*p)[D], int n, Side side)
{
    double in[LIGHT_OUTLINE_MAX][D];
    for (int i = 0; i < n; i++)
        for (int k = 0; k < D; k++) in[i][k] = p[i][k];
    int m = 0;
    for (int i = 0; i < n; i++) {
        const double *a = in[i], *b = in[(i + 1) % n];
        double da = side(a), db = side(b);
        if (da >= 0 && m < LIGHT_OUTLINE_MAX) {
            for (int k = 0; k < D; k++) p[m][k] = a[k];
            m++;
        }
        if ((da >= 0) != (db >= 0) && m < LIGHT_OUTLINE_MAX) {
            double t = da / (da - db);
            for (int k = 0; k < D; k++) p[m][k] = a[k] + (b[k] - a[k]) * t;
            m++;
        }
    }
    return m;
}

// Cuts a convex polygon to box[0] <= u <= box[2], box[1] <= v <= box[3] (one side after another); returns
// its size.
static int clipToBox(double (*p)[2], int n, const double* box)
{
    for (int side = 0; side < 4 && n > 0; side++) {
        int axis = side & 1;
        double limit = box[side], sign = side < 2 ? 1.0 : -1.0;
        n = clipConvex(p, n, [&](const double* q) { return (q[axis] - limit) * sign; });
    }
    return n;
}

// The slopes a / z of the two lines through the eye that touch the circle of radius r about (a, z) in one
// view plane (a is x or y, z forward): 1 with lo and hi when the circle lies wholly in front of the eye, so
// that every point of the sphere projects between them; else 0.
static int sphereSlopes(double a, double z, double r, double* lo, double* hi)
{
    // (a - t z)^2 = r^2 (1 + t^2): (z^2 - r^2) t^2 - 2 a z t + a^2 - r^2 = 0.
    double qa = z * z - r * r, qb = -2.0 * a * z, qc = a * a - r * r;
    if (!(z > r) || !(qa > 0.0)) return 0;
    double disc = qb * qb - 4.0 * qa * qc;
    if (disc < 0.0) disc = 0.0;
    double root = sqrt(disc);
    *lo = (-qb - root) / (2.0 * qa);
    *hi = (-qb + root) / (2.0 * qa);
    return 1;
}

// All a spot light can reach, in the camera's view space (x, y, z with z forward): the square pyramid from
// the light along its axis to its range (the cone of a lit spot light, the frustum of a point light's face),
// apex first, then its four base corners in order around the base; and the box in the pass's (u, v), from 0
// to 1 over the viewport, that holds what it reaches on screen.
struct LightPyramid {
    double view[5][3];
    double box[4];     // u0, v0, u1, v1
    double params[2];  // u = 0.5 + x / (z params[0]), v = 0.5 + y / (z params[1])
    double nearest;    // the pyramid is cut just in front of the eye (the air term marches from the eye)
};

// A view-space point in front of the eye to the pass's (u, v).
static void pyramidToScreen(const LightPyramid& pyramid, const double* q, double* uv)
{
    uv[0] = 0.5 + q[0] / (q[2] * pyramid.params[0]);
    uv[1] = 0.5 + q[1] / (q[2] * pyramid.params[1]);
}

// The pyramid of a spot light seen by the camera: 1, 0 when it reaches no pixel, or -1 when it may reach any
// pixel (not a spot light, bounds off, or a cone or range too wide to bound).
static int lightPyramid(const Camera* camera, const Light* light, int width, int height, LightPyramid* out)
{
    if (!deferredLightBounds || !camera || !light || light->lightType != LIGHT_SPOT || width <= 0 || height <= 0)
        return -1;
    // Half-slopes of the pyramid in the light's own axes (x right, y up, +z along the light).
    double sx, sy;
    if (light->lit) {
        // Lit: nothing outside the cone of the pass's cut-off (the smoothstep is zero there).
        double c = deferredLightCutoff(light->lightType, light->fov);
        if (!(c > 0.02 && c < 1.0)) return -1;
        sx = sy = sqrt(1.0 - c * c) / c;
    } else {
        // A face of a shadowed point light: nothing outside its frustum (|x|, |y| <= w in its clip space).
        const float* p = light->cascadeProjection[0];
        if (p[14] != 1.0f || p[15] != 0.0f || p[2] != 0.0f || p[6] != 0.0f || !(p[0] > 0.0f) || !(p[5] > 0.0f))
            return -1;
        sx = 1.0 / p[0];
        sy = 1.0 / p[5];
    }
    // Nothing beyond the range either (the fall-off is zero there), so nothing deeper than it along the axis.
    double range = light->far;
    if (!(range > 0.0) || !(range < 1e7) || !(sx < 1e3) || !(sy < 1e3)) return -1;
    // A little larger, so that rounding in the pass never lights a pixel outside the pyramid.
    sx *= 1.01, sy *= 1.01, range *= 1.01;
    float params[4];
    deferredProjectionParams(camera->fov, width, height, params);
    if (!(params[0] > 0.0f) || !(params[1] > 0.0f)) return -1;
    out->params[0] = params[0], out->params[1] = params[1];
    out->nearest = 1e-6 * range;
    const double local[5][3] = {{0, 0, 0},
                                {-sx * range, -sy * range, range},
                                {sx * range, -sy * range, range},
                                {sx * range, sy * range, range},
                                {-sx * range, sy * range, range}};
    for (int i = 0; i < 5; i++) {
        float p[4] = {(float)local[i][0], (float)local[i][1], (float)local[i][2], 1.0f};
        vec4TransformMat4(p, light->world);
        vec4TransformMat4(p, camera->view);
        for (int r = 0; r < 3; r++) out->view[i][r] = p[r];
    }
    // The viewport and a margin: the rasterizer cuts the rest, but coordinates stay of a sane size. Nothing
    // the light reaches lies outside its range's sphere either: seen from outside it, the sphere's own
    // bounds cut the pyramid's far corners.
    double* box = out->box;
    box[0] = box[1] = -0.05, box[2] = box[3] = 1.05;
    const double* centre = out->view[0];
    for (int axis = 0; axis < 2; axis++) {
        double lo, hi;
        if (sphereSlopes(centre[axis], centre[2], range, &lo, &hi)) {
            box[axis] = std::max(box[axis], 0.5 + lo / params[axis]);
            box[axis + 2] = std::min(box[axis + 2], 0.5 + hi / params[axis]);
        }
    }
    return box[0] < box[2] && box[1] < box[3] ? 1 : 0;
}

// The outline, in the pass's (u, v), of all a spot light can reach: the pyramid's hull on screen, cut to its
// box. Returns its corners (0: it reaches no pixel), or -1 when the light may reach any pixel.
static int lightOutline(const Camera* camera, const Light* light, int width, int height, double (*out)[2])
{
    LightPyramid pyramid;
    int reach = lightPyramid(camera, light, width, height, &pyramid);
    if (reach <= 0) return reach;
    const double(*view)[3] = pyramid.view;
    const double nearest = pyramid.nearest;
    int n = 0;
    auto add = [&](const double* q) { pyramidToScreen(pyramid, q, out[n++]); };
    static const int edges[8][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {2, 3}, {3, 4}, {4, 1}};
    for (int i = 0; i < 5; i++)
        if (view[i][2] >= nearest) add(view[i]);
    for (const int* e : edges) {
        const double *a = view[e[0]], *b = view[e[1]];
        if ((a[2] < nearest) == (b[2] < nearest)) continue;
        double t = (nearest - a[2]) / (b[2] - a[2]);
        double q[3] = {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, nearest};
        add(q);
    }
    n = convexHull(out, n);
    if (n < 3) return 0;
    return clipToBox(out, n, pyramid.box);
}

// The most corners of the triangles of a pyramid's back faces: five faces of at most 4 + 5 corners after the
// cuts, each as a fan.
enum { LIGHT_BACK_MAX = 5 * (LIGHT_OUTLINE_MAX - 2) * 3 };

// The faces of a spot light's pyramid that look away from the eye, as triangles in the pass's (u, v) with the
// depth of the G-buffer (0 to 1 as stored, clip control zero to one) that each corner has: over each pixel of
// the outline, the depth at which its ray leaves the pyramid (depth is affine on screen across a plane, as
// 1 / z is, so the triangles carry it to every pixel). Cut to the pyramid's box and in front of z = near / 2,
// since no surface is nearer. Returns the corners, 0 when the light reaches no pixel, or -1 when it may reach
// any pixel or its depths are unknown.
static int lightBackFaces(const Camera* camera, const Light* light, int width, int height, double (*out)[3])
{
    LightPyramid pyramid;
    int reach = lightPyramid(camera, light, width, height, &pyramid);
    if (reach <= 0) return reach;
    float nf[4];
    deferredNearFarPlane(camera->near, camera->far, nf);
    if (!(nf[0] > 0.0f) || !(nf[3] > 0.0f)) return -1;
    const double(*view)[3] = pyramid.view;
    const double *box = pyramid.box, *k = pyramid.params;
    // Every cut keeps what lies on its positive side: in front of z = near / 2, and inside the box's four
    // planes through the eye (u >= u0 is x - (u0 - 0.5) k0 z >= 0, and so on).
    const double cuts[5][4] = {{0, 0, 1, -0.5 * nf[0]},
                               {1, 0, -(box[0] - 0.5) * k[0], 0},
                               {0, 1, -(box[1] - 0.5) * k[1], 0},
                               {-1, 0, (box[2] - 0.5) * k[0], 0},
                               {0, -1, (box[3] - 0.5) * k[1], 0}};
    static const int faces[5][4] = {{0, 1, 2, -1}, {0, 2, 3, -1}, {0, 3, 4, -1}, {0, 4, 1, -1}, {1, 2, 3, 4}};
    double inside[3] = {0, 0, 0};
    for (int i = 0; i < 5; i++)
        for (int a = 0; a < 3; a++) inside[a] += view[i][a] / 5.0;
    int n = 0;
    for (const int* f : faces) {
        const double *a = view[f[0]], *b = view[f[1]], *c = view[f[2]];
        double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        double normal[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                            e1[0] * e2[1] - e1[1] * e2[0]};
        auto dot = [&](const double* q) { return normal[0] * q[0] + normal[1] * q[1] + normal[2] * q[2]; };
        // The face looks away from the eye (the origin) when the eye lies on the same side of its plane as
        // the pyramid's inside: dot(normal, 0 - a) and dot(normal, inside - a) of one sign.
        double eyeSide = -dot(a), insideSide = dot(inside) - dot(a);
        if (!(eyeSide * insideSide > 0.0)) continue;
        double poly[LIGHT_OUTLINE_MAX][3];
        int m = 0;
        for (int i = 0; i < 4 && f[i] >= 0; i++, m++)
            for (int r = 0; r < 3; r++) poly[m][r] = view[f[i]][r];
        for (const double* cut : cuts)
            m = clipConvex(poly, m,
                           [&](const double* q) { return q[0] * cut[0] + q[1] * cut[1] + q[2] * cut[2] + cut[3]; });
        for (int i = 1; i + 1 < m; i++) {
            for (int corner : {0, i, i + 1}) {
                const double* q = poly[corner];
                pyramidToScreen(pyramid, q, out[n]);
                // The inverse of the passes' viewDepth, a little deeper so that float rounding in the test
                // never drops a surface the pyramid holds.
                out[n][2] = ((double)nf[0] + nf[1] - nf[2] / q[2]) / nf[3] + 1e-6;
                n++;
            }
        }
    }
    return n;
}

int deferredLightScreenRect(const Camera* camera, const Light* light, int width, int height, int rect[4])
{
    double outline[LIGHT_OUTLINE_MAX][2];
    int n = lightOutline(camera, light, width, height, outline);
    if (n < 0) return 0;
    rect[0] = rect[1] = rect[2] = rect[3] = 0;
    if (n < 3) return 1;
    double lo[2] = {1e30, 1e30}, hi[2] = {-1e30, -1e30};
    for (int i = 0; i < n; i++)
        for (int a = 0; a < 2; a++) lo[a] = std::min(lo[a], outline[i][a]), hi[a] = std::max(hi[a], outline[i][a]);
    // To whole pixels, inside the pass.
    double x0 = std::max(0.0, std::floor(lo[0] * width)), x1 = std::min((double)width, std::ceil(hi[0] * width));
    double y0 = std::max(0.0, std::floor(lo[1] * height)), y1 = std::min((double)height, std::ceil(hi[1] * height));
    rect[0] = (int)x0;
    rect[1] = (int)y0;
    rect[2] = x1 > x0 ? (int)(x1 - x0) : 0;
    rect[3] = y1 > y0 ? (int)(y1 - y0) : 0;
    return 1;
}

// Corners (u, v, z) as vertices for the light programs: the full-screen quad's layout, with each corner's
// position (z as given), texture coordinate and view ray (all affine in u and v, so they interpolate across
// a triangle as across the quad). Made on first use and kept for the process.
static Geometry* lightPassGeometry(const double (*corners)[3], int n, float fov, int width, int height)
{
    static Geometry* geometry = nullptr;
    if (!geometry) geometry = geomCreateExpandable(LIGHT_BACK_MAX, 1024, 1, deferredState.quad->arrays);
    if (!geometry || (uint32_t)n > geometry->vertexCount) return nullptr;
    float params[4];
    deferredProjectionParams(fov, width, height, params);
    for (int i = 0; i < n; i++) {
        float u = (float)corners[i][0], v = (float)corners[i][1];
        float* p = geomCoord(geometry, i);
        p[0] = u - 0.5f, p[1] = 0.5f - v, p[2] = (float)corners[i][2];  // the quad's corner (-0.5, 0.5) is u, v = 0
        float* t = geomTcoord0(geometry, i);
        t[0] = u, t[1] = v;
        float ray[3] = {(u - 0.5f) * params[0], (v - 0.5f) * params[1], -1.0f};
        for (int a = 0; a < 3; a++) *(float*)geomAttribute(geometry, a, i) = ray[a];
    }
    geomUpdateVBO(geometry, 0, (uint32_t)n);
    return geometry;
}

// Whether the current draw framebuffer tests against the G-buffer's own depth.
static bool depthIsTheGbuffers(const Framebuffer* gbuffer)
{
    GLint bound = 0, type = GL_NONE, name = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    if (bound == 0) return false;  // the window's own depth
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    if (type != GL_TEXTURE) return false;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    uint32_t own = txtGLName(fbSlotTexture(gbuffer, FB_DEPTH));
    return own != 0 && (uint32_t)name == own;
}

// Draws a spot light's pass over what it can reach. On this machine every pixel a draw covers runs the whole
// program, however it branches, except where the depth test fails a whole block before it: a light that lights
// only surfaces draws its pyramid's far faces and passes where the stored surface lies no deeper; one with an
// air term draws the outline. Returns 0 when the light may reach any pixel and nothing was drawn.
static int drawLightReach(ShaderProgram* program, const Camera* camera, const Light* light, const Framebuffer* gbuffer,
                          const GLint* viewport)
{
    double corners[LIGHT_BACK_MAX][3];
    if (!light->volumetric && depthIsTheGbuffers(gbuffer)) {
        int n = lightBackFaces(camera, light, viewport[2], viewport[3], corners);
        if (n < 0) return 0;
        if (n == 0) return 1;
        Geometry* geometry = lightPassGeometry(corners, n, camera->fov, viewport[2], viewport[3]);
        if (!geometry) return 0;
        GLint func = GL_LESS;
        glGetIntegerv(GL_DEPTH_FUNC, &func);
        // Depth as given (the same x and y as the quad's projection), kept where it lies nearer than the near
        // plane or beyond the far one; the G-buffer's depth is not written.
        shaderSetOrthoProjection(program, -0.5f, 0.5f, -1, 1, -1, 1);
        shaderSetAttributesFromGeometry(program, geometry, 0xffffffffu);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_DEPTH_CLAMP);
        glDepthFunc(GL_GEQUAL);
        glDepthMask(GL_FALSE);
        glDrawArrays(GL_TRIANGLES, 0, n);
        glDepthFunc((GLenum)func);
        glDisable(GL_DEPTH_CLAMP);
        glDisable(GL_DEPTH_TEST);
        return 1;
    }
    double outline[LIGHT_OUTLINE_MAX][2];
    int n = lightOutline(camera, light, viewport[2], viewport[3], outline);
    if (n < 0) return 0;
    if (n < 3) return 1;
    for (int i = 0; i < n; i++) corners[i][0] = outline[i][0], corners[i][1] = outline[i][1], corners[i][2] = 0.0;
    Geometry* geometry = lightPassGeometry(corners, n, camera->fov, viewport[2], viewport[3]);
    if (!geometry) return 0;
    shaderSetAttributesFromGeometry(program, geometry, 0xffffffffu);
    glDrawArrays(GL_TRIANGLE_FAN, 0, n);
    return 1;
}

int deferredRenderBegin(Camera* camera, Framebuffer* target)
{
    deferredInit();
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    if (!fbPush()) return 0;
    // A null target would bind the window and then be read for its size: it is as unusable as an incomplete one.
    if (!target || !fbSetCurrent(target)) {
        LOG_E("deferredRenderBegin", 473, "Destination framebuffer %s not valid", target ? target->name : "(null)");
        fbPop();
        return 0;
    }
    // Under the size override (cube faces) the G-buffer holds the frame in its corner of that size.
    int w = target->width, h = target->height;
    if (deferredSizeOverride.enabled) {
        w = deferredSizeOverride.width;
        h = deferredSizeOverride.height;
    }
    glViewport(0, 0, w, h);
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    Geometry* quad = deferredState.quad;
    if (quad && camera) {
        for (uint32_t i = 0; i < quad->vertexCount; i++) {
            const float* uv = geomTcoord0(quad, i);
            float ray[3];
            deferredViewRay(camera->fov, w, h, uv[0], uv[1], ray);
            for (int a = 0; a < 3; a++) *(float*)geomAttribute(quad, a, i) = ray[a];
        }
        geomUpdateVBO(quad, 0, quad->vertexCount);
    }
    return 1;
}

void deferredRenderLight(Camera* camera, Light* light, Framebuffer* gbuffer)
{
    if (!camera || !light) return;
    DeferredLightChoice choice =
        deferredChooseLightProgram(light->castsShadows, light->lit, light->lightType, light->volumetric);
    if (choice.program < 0) return;
    ShaderProgram* program = deferredState.programs[choice.program];
    Geometry* quad = deferredState.quad;
    // A program whose file was missing or broken was logged when it was built; skip it quietly here.
    if (!shaderUsable(program) || !quad) return;

    // Shadow units the program samples: four cascades for a directional light, one map for a spot light.
    // A unit whose map is missing gets no texture, so it reads as unshadowed instead of dereferencing null.
    int shadowUnits = 0;
    if (light->castsShadows) {
        shadowUnits = light->lightType == LIGHT_DIRECTIONAL ? ENT_MAX_SHADOW_MAPS : 1;
        int present = 0;
        while (present < shadowUnits && present < light->shadowMapCount && light->shadowMap[present]) present++;
        // Reported once per light (the first few lights), not every frame.
        static const Light* reported[16];
        static int reportedCount = 0;
        bool known = false;
        for (int i = 0; i < reportedCount; i++) known = known || reported[i] == light;
        if (present < shadowUnits && !known && reportedCount < 16) {
            LOG_W("deferredRenderLight", 560, "Light %s casts shadows without its shadow maps; drawn unshadowed",
                  light->name ? light->name : "(unnamed)");
            reported[reportedCount++] = light;
        }
    }

    uint32_t* query = nullptr;
    const char* timerName = nullptr;
    if (choice.timer == DEFERRED_TIMER_DIRECTIONAL) {
        query = &s_queryDirectional;
        timerName = "Deferred directional light";
    } else if (choice.timer == DEFERRED_TIMER_SPOT_VOLUMETRIC) {
        query = &s_querySpotVolumetric;
        timerName = "Deferred spot volumetric light";
    }
    if (query) gpuTimerBegin(timerName, query);

    if (light->lightType == LIGHT_SPOT && light->parent && light->parent->type == ENT_LIGHT &&
        ((Light*)light->parent)->lightType == LIGHT_POINT) {
        Light* parent = (Light*)light->parent;
        for (int i = 0; i < 4; i++) {
            light->diffuse[i] = parent->diffuse[i];
            light->specular[i] = parent->specular[i];
        }
    }

    shaderSetUniformInt(program, "enable_projector", light->projector ? 1 : 0);
    shaderSetUniformFloat(program, "gTime", timerClockB(1.0f));
    glBlendFunc(GL_ONE, GL_ONE);

    deferredSetCameraUniforms(program, camera);
    shaderSetUniformMat4(program, "mShadowMV", light->view);
    float mvp[16];
    shaderSetUniformMat4(program, "mShadowP1", light->cascadeProjection[0]);
    mat4Multiply(light->view, light->cascadeProjection[0], mvp);
    shaderSetUniformMat4(program, "mShadowMVP1", mvp);
    if (light->shadowMapCount > 1) {
        char name[32];
        int count = light->shadowMapCount > ENT_MAX_SHADOW_MAPS ? ENT_MAX_SHADOW_MAPS : light->shadowMapCount;
        for (int k = 1; k < count; k++) {
            mat4Multiply(light->view, light->cascadeProjection[k], mvp);
            snprintf(name, sizeof(name), "mShadowMVP%d", k + 1);
            shaderSetUniformMat4(program, name, mvp);
            snprintf(name, sizeof(name), "mShadowP%d", k + 1);
            shaderSetUniformMat4(program, name, light->cascadeProjection[k]);
        }
    }
    float position[3] = {light->world[3], light->world[7], light->world[11]};
    shaderSetUniformVec3(program, "vLightPosition", position);
    float direction[3] = {light->world[2], light->world[6], light->world[10]};
    vec3Normalize(direction);
    shaderSetUniformVec3(program, "vLightDirection", direction);
    shaderSetUniformFloat(program, "fLightCutoff", deferredLightCutoff(light->lightType, light->fov));
    shaderSetUniformFloat(program, "fLightRange", light->far);
    shaderSetUniformVec4(program, "colorDiffuse", light->diffuse);

    shaderUse(program);
    shaderSetOrthoProjection(program, -0.5f, 0.5f, 100, 1, -1, -200);
    shaderSetAttributesFromGeometry(program, quad, 0xffffffffu);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quad->surfaces[0]->ibo);

    if (light->castsShadows) {
        char name[32];
        for (int k = 0; k < shadowUnits; k++) {
            Framebuffer* map = k < light->shadowMapCount ? light->shadowMap[k] : nullptr;
            snprintf(name, sizeof(name), "s_shadowmap_cascade%d", k + 1);
            txtBindUnit(program, name, 4 + k, fbSlotTexture(map, FB_DEPTH), samplerGet(SAMPLER_SHADOW_COMPARE));
        }
        if (light->lightType == LIGHT_DIRECTIONAL) {
            for (int k = 0; k < 4; k++) {
                snprintf(name, sizeof(name), "distanceCascade%d", k + 1);
                shaderSetUniformFloat(program, name, light->splits[k]);
            }
        }
    }

    // Units 0..3 and 7 read through the textures' own state: a sampler object another pass left there (the
    // shadow maps' comparing one, say) would change what the reads return.
    txtBindUnit(program, "s_texture0", 0, fbSlotTexture(gbuffer, FB_DEPTH), 0);
    txtBindUnit(program, "s_texture1", 1, fbSlotTexture(gbuffer, FB_COLOR0 + 1), 0);
    txtBindUnit(program, "s_texture2", 2, fbSlotTexture(gbuffer, FB_COLOR0), 0);
    txtBindUnit(program, "s_texture_projector", 3, light->projector, 0);
    if (light->castsShadows && light->lightType == LIGHT_SPOT) {
        Framebuffer* map = light->shadowMapCount > 0 ? light->shadowMap[0] : nullptr;
        txtBindUnit(program, "s_texture_projector_shadowmap", 7, fbSlotTexture(map, FB_DEPTH), 0);
    } else if (shadowUnits <= 3) {
        glBindSampler(7, 0);  // else the fourth cascade's shadow sampler lives there
    }

    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (!drawLightReach(program, camera, light, gbuffer, viewport))
        glDrawElements(GL_TRIANGLES, (GLsizei)(quad->surfaces[0]->triangleCount * 3), GL_UNSIGNED_INT, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

    if (light->castsShadows)
        for (int k = 0; k < shadowUnits; k++) glBindSampler(4 + k, 0);
    glActiveTexture(GL_TEXTURE0);
    if (query) gpuTimerEnd();
}
