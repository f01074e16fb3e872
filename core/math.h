// math.h - vectors and 4x4 matrices on plain float arrays; angles in degrees, nothing allocates.
// Matrices are row-major (element (r, c) at 4r + c), points are columns: p' = M·p, translation at 3, 7, 11.
#pragma once

// Scales v to unit length and returns its old length; a zero vector stays zero.
float vec3Normalize(float* v);
// Rotates v in place about the unit axis k by angle degrees (right-handed); k is not normalised here.
void vec3RotateAxis(float* v, const float* k, float angle);
// v := m·v for a 4-component v.
void vec4TransformMat4(float* v, const float* m);

// out := b·a, so a point transformed by out goes through a first, then b; out may be a or b.
void mat4Multiply(const float* a, const float* b, float* out);
// out := a·b in the written order (mat4Multiply with its operands the other way round); out may be a or b.
inline void mat4Mul(const float* a, const float* b, float* out) { mat4Multiply(b, a, out); }
// As mat4Multiply with a = s holding only scales (0, 5, 10) and translation (3, 7, 11); out may be b.
void mat4MultiplyScaleTranslate(const float* s, const float* b, float* out);
// b·a on the upper-left 3x3 blocks; the other elements of out are left alone; out must not be a or b.
void mat3Multiply(const float* a, const float* b, float* out);
// out := transpose of a; out may be a.
void mat4Transpose(const float* a, float* out);
// Inverts a rotation-plus-translation matrix in place: R := Rᵀ, t := −Rᵀ·t, bottom row 0, 0, 0, 1.
void mat4InverseRigid(float* m);

// Perspective looking along +z with clip w = view z: view depth n maps to −1 and f to +1 after the divide.
void mat4Perspective(float* out, float fov, float aspect, float n, float f);
// Orthographic box: depth n maps to 0 and f to 1.
void mat4Ortho(float* out, float l, float r, float b, float t, float n, float f);
// Rotation block Ry(y)·Rx(x)·Rz(z); the translation elements 3, 7, 11 are left as they were.
void mat4RotationEuler(float* out, float x, float y, float z);
// Orientation of a camera at eye looking at target: rows (u × f, u, f), up tilted by roll degrees.
void mat4LookAt(float* out, const float* eye, const float* target, float roll);
