#include "platform/gfx/D3DXMath.h"

namespace {
// 0.5 × ((−s³ + 2s² − s)·p0 + (3s³ − 5s² + 2)·p1 + (−3s³ + 4s² + s)·p2 + (s³ − s²)·p3), in float.
struct CatmullRomWeights {
    float w0, w1, w2, w3;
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
