// The D3DX math functions against values worked out by hand in D3D's left-handed, row-vector terms.
#include <gtest/gtest.h>

#include "platform/gfx/D3DXMath.h"

namespace {

// Takes the elements row by row: index 6 is row 1, column 2, reported as _23. A list shorter than
// 16 checks only the leading elements.
void ExpectMatrix(const D3DXMATRIX& m, std::initializer_list<float> expected, float tolerance = 1e-5f) {
    int i = 0;
    for (float e : expected) {
        EXPECT_NEAR(m.m[i / 4][i % 4], e, tolerance) << "element _" << (i / 4 + 1) << (i % 4 + 1);
        ++i;
    }
}

void ExpectVector(const D3DXVECTOR3& v, float x, float y, float z, float tolerance = 1e-4f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

TEST(D3DXMath, LookAtLooksDownPlusZWithXToTheRight) {
    D3DXMATRIX view;
    D3DXVECTOR3 eye(0, 0, -5), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    // The eye stands 5 units behind the origin, so the last row moves the origin to view depth 5.
    ExpectMatrix(view, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1});
    // Looking along +x with y up: +x is ahead (view z) and +z is on the left (negative view x).
    eye = {0, 0, 0}, at = {1, 0, 0};
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    ExpectMatrix(view, {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1});
}

TEST(D3DXMath, PerspectiveMapsNearToDepthZeroAndFarToOne) {
    D3DXMATRIX p;
    D3DXMatrixPerspectiveFovLH(&p, D3DX_PI / 2, 1.0f, 1.0f, 101.0f);
    // Half of the 90 degree angle has tangent 1, which gives both scales. Depth uses far / (far -
    // near) = 101 / 100 = 1.01, and the last row holds minus near times that.
    ExpectMatrix(p, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0});
    D3DXMatrixPerspectiveFovLH(&p, D3DX_PI / 4, 800.0f / 600.0f, 1.0f, 5000.0f);
    EXPECT_NEAR(p._22, 2.4142135f, 1e-5f);        // 1 / tan(π/8)
    EXPECT_NEAR(p._22 / p._11, 1.3333334f, 1e-5f);  // the aspect ratio
    D3DXVECTOR3 out;
    const D3DXVECTOR3 farPoint(0, 0, 5000);
    // Divides by the resulting w, here 5000, so the far plane lands on depth 1.
    D3DXVec3TransformCoord(&out, &farPoint, &p);
    EXPECT_NEAR(out.z, 1.0f, 1e-5f);
}

TEST(D3DXMath, RotationAboutAnAxisIsLeftHandedAndNormalisesTheAxis) {
    D3DXMATRIX r;
    const D3DXVECTOR3 z2(0, 0, 2), x(1, 0, 0), y(0, 1, 0);
    D3DXVECTOR4 out;
    // The axis has length 2; without normalising it the matrix would scale as well as turn. A
    // quarter turn takes +x to +y.
    D3DXMatrixRotationAxis(&r, &z2, D3DX_PI / 2);
    D3DXVec3Transform(&out, &x, &r);
    EXPECT_NEAR(out.x, 0, 1e-6f);
    EXPECT_NEAR(out.y, 1, 1e-6f);
    EXPECT_NEAR(out.w, 1, 1e-6f);
    D3DXMatrixRotationAxis(&r, &x, D3DX_PI / 2);
    D3DXVec3Transform(&out, &y, &r);
    EXPECT_NEAR(out.y, 0, 1e-6f);
    EXPECT_NEAR(out.z, 1, 1e-6f);
    D3DXMATRIX rz;
    // The rotation about z serves as reference for the general one. At 0.7 sine and cosine differ,
    // so swapped or wrongly signed elements would show.
    D3DXMatrixRotationZ(&rz, 0.7f);
    D3DXMatrixRotationAxis(&r, &z2, 0.7f);
    ExpectMatrix(r, {rz._11, rz._12, rz._13, 0, rz._21, rz._22, rz._23, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}

TEST(D3DXMath, InverseUndoesScaleThenTranslateAndRefusesSingularMatrices) {
    D3DXMATRIX s, t, m, inv;
    D3DXMatrixScaling(&s, 2, 4, 8);
    D3DXMatrixTranslation(&t, 1, 2, 3);
    // With row vectors the left factor acts first, so this scales and then translates.
    D3DXMatrixMultiply(&m, &s, &t);
    float det = 0;
    ASSERT_EQ(D3DXMatrixInverse(&inv, &det, &m), &inv);
    EXPECT_FLOAT_EQ(det, 64.0f);
    // The determinant is 2 * 4 * 8 = 64. Undoing the move comes first, so the last row is divided
    // by the scales: -1/2, -2/4, -3/8.
    ExpectMatrix(inv, {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, -0.5f, -0.5f, -0.375f, 1});
    D3DXMATRIX product = m * inv;
    ExpectMatrix(product, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    // A zero scale on y makes the determinant zero; the call must then return null and leave its
    // output as it was.
    D3DXMatrixScaling(&s, 1, 0, 1);
    D3DXMATRIX untouched = t;
    EXPECT_EQ(D3DXMatrixInverse(&untouched, &det, &s), nullptr);
    EXPECT_EQ(untouched, t);
}

TEST(D3DXMath, UnprojectTurnsPixelsIntoPointsOnTheNearPlane) {
    const D3DVIEWPORT9 vp{0, 0, 800, 600, 0.0f, 1.0f};
    D3DXMATRIX p, identity;
    D3DXMatrixPerspectiveFovLH(&p, D3DX_PI / 4, 800.0f / 600.0f, 1.0f, 10000.0f);
    D3DXMatrixIdentity(&identity);
    D3DXVECTOR3 out;
    const D3DXVECTOR3 centre(400, 300, 0), corner(0, 0, 0);
    D3DXVec3Unproject(&out, &centre, &vp, &p, &identity, &identity);
    ExpectVector(out, 0, 0, 1);
    D3DXVec3Unproject(&out, &corner, &vp, &p, &identity, &identity);   // top-left: left and up
    // At distance 1 the near plane reaches tan(22.5°) = 0.41421356 up, and that times the aspect
    // ratio sideways. Pixel y grows downwards, so row 0 has positive y.
    ExpectVector(out, -0.41421356f * 800.0f / 600.0f, 0.41421356f, 1);
    // Through a view and a world, Project undoes Unproject.
    D3DXMATRIX view, world;
    const D3DXVECTOR3 eye(3, 4, -20), at(0, 1, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixTranslation(&world, 5, -2, 7);
    const D3DXVECTOR3 pixel(123, 456, 0.01f);
    D3DXVECTOR3 back;
    D3DXVec3Unproject(&out, &pixel, &vp, &p, &view, &world);
    D3DXVec3Project(&back, &out, &vp, &p, &view, &world);
    // The tolerance is wider because the rounding of two float transforms is magnified to pixel
    // scale.
    ExpectVector(back, 123, 456, 0.01f, 2e-3f);
}

TEST(D3DXMath, VectorHelpers) {
    D3DXVECTOR3 v(3, 0, 4), n;
    D3DXVec3Normalize(&n, &v);
    ExpectVector(n, 0.6f, 0, 0.8f);
    const D3DXVECTOR3 zero;
    D3DXVec3Normalize(&n, &zero);
    ExpectVector(n, 0, 0, 0);
    D3DXMATRIX t;
    D3DXMatrixTranslation(&t, 10, 20, 30);
    const D3DXVECTOR3 p(1, 2, 3);
    D3DXVECTOR4 out;
    // A three-component point is taken with w = 1, so the translation is added in full: 1 + 10 =
    // 11.
    D3DXVec3Transform(&out, &p, &t);
    EXPECT_EQ(out, D3DXVECTOR4(11, 22, 33, 1));
    D3DXVec3TransformNormal(&n, &p, &t);   // directions ignore the translation
    ExpectVector(n, 1, 2, 3);
    const D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0);
    D3DXVec3Cross(&n, &x, &y);
    ExpectVector(n, 0, 0, 1);
}

TEST(D3DXMath, CatmullRomPassesThroughTheInnerPointsAndBendsWithTheOuterOnes) {
    const D3DXVECTOR3 a(0, 0, 0), b(0, 10, 0), c(1, 20, 0), d(3, 30, 0);
    D3DXVECTOR3 out;
    // At s = 0 the curve is at the second point and at s = 1 at the third.
    D3DXVec3CatmullRom(&out, &a, &b, &c, &d, 0.0f);
    ExpectVector(out, 0, 10, 0);
    D3DXVec3CatmullRom(&out, &a, &b, &c, &d, 1.0f);
    ExpectVector(out, 1, 20, 0);
    // x: 0.5·((3s³ − 5s² + 2)·0 + (−3s³ + 4s² + s)·1 + (s³ − s²)·3) at s = ½ = 0.375; y lies on a line.
    D3DXVec3CatmullRom(&out, &a, &b, &c, &d, 0.5f);
    // The weights of c and d give 1.125 * 1 - 0.125 * 3 = 0.75, and half of that is 0.375.
    ExpectVector(out, 0.375f, 15, 0);
    const D3DXVECTOR4 a4(0, 0, 0, 1), b4(0, 0, 0, 1), c4(1, 0, 0, 1), d4(3, 0, 0, 1);
    D3DXVECTOR4 out4;
    D3DXVec4CatmullRom(&out4, &a4, &b4, &c4, &d4, 0.5f);
    EXPECT_NEAR(out4.x, 0.375f, 1e-6f);
    // The four weights sum to one, so a w of 1 in all points stays 1.
    EXPECT_NEAR(out4.w, 1.0f, 1e-6f);
}

}  // namespace
