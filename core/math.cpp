// math.cpp - the vector and matrix operations, with the constants and rounding the content was tuned with.
// Depends on libm only.
#include "core/math.h"

#include <assert.h>
#include <math.h>
#include <string.h>

// Works directly on the caller's float arrays and shares no state between calls. Functions that
// allow input and output to be the same array first copy what they would overwrite, and those
// copies must stay ahead of the writes. The projection and orientation builders fill a matrix that
// the multiply functions can then chain. Normalizing tests for zero length before dividing, and
// the look-at builder relies on it for its axes.
float vec3Normalize(float* v)
{
    float length = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length != 0.0f) {
        float inv = 1.0f / length;
        v[0] *= inv;
        v[1] *= inv;
        v[2] *= inv;
    }
    return length;
}

// With k = (0, 0, 1) and 90 degrees, s is 1 and c about 0, so (1, 0, 0) turns into (0, 1, 0). A k
// that is not of unit length also distorts v.
void vec3RotateAxis(float* v, const float* k, float angle)
{
    double a = angle / 180.0 * 3.141592653589793;
    float s = (float)sin(a);
    float c = (float)cos(a);
    float e = 1.0f - c;
    float kx = k[0], ky = k[1], kz = k[2];
    float x = v[0], y = v[1], z = v[2];
    // The diagonal is written (1 − k²)c + k², as the tuned motions were computed.
    v[0] = ((1.0f - kx * kx) * c + kx * kx) * x + (kx * ky * e - kz * s) * y + (kx * kz * e + ky * s) * z;
    v[1] = (kx * ky * e + kz * s) * x + ((1.0f - ky * ky) * c + ky * ky) * y + (ky * kz * e - kx * s) * z;
    v[2] = (kx * kz * e - ky * s) * x + (ky * kz * e + kx * s) * y + ((1.0f - kz * kz) * c + kz * kz) * z;
}

void vec4TransformMat4(float* v, const float* m)
{
    float in[4] = {v[0], v[1], v[2], v[3]};
    for (int r = 0; r < 4; ++r)
        v[r] = m[4 * r] * in[0] + m[4 * r + 1] * in[1] + m[4 * r + 2] * in[2] + m[4 * r + 3] * in[3];
}

void mat4Multiply(const float* a, const float* b, float* out)
{
    float bCopy[16];
    // Each pass writes one column of out but reads all of b, so without the copy the second pass
    // would read results of the first. mat4Mul swaps its operands, so its out == a case arrives
    // here.
    if (out == b) {
        memcpy(bCopy, b, sizeof(bCopy));
        b = bCopy;
    }
    // Column i of out needs only column i of a, read whole before it is overwritten: out may be a.
    for (int i = 0; i < 4; ++i) {
        float col[4] = {a[i], a[4 + i], a[8 + i], a[12 + i]};
        for (int j = 0; j < 4; ++j)
            out[4 * j + i] = col[0] * b[4 * j] + col[1] * b[4 * j + 1] + col[2] * b[4 * j + 2] + col[3] * b[4 * j + 3];
    }
}

// Each row of b is read before that row of out is written, but s is needed for all four rows, so
// out must not be s. Scale 2 and x translation 5 with b row (1, 0, 0, 3) give (2, 0, 0, 8).
void mat4MultiplyScaleTranslate(const float* s, const float* b, float* out)
{
    for (int j = 0; j < 4; ++j) {
        float b0 = b[4 * j], b1 = b[4 * j + 1], b2 = b[4 * j + 2], b3 = b[4 * j + 3];
        out[4 * j] = s[0] * b0;
        out[4 * j + 1] = s[5] * b1;
        out[4 * j + 2] = s[10] * b2;
        out[4 * j + 3] = s[3] * b0 + s[7] * b1 + s[11] * b2 + b3;
    }
}

void mat3Multiply(const float* a, const float* b, float* out)
{
    // Later elements still need the inputs that earlier ones would overwrite. The check vanishes
    // when NDEBUG is defined, so callers must keep the arrays apart themselves.
    assert(out != a && out != b);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            out[4 * j + i] = a[i] * b[4 * j] + a[4 + i] * b[4 * j + 1] + a[8 + i] * b[4 * j + 2];
}

void mat4Transpose(const float* a, float* out)
{
    float t[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) t[4 * i + j] = a[4 * j + i];
    memcpy(out, t, sizeof(t));
}

// Holds only for a pure rotation, whose transpose is its inverse: a scale of 2 would stay 2
// instead of becoming 0.5. With no rotation, a translation of 5 becomes −5.
void mat4InverseRigid(float* m)
{
    float r[9] = {m[0], m[4], m[8], m[1], m[5], m[9], m[2], m[6], m[10]};  // Rᵀ, row by row
    float t[3] = {m[3], m[7], m[11]};
    for (int row = 0; row < 3; ++row) {
        m[4 * row] = r[3 * row];
        m[4 * row + 1] = r[3 * row + 1];
        m[4 * row + 2] = r[3 * row + 2];
        m[4 * row + 3] = -(r[3 * row] * t[0] + r[3 * row + 1] * t[1] + r[3 * row + 2] * t[2]);
    }
    m[12] = 0.0f;
    m[13] = 0.0f;
    m[14] = 0.0f;
    m[15] = 1.0f;
}

void mat4Perspective(float* out, float fov, float aspect, float n, float f)
{
    // Half the height of the near plane, from the full vertical angle. At 90 degrees t is about n,
    // so out[5] is 1, and an aspect of 2 makes out[0] 0.5.
    float t = (float)(tan(fov * 0.008726646) * n);
    memset(out, 0, 16 * sizeof(float));
    out[0] = 2.0f * n / (2.0f * t * aspect);
    out[5] = 2.0f * n / (2.0f * t);
    out[2] = (t * aspect - t * aspect) / (2.0f * t * aspect);
    out[6] = (t - t) / (2.0f * t);
    // With n = 1 and f = 3 these are 2 and −3: depth 1 gives (2 − 3) / 1 = −1 and depth 3 gives (6
    // − 3) / 3 = 1. n and f must differ.
    out[10] = (n + f) / (f - n);
    out[11] = -2.0f * f * n / (f - n);
    out[14] = 1.0f;
}

void mat4Ortho(float* out, float l, float r, float b, float t, float n, float f)
{
    memset(out, 0, 16 * sizeof(float));
    out[0] = 2.0f / (r - l);
    out[3] = -(l + r) / (r - l);
    out[5] = 2.0f / (t - b);
    out[7] = -(b + t) / (t - b);
    out[10] = 1.0f / (f - n);
    out[11] = -n / (f - n);
    out[15] = 1.0f;
}

// A column point is turned about z first, then x, then y. At y = 90 alone, (0, 0, 1) goes to (1,
// 0, 0).
void mat4RotationEuler(float* out, float x, float y, float z)
{
    float ax = x * 0.017453292f, ay = y * 0.017453292f, az = z * 0.017453292f;
    float cx = cosf(ax), sx = sinf(ax), cy = cosf(ay), sy = sinf(ay), cz = cosf(az), sz = sinf(az);
    out[0] = cy * cz + sy * sx * sz;
    out[1] = sy * sx * cz - cy * sz;
    out[2] = sy * cx;
    out[4] = cx * sz;
    out[5] = cx * cz;
    out[6] = -sx;
    out[8] = cy * sx * sz - sy * cz;
    out[9] = cy * sx * cz + sy * sz;
    out[10] = cy * cx;
    out[12] = 0.0f;
    out[13] = 0.0f;
    out[14] = 0.0f;
    out[15] = 1.0f;
}

void mat4LookAt(float* out, const float* eye, const float* target, float roll)
{
    float f[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    vec3Normalize(f);
    float r = roll * 0.017453292f;
    float u0[3] = {sinf(r), cosf(r), 0.0f};
    float d = u0[0] * f[0] + u0[1] * f[1] + u0[2] * f[2];
    // Removes the part of the tilted up vector that lies along f, so the two are perpendicular and
    // their cross product needs no normalizing. The view direction must not be parallel to u0, or
    // nothing is left to normalize.
    float u[3] = {u0[0] - f[0] * d, u0[1] - f[1] * d, u0[2] - f[2] * d};
    vec3Normalize(u);
    out[0] = u[1] * f[2] - u[2] * f[1];
    out[1] = u[2] * f[0] - u[0] * f[2];
    out[2] = u[0] * f[1] - u[1] * f[0];
    out[4] = u[0];
    out[5] = u[1];
    out[6] = u[2];
    out[8] = f[0];
    out[9] = f[1];
    out[10] = f[2];
    // The eye position only sets the direction; moving the world by −eye is left to the caller.
    out[3] = 0.0f;
    out[7] = 0.0f;
    out[11] = 0.0f;
    out[12] = 0.0f;
    out[13] = 0.0f;
    out[14] = 0.0f;
    out[15] = 1.0f;
}
