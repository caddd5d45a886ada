/*
 * Implements D3DX matrix and vector math for row vectors, so a product applies its left factor
 * first and translation sits in the fourth row. The builders fill a matrix from a formula, and the
 * view and rotation builders rest on the vector helpers and on matrix products. Points pass
 * through D3DXVec4Transform, with the divide by w added on top, and Project and Unproject chain
 * these steps with a viewport mapping. Results are computed in full before they are stored, which
 * lets an output share storage with an input.
 */
#include "platform/gfx/D3DXMath.h"

#include <cmath>

namespace {
// 0.5 × ((−s³ + 2s² − s)·p0 + (3s³ − 5s² + 2)·p1 + (−3s³ + 4s² + s)·p2 + (s³ − s²)·p3), in float.
struct CatmullRomWeights {
    float w0, w1, w2, w3;
    // The weights sum to 1 for any s, up to rounding. At s = 0 they are 0, 1, 0, 0 and at s = 1
    // they are 0, 0, 1, 0, so the curve meets p1 and p2; at s = 0.5 they are -0.0625, 0.5625,
    // 0.5625, -0.0625.
    explicit CatmullRomWeights(float s) {
        const float s2 = s * s, s3 = s2 * s;
        w0 = 0.5f * (-s3 + 2.0f * s2 - s);
        w1 = 0.5f * (3.0f * s3 - 5.0f * s2 + 2.0f);
        w2 = 0.5f * (-3.0f * s3 + 4.0f * s2 + s);
        w3 = 0.5f * (s3 - s2);
    }
};
}  // namespace

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& o) const {
    // The separate result keeps both operands intact while they are read, so a matrix can be
    // multiplied by itself and assigned back.
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j] + m[i][3] * o.m[3][j];
    return r;
}

D3DXVECTOR3* D3DXVec3CatmullRom(D3DXVECTOR3* out, const D3DXVECTOR3* v0, const D3DXVECTOR3* v1,
                                const D3DXVECTOR3* v2, const D3DXVECTOR3* v3, float s) {
    const CatmullRomWeights w(s);
    *out = {w.w0 * v0->x + w.w1 * v1->x + w.w2 * v2->x + w.w3 * v3->x,
            w.w0 * v0->y + w.w1 * v1->y + w.w2 * v2->y + w.w3 * v3->y,
            w.w0 * v0->z + w.w1 * v1->z + w.w2 * v2->z + w.w3 * v3->z};
    return out;
}

D3DXVECTOR4* D3DXVec4CatmullRom(D3DXVECTOR4* out, const D3DXVECTOR4* v0, const D3DXVECTOR4* v1,
                                const D3DXVECTOR4* v2, const D3DXVECTOR4* v3, float s) {
    const CatmullRomWeights w(s);
    *out = {w.w0 * v0->x + w.w1 * v1->x + w.w2 * v2->x + w.w3 * v3->x,
            w.w0 * v0->y + w.w1 * v1->y + w.w2 * v2->y + w.w3 * v3->y,
            w.w0 * v0->z + w.w1 * v1->z + w.w2 * v2->z + w.w3 * v3->z,
            w.w0 * v0->w + w.w1 * v1->w + w.w2 * v2->w + w.w3 * v3->w};
    return out;
}

// Arguments run row by row, so in the builders below the last four are the translation row. The
// fields _11 to _44 and the array m name the same storage.
D3DXMATRIX::D3DXMATRIX(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24,
                       float m31, float m32, float m33, float m34, float m41, float m42, float m43, float m44)
    : D3DMATRIX{} {
    _11 = m11, _12 = m12, _13 = m13, _14 = m14;
    _21 = m21, _22 = m22, _23 = m23, _24 = m24;
    _31 = m31, _32 = m32, _33 = m33, _34 = m34;
    _41 = m41, _42 = m42, _43 = m43, _44 = m44;
}

// Compares exactly, with no tolerance: two matrices that differ only by rounding are unequal, and
// one holding a NaN is not equal even to itself.
bool D3DXMATRIX::operator==(const D3DXMATRIX& o) const {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (m[i][j] != o.m[i][j]) return false;
    return true;
}

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
    *out = *a * *b;
    return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m) {
    // Writing straight into out would, when out is m, overwrite elements whose mirror images are
    // still to be read.
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = m->m[j][i];
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* matrix) {
    // Cofactor expansion in double: the demo inverts world matrices with large translations.
    double a[16], inv[16];
    // Reads the sixteen floats as one row-major run, so element (row, col) is a[row * 4 + col].
    // The copy also frees out to be the same matrix as the input.
    for (int i = 0; i < 16; ++i) a[i] = (&matrix->_11)[i];
    // inv receives the adjugate, that is the signed cofactors already transposed, so only a
    // division by the determinant remains. For a scaling by 2, 4, 5 the determinant is 40 and
    // inv[0] is 4 × 5 × 1 = 20, giving 20 / 40 = 0.5.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Expands along the first row of a; its cofactors lie in the first column of inv, hence the
    // indices 0, 4, 8 and 12.
    const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // Stored before the singular test, so the caller gets the determinant even when the result is
    // null.
    if (determinant) *determinant = static_cast<float>(det);
    // Only an exact zero counts as singular. A nearly singular matrix is still inverted and can
    // give very large elements.
    if (det == 0.0) return nullptr;
    for (int i = 0; i < 16; ++i) (&out->_11)[i] = static_cast<float>(inv[i] / det);
    return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz) {
    *out = D3DXMATRIX(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1);
    return out;
}

// A point carries w = 1 and so picks up the fourth row, while a direction with w = 0 ignores it.
D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
    return out;
}

// A positive angle turns +y toward +z: at a quarter turn (0, 1, 0) selects the second row and
// becomes (0, 0, 1).
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
    return out;
}

// A positive angle turns +z toward +x, which is why the minus sign sits in the first row here.
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
    return out;
}

// A positive angle turns +x toward +y.
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle) {
    D3DXVECTOR3 n;
    // The formula below holds only for a unit axis. A zero axis stays zero and leaves cos(angle)
    // on the diagonal, which is no rotation, so callers need a nonzero one. With axis (0, 0, 1)
    // the result equals D3DXMatrixRotationZ.
    D3DXVec3Normalize(&n, axis);
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    *out = D3DXMATRIX(t * n.x * n.x + c, t * n.x * n.y + s * n.z, t * n.x * n.z - s * n.y, 0,
                      t * n.x * n.y - s * n.z, t * n.y * n.y + c, t * n.y * n.z + s * n.x, 0,
                      t * n.x * n.z + s * n.y, t * n.y * n.z - s * n.x, t * n.z * n.z + c, 0,
                      0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll) {
    // Roll about z is applied first, then pitch about x, then yaw about y. Matrix products do not
    // commute, so changing the order changes the orientation.
    D3DXMATRIX z, x, y;
    D3DXMatrixRotationZ(&z, roll);
    D3DXMatrixRotationX(&x, pitch);
    D3DXMatrixRotationY(&y, yaw);
    *out = z * x * y;
    return out;
}

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up) {
    // Builds the camera axes and places them in the columns, so that multiplying a point takes its
    // dot product with each axis. The last row moves the eye to the origin: with the eye at (0, 0,
    // -5) looking at the origin and up along +y, the origin lands at depth 5.
    D3DXVECTOR3 zaxis = *at - *eye, xaxis, yaxis;
    D3DXVec3Normalize(&zaxis, &zaxis);
    // up need not be unit or square to the view direction, but it must not be parallel to it: the
    // cross product would be zero and both xaxis and yaxis would vanish.
    D3DXVec3Cross(&xaxis, up, &zaxis);
    D3DXVec3Normalize(&xaxis, &xaxis);
    // Needs no normalizing, since it is the cross product of two perpendicular unit vectors.
    D3DXVec3Cross(&yaxis, &zaxis, &xaxis);
    *out = D3DXMATRIX(xaxis.x, yaxis.x, zaxis.x, 0, xaxis.y, yaxis.y, zaxis.y, 0, xaxis.z, yaxis.z, zaxis.z, 0,
                      -D3DXVec3Dot(&xaxis, eye), -D3DXVec3Dot(&yaxis, eye), -D3DXVec3Dot(&zaxis, eye), 1);
    return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf) {
    // An angle of 90 degrees gives yscale 1, as the tangent of 45 degrees is 1; an aspect (width
    // over height) of 2 then halves xscale to 0.5.
    const float yscale = 1.0f / std::tan(fovy / 2.0f);
    const float xscale = yscale / aspect;
    // The 1 in the third row copies view depth z into w, so after the divide depth is q × (z - zn)
    // / z. With zn = 1 and zf = 101, q is 1.01 and z = 2 already maps to 0.505: most precision
    // lies close to the near plane. zn and zf must differ.
    const float q = zf / (zf - zn);
    *out = D3DXMATRIX(xscale, 0, 0, 0, 0, yscale, 0, 0, 0, 0, q, 1, 0, 0, -zn * q, 0);
    return out;
}

// The volume is centred on the view axis, so with w = 800 an x of 400 maps to 1. Depth becomes (z
// - zn) / (zf - zn), linear because w stays 1; w, h and zf - zn must be nonzero.
D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float w, float h, float zn, float zf) {
    *out = D3DXMATRIX(2.0f / w, 0, 0, 0, 0, 2.0f / h, 0, 0, 0, 0, 1.0f / (zf - zn), 0, 0, 0, zn / (zn - zf), 1);
    return out;
}

float D3DXVec3Length(const D3DXVECTOR3* v) { return std::sqrt(D3DXVec3LengthSq(v)); }
float D3DXVec3LengthSq(const D3DXVECTOR3* v) { return v->x * v->x + v->y * v->y + v->z * v->z; }
float D3DXVec3Dot(const D3DXVECTOR3* a, const D3DXVECTOR3* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }

// The order of the operands sets the sign: x cross y gives +z, and swapping them gives -z.
// D3DXMatrixLookAtLH depends on this.
D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    *out = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
    return out;
}

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
    // Taken before out is written, so normalizing in place works. The test below also turns a NaN
    // length into the zero vector.
    const float length = D3DXVec3Length(v);
    *out = length > 0.0f ? *v / length : D3DXVECTOR3();
    return out;
}

// s is not clamped, so values outside 0..1 extrapolate along the line through a and b.
D3DXVECTOR3* D3DXVec3Lerp(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b, float s) {
    *out = *a + (*b - *a) * s;
    return out;
}

D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    const D3DXVECTOR4 p(v->x, v->y, v->z, 1.0f);
    return D3DXVec4Transform(out, &p, m);
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    // A perspective matrix leaves depth in w, and the divide brings the point back to three
    // dimensions: (2, 4, 6, 2) becomes (1, 2, 3). When w is 0 there is no finite point, and the
    // zero vector is returned.
    D3DXVECTOR4 r;
    D3DXVec3Transform(&r, v, m);
    *out = r.w != 0.0f ? D3DXVECTOR3(r.x / r.w, r.y / r.w, r.z / r.w) : D3DXVECTOR3();
    return out;
}

// Leaves out the fourth row, so translation has no effect. The result is not renormalized, and
// under non-uniform scaling a surface normal stays perpendicular only if m is the inverse
// transpose.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    *out = {v->x * m->_11 + v->y * m->_21 + v->z * m->_31, v->x * m->_12 + v->y * m->_22 + v->z * m->_32,
            v->x * m->_13 + v->y * m->_23 + v->z * m->_33};
    return out;
}

namespace {
// Multiplies world, view, projection in that order, the reverse of the parameter list. A null
// matrix is skipped, which equals multiplying by the identity.
D3DXMATRIX WorldViewProjection(const D3DXMATRIX* projection, const D3DXMATRIX* view, const D3DXMATRIX* world) {
    D3DXMATRIX r;
    D3DXMatrixIdentity(&r);
    if (world) r = *world;
    if (view) r = r * *view;
    if (projection) r = r * *projection;
    return r;
}
}  // namespace

D3DXVECTOR3* D3DXVec3Project(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DVIEWPORT9* viewport,
                             const D3DXMATRIX* projection, const D3DXMATRIX* view, const D3DXMATRIX* world) {
    const D3DXMATRIX m = WorldViewProjection(projection, view, world);
    D3DXVECTOR3 ndc;
    D3DXVec3TransformCoord(&ndc, v, &m);
    // Without a viewport the caller gets the normalized coordinates themselves. Otherwise x and y
    // go from -1..1 to pixels, with y flipped because rows count downward: in a 640 × 480 viewport
    // at the origin, (0, 1) becomes (320, 0).
    if (!viewport) {
        *out = ndc;
        return out;
    }
    *out = {viewport->X + (1.0f + ndc.x) * viewport->Width / 2.0f,
            viewport->Y + (1.0f - ndc.y) * viewport->Height / 2.0f,
            viewport->MinZ + ndc.z * (viewport->MaxZ - viewport->MinZ)};
    return out;
}

D3DXVECTOR3* D3DXVec3Unproject(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DVIEWPORT9* viewport,
                               const D3DXMATRIX* projection, const D3DXMATRIX* view, const D3DXMATRIX* world) {
    D3DXMATRIX m = WorldViewProjection(projection, view, world);
    // Inverts in place, which D3DXMatrixInverse permits. A singular chain returns null and leaves
    // out unwritten, so callers must check the result.
    if (!D3DXMatrixInverse(&m, nullptr, &m)) return nullptr;
    D3DXVECTOR3 ndc = *v;
    if (viewport) {
        const float depth = viewport->MaxZ - viewport->MinZ;
        // Undoes the viewport mapping of D3DXVec3Project: with 640 × 480 at the origin, pixel
        // (320, 0) goes back to (0, 1). Width and Height must be nonzero, while an empty depth
        // range is caught and gives depth 0.
        ndc = {2.0f * (v->x - viewport->X) / viewport->Width - 1.0f,
               1.0f - 2.0f * (v->y - viewport->Y) / viewport->Height,
               depth != 0.0f ? (v->z - viewport->MinZ) / depth : 0.0f};
    }
    // The divide by w is needed here too, because the inverse of a perspective matrix generally
    // yields a w other than 1.
    return D3DXVec3TransformCoord(out, &ndc, &m);
}

float D3DXVec4Dot(const D3DXVECTOR4* a, const D3DXVECTOR4* b) {
    return a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
}

// Each component is the dot product of v with one column of m. The four sums are finished before
// the assignment, so out may be v.
D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* out, const D3DXVECTOR4* v, const D3DXMATRIX* m) {
    *out = {v->x * m->_11 + v->y * m->_21 + v->z * m->_31 + v->w * m->_41,
            v->x * m->_12 + v->y * m->_22 + v->z * m->_32 + v->w * m->_42,
            v->x * m->_13 + v->y * m->_23 + v->z * m->_33 + v->w * m->_43,
            v->x * m->_14 + v->y * m->_24 + v->z * m->_34 + v->w * m->_44};
    return out;
}
