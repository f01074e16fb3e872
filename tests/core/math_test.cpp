// Vector and matrix maths: the operand order of products, projections' depth, rotations, rigid inverse.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include "core/math.h"

namespace {

// Checks the vector and matrix functions against hand-worked matrices, reference loops and known
// points. Matrices are 16 floats in row-major order that act on column vectors, with the
// translation in elements 3, 7 and 11. mat4Multiply(a, b, out) yields b·a, so a takes effect
// first; nearly every expected value here rests on that order. The small helpers build input
// matrices, carry points through them and compare arrays within a tolerance.
void identity(float* m)
{
    memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void translation(float* m, float x, float y, float z)
{
    identity(m);
    m[3] = x;
    m[7] = y;
    m[11] = z;
}

// (p' = M·p) for a point with w = 1.
void transformPoint(const float* m, const float* p, float* out)
{
    // vec4TransformMat4 works in place, so the point is copied first.
    float v[4] = {p[0], p[1], p[2], 1.0f};
    vec4TransformMat4(v, m);
    // All four components are handed back, so out needs room for four floats; the projection test
    // divides by the last one.
    memcpy(out, v, 4 * sizeof(float));
}

void expectNear(const float* got, const float* want, int n, float tol, const char* what)
{
    // A tolerance of 0 asks for exact equality.
    for (int i = 0; i < n; ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " element " << i;
}

// A rotation of every axis plus a translation, from a small deterministic sequence.
void rigid(float* m, int seed)
{
    // x and y become -180 to 179 after the shift below, z stays 0 to 359. Seed 1 gives -143, -89
    // and 53 degrees.
    float x = (float)(seed * 37 % 360), y = (float)(seed * 91 % 360), z = (float)(seed * 53 % 360);
    mat4RotationEuler(m, x - 180.0f, y - 180.0f, z);
    // Callers pass an uninitialised matrix and mat4RotationEuler leaves the translation alone, so
    // all three elements must be set here. Seed 3 gives (0, 7.5, -3).
    m[3] = (float)(seed % 7) - 3.0f;
    m[7] = (float)(seed % 5) * 2.5f;
    m[11] = -(float)seed;
}

TEST(Math, ProductAppliesTheFirstOperandFirst)
{
    float t[16], s[16], out[16], p[4];
    translation(t, 1, 0, 0);
    identity(s);
    s[0] = s[5] = s[10] = 2.0f;
    const float origin[3] = {0, 0, 0};

    struct Case {
        const float* a;
        const float* b;
        // The origin moved by 1 and then doubled lands on 2; doubled first it stays at 0 and then
        // moves to 1.
        float x;
    } cases[] = {{t, s, 2.0f}, {s, t, 1.0f}};  // translate then scale; scale then translate
    for (const Case& c : cases) {
        mat4Multiply(c.a, c.b, out);
        transformPoint(out, origin, p);
        EXPECT_FLOAT_EQ(p[0], c.x);
        EXPECT_FLOAT_EQ(p[1], 0.0f);
        EXPECT_FLOAT_EQ(p[3], 1.0f);
    }
}

TEST(Math, ProductEqualsReferenceAndAllowsAliasing)
{
    for (int seed = 1; seed < 20; ++seed) {
        float a[16], b[16];
        for (int i = 0; i < 16; ++i) {
            // Small whole numbers here and halves below keep the sums exact in float. The bottom
            // rows are not 0 0 0 1, so a product that assumed an affine matrix would fail.
            a[i] = (float)((seed * 7 + i * 13) % 17) - 8.0f;
            b[i] = (float)((seed * 11 + i * 5) % 19) * 0.5f - 4.0f;
        }
        float want[16];  // b·a in row-major terms
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                float sum = 0;
                for (int k = 0; k < 4; ++k) sum += b[4 * r + k] * a[4 * k + c];
                want[4 * r + c] = sum;
            }
        float out[16], outA[16], outB[16];
        memcpy(outA, a, sizeof(a));
        memcpy(outB, b, sizeof(b));
        mat4Multiply(a, b, out);
        // Here the output overwrites an operand. A product that stored elements before it had
        // finished reading that operand would go wrong.
        mat4Multiply(outA, b, outA);
        mat4Multiply(a, outB, outB);
        expectNear(out, want, 16, 1e-4f, "separate out");
        expectNear(outA, want, 16, 1e-4f, "out = a");
        expectNear(outB, want, 16, 1e-4f, "out = b");
    }
}

TEST(Math, ScaleTranslateProductMatchesFullProduct)
{
    float s[16], b[16], want[16], out[16];
    identity(s);
    // Only the diagonal and the translation are set, the form this shortcut is meant for. The
    // scales differ per axis and one is negative, so mixed-up axes or a lost sign would show.
    s[0] = 2.0f;
    s[5] = -3.0f;
    s[10] = 0.5f;
    s[3] = 4.0f;
    s[7] = 5.0f;
    s[11] = -6.0f;
    rigid(b, 3);
    mat4Multiply(s, b, want);
    memcpy(out, b, sizeof(b));
    mat4MultiplyScaleTranslate(s, out, out);  // out may be b
    expectNear(out, want, 16, 1e-4f, "scale-translate");
}

TEST(Math, Mat3ProductTouchesOnlyTheUpperBlock)
{
    float a[16], b[16], out[16], want[16];
    rigid(a, 4);
    rigid(b, 9);
    mat4Multiply(a, b, want);
    // The filler values 100 to 115 lie far outside the range of rotation elements, so any write
    // outside the 3x3 block is noticed.
    for (int i = 0; i < 16; ++i) out[i] = 100.0f + i;
    mat3Multiply(a, b, out);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            int i = 4 * r + c;
            // The full product can serve as reference because the bottom row of a is 0 0 0 1: the
            // translation of b is multiplied by 0 in these columns.
            if (r < 3 && c < 3)
                EXPECT_NEAR(out[i], want[i], 1e-5f) << i;  // rotations: the 3x3 block of b·a
            else
                EXPECT_EQ(out[i], 100.0f + i) << i;
        }
}

TEST(Math, TransposeInPlace)
{
    float m[16], want[16];
    for (int i = 0; i < 16; ++i) m[i] = (float)i;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) want[4 * r + c] = (float)(4 * c + r);
    // Element 1 must become 4 and element 4 must become 1. In place, a plain copy loop would
    // overwrite one of the pair before reading it.
    mat4Transpose(m, m);
    expectNear(m, want, 16, 0.0f, "transpose");
}

TEST(Math, RigidInverseTimesMatrixIsIdentity)
{
    float id[16];
    identity(id);
    // The stated case first: 90 degrees about z with translation (1, 2, 3).
    float m[16], inv[16], out[16];
    mat4RotationEuler(m, 0, 0, 90);
    m[3] = 1;
    m[7] = 2;
    m[11] = 3;
    memcpy(inv, m, sizeof(m));
    // The inverse replaces its input, hence the copy. For this matrix its translation is (-2, 1,
    // -3), the original turned back by 90 degrees and negated.
    mat4InverseRigid(inv);
    mat4Multiply(m, inv, out);
    expectNear(out, id, 16, 1e-6f, "inv·m, z90");
    for (int seed = 1; seed < 50; ++seed) {
        rigid(m, seed);
        memcpy(inv, m, sizeof(m));
        mat4InverseRigid(inv);
        mat4Multiply(m, inv, out);
        // Translations reach 49 units, so the residue scales with them.
        expectNear(out, id, 16, 1e-4f, "inv·m");
        // The other order as well: here the translations cancel after the rotation, so rounding
        // falls differently.
        mat4Multiply(inv, m, out);
        expectNear(out, id, 16, 1e-4f, "m·inv");
    }
}

TEST(Math, PerspectiveMapsNearToMinusOneAndFarToOne)
{
    float m[16];
    mat4Perspective(m, 90, 1, 1, 3);
    // At 90 degrees the half-angle tangent is 1, which gives the two ones. The depth row is
    // (f+n)/(f-n) = 4/2 = 2 and -2fn/(f-n) = -6/2 = -3, so z = 1 gives -1/1 and z = 3 gives 3/3.
    const float want[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, -3, 0, 0, 1, 0};
    expectNear(m, want, 16, 1e-6f, "perspective(90, 1, 1, 3)");

    // With the zero-to-one clip range the renderer selects, view depths below 2fn/(f+n) are clipped:
    // the matrix keeps its -1..1 mapping, which the depth linearisation must read the same way.
    struct Case {
        float fov, aspect, n, f;
    } cases[] = {{90, 1, 1, 3}, {60, 16.0f / 9.0f, 0.1f, 1000}, {45, 1.5f, 0.5f, 50}};
    for (const Case& c : cases) {
        mat4Perspective(m, c.fov, c.aspect, c.n, c.f);
        struct Depth {
            float z, ndc;
        } depths[] = {{c.n, -1.0f}, {c.f, 1.0f}, {2 * c.f * c.n / (c.f + c.n), 0.0f}};
        // The third depth is where ndc crosses zero. For near 1 and far 3 it is 6/4 = 1.5, and 2 *
        // 1.5 - 3 = 0, much closer to the near plane than the midpoint 2.
        for (const Depth& d : depths) {
            float p[3] = {0, 0, d.z}, q[4];
            transformPoint(m, p, q);
            EXPECT_FLOAT_EQ(q[3], d.z) << "clip w is view z";
            EXPECT_NEAR(q[2] / q[3], d.ndc, 1e-4f) << "fov " << c.fov << " z " << d.z;
        }
        // The field of view is vertical and in degrees; aspect is width over height, so it divides
        // only the x scale.
        float half = (float)tan(c.fov * 0.5 * M_PI / 180.0);
        EXPECT_NEAR(m[5], 1.0f / half, 1e-4f);
        EXPECT_NEAR(m[0], 1.0f / (half * c.aspect), 1e-4f);
        EXPECT_EQ(m[15], 0.0f);
    }
}

TEST(Math, OrthoMapsNearToZeroAndFarToOne)
{
    float m[16];
    mat4Ortho(m, -1, 1, -1, 1, 0, 10);
    const float want[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 1};
    expectNear(m, want, 16, 1e-7f, "ortho(-1, 1, -1, 1, 0, 10)");
    // Off-centre bounds exercise the offsets that the symmetric box leaves at zero. Arguments run
    // left, right, bottom, top, near, far; depth 15 maps to (15 - 5) / 20 = 0.5.
    mat4Ortho(m, 2, 6, -4, 0, 5, 25);
    struct Case {
        float p[3], want[3];
    } cases[] = {{{2, -4, 5}, {-1, -1, 0}}, {{6, 0, 25}, {1, 1, 1}}, {{4, -2, 15}, {0, 0, 0.5f}}};
    for (const Case& c : cases) {
        float q[4];
        transformPoint(m, c.p, q);
        expectNear(q, c.want, 3, 1e-6f, "ortho point");
    }
}

TEST(Math, RotationsTurnTheStatedWay)
{
    struct Case {
        const char* what;
        float ex, ey, ez;
        float dir[3], want[3];
    } cases[] = {
        {"yaw 90: +z to +x", 0, 90, 0, {0, 0, 1}, {1, 0, 0}},
        {"pitch 90: +y to +z", 90, 0, 0, {0, 1, 0}, {0, 0, 1}},
        {"roll 90: +x to +y", 0, 0, 90, {1, 0, 0}, {0, 1, 0}},
        {"zero is identity", 0, 0, 0, {0.3f, -2, 5}, {0.3f, -2, 5}},
    };
    for (const Case& c : cases) {
        float m[16];
        // Marker values, set before the call, show that the rotation is written around the
        // translation.
        m[3] = 7;
        m[7] = 8;
        m[11] = 9;
        mat4RotationEuler(m, c.ex, c.ey, c.ez);
        EXPECT_EQ(m[3], 7.0f) << "translation left as it was";
        EXPECT_EQ(m[7], 8.0f);
        EXPECT_EQ(m[11], 9.0f);
        // w = 0 makes this a direction, which a translation does not move.
        float v[4] = {c.dir[0], c.dir[1], c.dir[2], 0};
        m[3] = m[7] = m[11] = 0;
        vec4TransformMat4(v, m);
        expectNear(v, c.want, 3, 1e-6f, c.what);
    }

    float v[3] = {1, 0, 0};
    const float z[3] = {0, 0, 1};
    vec3RotateAxis(v, z, 90);
    const float y[3] = {0, 1, 0};
    expectNear(v, y, 3, 1e-6f, "rotate x about z by 90");
    float w[3] = {0, 0, 1};
    const float x[3] = {1, 0, 0};
    vec3RotateAxis(w, x, -90);  // right-handed: -90 about x takes +z to +y
    expectNear(w, y, 3, 1e-6f, "rotate z about x by -90");
}

TEST(Math, LookAtRowsAreSideUpForward)
{
    float m[16];
    const float origin[3] = {0, 0, 0}, ahead[3] = {0, 0, 5};
    mat4LookAt(m, origin, ahead, 0);
    float id[16];
    identity(id);
    expectNear(m, id, 16, 1e-6f, "look along +z");

    struct Case {
        const char* what;
        float eye[3], target[3], roll;
        // Three rows of three: side, up, forward. Looking along +x, forward is (1, 0, 0), up stays
        // (0, 1, 0), and side is up cross forward, (0, 0, -1).
        float rows[9];
    } cases[] = {
        {"roll 90 tilts up to +x", {0, 0, 0}, {0, 0, 5}, 90, {0, -1, 0, 1, 0, 0, 0, 0, 1}},
        {"look along +x", {1, 1, 1}, {4, 1, 1}, 0, {0, 0, -1, 0, 1, 0, 1, 0, 0}},
        {"up is made orthogonal",
         {0, 0, 0},
         {0, 3, 3},
         0,
         {1, 0, 0, 0, 0.70710678f, -0.70710678f, 0, 0.70710678f, 0.70710678f}},
    };
    for (const Case& c : cases) {
        // Every element starts at 5, so one that mat4LookAt failed to write would be caught.
        for (int i = 0; i < 16; ++i) m[i] = 5.0f;
        mat4LookAt(m, c.eye, c.target, c.roll);
        for (int r = 0; r < 3; ++r) expectNear(m + 4 * r, c.rows + 3 * r, 3, 1e-6f, c.what);
        // The translation is zero even for the eye at (1, 1, 1): the matrix holds the rotation
        // only, and the eye position must be applied separately.
        EXPECT_EQ(m[3], 0.0f);
        EXPECT_EQ(m[7], 0.0f);
        EXPECT_EQ(m[11], 0.0f);
        const float bottom[4] = {0, 0, 0, 1};
        expectNear(m + 12, bottom, 4, 0.0f, c.what);
    }
}

TEST(Math, NormalizeReturnsLength)
{
    float v[3] = {3, 0, -4};
    EXPECT_FLOAT_EQ(vec3Normalize(v), 5.0f);
    const float unit[3] = {0.6f, 0, -0.8f};
    expectNear(v, unit, 3, 1e-6f, "normalised");
    float zero[3] = {0, 0, 0};
    // A zero vector returns 0 and stays zero; dividing by its length would fill it with NaN.
    EXPECT_EQ(vec3Normalize(zero), 0.0f);
    EXPECT_EQ(zero[0], 0.0f);
    EXPECT_EQ(zero[1], 0.0f);
    EXPECT_EQ(zero[2], 0.0f);
}

}  // namespace
