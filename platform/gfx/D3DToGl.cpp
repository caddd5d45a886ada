/*
 * Translates Direct3D 9 state values, primitive types and colours into what GL calls take. Most
 * lookups search a small constant table linearly and fall back to a default, while the filters are
 * picked by comparing against the linear filter value. The functions are pure: they make no GL
 * calls and keep no state, so they can be called in any order.
 */
#include "platform/gfx/D3DToGl.h"

#include <algorithm>
#include <iterator>

namespace platform::gfx {

namespace {

struct EnumPair {
    DWORD d3d;
    GLenum gl;
};

// The array size is deduced from the table, so a row can be added without touching a count. The
// first matching row wins.
template <std::size_t N>
GLenum Find(const EnumPair (&table)[N], DWORD value, GLenum fallback) {
    const auto* it =
        std::find_if(std::begin(table), std::end(table), [value](const EnumPair& p) { return p.d3d == value; });
    return it == std::end(table) ? fallback : it->gl;
}

constexpr EnumPair kBlendFactors[] = {
    {D3DBLEND_ZERO, GL_ZERO},
    {D3DBLEND_ONE, GL_ONE},
    {D3DBLEND_SRCCOLOR, GL_SRC_COLOR},
    {D3DBLEND_INVSRCCOLOR, GL_ONE_MINUS_SRC_COLOR},
    {D3DBLEND_SRCALPHA, GL_SRC_ALPHA},
    {D3DBLEND_INVSRCALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {D3DBLEND_DESTALPHA, GL_DST_ALPHA},
    {D3DBLEND_INVDESTALPHA, GL_ONE_MINUS_DST_ALPHA},
    {D3DBLEND_DESTCOLOR, GL_DST_COLOR},
    {D3DBLEND_INVDESTCOLOR, GL_ONE_MINUS_DST_COLOR},
    {D3DBLEND_SRCALPHASAT, GL_SRC_ALPHA_SATURATE},
};

// Both APIs define subtract as source minus destination and reverse subtract as the opposite, so
// the operands need no swapping.
constexpr EnumPair kBlendEquations[] = {
    {D3DBLENDOP_ADD, GL_FUNC_ADD},
    {D3DBLENDOP_SUBTRACT, GL_FUNC_SUBTRACT},
    {D3DBLENDOP_REVSUBTRACT, GL_FUNC_REVERSE_SUBTRACT},
    {D3DBLENDOP_MIN, GL_MIN},
    {D3DBLENDOP_MAX, GL_MAX},
};

constexpr EnumPair kCompareFuncs[] = {
    {D3DCMP_NEVER, GL_NEVER},
    {D3DCMP_LESS, GL_LESS},
    {D3DCMP_EQUAL, GL_EQUAL},
    {D3DCMP_LESSEQUAL, GL_LEQUAL},
    {D3DCMP_GREATER, GL_GREATER},
    {D3DCMP_NOTEQUAL, GL_NOTEQUAL},
    {D3DCMP_GREATEREQUAL, GL_GEQUAL},
    {D3DCMP_ALWAYS, GL_ALWAYS},
};

constexpr EnumPair kWrapModes[] = {
    {D3DTADDRESS_WRAP, GL_REPEAT},
    {D3DTADDRESS_MIRROR, GL_MIRRORED_REPEAT},
    {D3DTADDRESS_CLAMP, GL_CLAMP_TO_EDGE},
    {D3DTADDRESS_BORDER, GL_CLAMP_TO_BORDER},
    {D3DTADDRESS_MIRRORONCE, GL_MIRROR_CLAMP_TO_EDGE},
};

// Minification by [linear within a level][mip filter: none, point, linear].
constexpr GLenum kMinFilters[2][3] = {
    {GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR},
    {GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR},
};

// Lists use extra 0, since their primitives share no vertices. Strips and fans add one vertex per
// primitive after the first few: 4 triangles in a strip take 4 × 1 + 2 = 6.
struct PrimitiveShape {
    D3DPRIMITIVETYPE type;
    GLenum mode;
    GLsizei perPrimitive, extra;   // vertices = count × perPrimitive + extra
};

constexpr PrimitiveShape kPrimitives[] = {
    {D3DPT_POINTLIST, GL_POINTS, 1, 0},
    {D3DPT_LINELIST, GL_LINES, 2, 0},
    {D3DPT_LINESTRIP, GL_LINE_STRIP, 1, 1},
    {D3DPT_TRIANGLELIST, GL_TRIANGLES, 3, 0},
    {D3DPT_TRIANGLESTRIP, GL_TRIANGLE_STRIP, 1, 2},
    {D3DPT_TRIANGLEFAN, GL_TRIANGLE_FAN, 1, 2},
};

}  // namespace

GLenum GlBlendFactor(DWORD blend) { return Find(kBlendFactors, blend, GL_ONE); }
GLenum GlBlendEquation(DWORD op) { return Find(kBlendEquations, op, GL_FUNC_ADD); }
GLenum GlCompareFunc(DWORD func) { return Find(kCompareFuncs, func, GL_ALWAYS); }
GLenum GlWrapMode(DWORD address) { return Find(kWrapModes, address, GL_REPEAT); }

GLenum GlWrapMode(DWORD address, const GlCaps& caps) {
    // Only these two modes depend on the capabilities; everything else goes through the plain
    // table.
    if (address == D3DTADDRESS_MIRRORONCE && !caps.mirrorClamp) return GL_MIRRORED_REPEAT;
    if (address == D3DTADDRESS_BORDER && !caps.borderClamp) return GL_CLAMP_TO_EDGE;
    return GlWrapMode(address);
}

// Every filter from linear up (anisotropic and the quad filters) filters linearly within a level.
GLenum GlMagFilter(DWORD magFilter) { return magFilter >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST; }

GLenum GlMinFilter(DWORD minFilter, DWORD mipFilter) {
    // Picks the column of kMinFilters. Without a mip filter the GL filter is one that reads the
    // base level only, so a texture without a mip chain can still be sampled.
    const int mip = mipFilter == D3DTEXF_POINT ? 1 : mipFilter >= D3DTEXF_LINEAR ? 2 : 0;
    return kMinFilters[minFilter >= D3DTEXF_LINEAR ? 1 : 0][mip];
}

GlPrimitive GlPrimitiveOf(D3DPRIMITIVETYPE type, UINT count) {
    const auto* it = std::find_if(std::begin(kPrimitives), std::end(kPrimitives),
                                  [type](const PrimitiveShape& p) { return p.type == type; });
    // Mode 0 is also the value of GL_POINTS, so the zero vertex count is what tells an unknown
    // type from a point list that has points.
    if (it == std::end(kPrimitives)) return {0, 0};
    return {it->mode, static_cast<GLsizei>(count) * it->perPrimitive + it->extra};
}

D3DCOLORVALUE ColorValue(D3DCOLOR c) {
    // The packed order is A, R, G, B from the top byte down, while the result is R, G, B, A.
    // 0x80FF0000 gives red 1, green and blue 0, and alpha 128 / 255, about 0.502.
    return {((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f, ((c >> 24) & 0xFF) / 255.0f};
}

}  // namespace platform::gfx
