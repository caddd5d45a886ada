#include "platform/gfx/FlatOrder.h"

#include <cstring>

namespace platform::gfx {

GLuint DrawSequence::At(UINT i) const {
    GLuint v = i;
    if (indices) {
        if (wide) std::memcpy(&v, indices + 4 * static_cast<std::size_t>(i), 4);
        else {
            std::uint16_t s;
            std::memcpy(&s, indices + 2 * static_cast<std::size_t>(i), 2);
            v = s;
        }
    }
    return static_cast<GLuint>(static_cast<std::int64_t>(v) + base);
}

bool FirstVertexLast(D3DPRIMITIVETYPE type, UINT primitiveCount, const DrawSequence& seq, std::vector<GLuint>& out) {
    out.clear();
    auto put = [&](UINT a, UINT b, UINT c) {   // a triangle as drawn, the flat-colour vertex `c`
        out.push_back(seq.At(a));
        out.push_back(seq.At(b));
        out.push_back(seq.At(c));
    };
    for (UINT k = 0; k < primitiveCount; ++k) {
        switch (type) {
            case D3DPT_TRIANGLELIST: put(3 * k + 1, 3 * k + 2, 3 * k); break;   // (0, 1, 2) turned round
            // Strips alternate: even triangles wind (k, k+1, k+2), odd ones (k+1, k, k+2).
            case D3DPT_TRIANGLESTRIP:
                if (k % 2 == 0) put(k + 1, k + 2, k);
                else put(k + 2, k + 1, k);
                break;
            case D3DPT_TRIANGLEFAN: put(k + 2, 0, k + 1); break;   // (0, k+1, k+2) turned round
            default: out.clear(); return false;
        }
    }
    return true;
}

namespace {

// Bytes of a colour input, 0 where its type is not one the device feeds colours with.
GLuint ColourBytes(const VertexAttribute& a) {
    if (a.size == GL_BGRA) return 4;
    if (a.type == GL_FLOAT) return 4 * static_cast<GLuint>(a.size);
    if (a.type == GL_UNSIGNED_BYTE) return static_cast<GLuint>(a.size);
    return 0;
}

}  // namespace

bool ColoursVary(const std::uint8_t* vertices, std::size_t bytes, UINT stride, const VertexLayout& layout,
                 const std::vector<GLuint>& list) {
    if (list.empty()) return false;
    for (const VertexAttribute& a : layout.attributes) {
        if (a.location != kAttrColor0 && a.location != kAttrColor1) continue;
        const GLuint width = ColourBytes(a);
        if (!vertices || width == 0) return true;
        const std::uint8_t* first = nullptr;
        for (const GLuint v : list) {
            const std::size_t at = static_cast<std::size_t>(v) * stride + a.offset;
            if (at + width > bytes) return true;
            if (!first) first = vertices + at;
            else if (std::memcmp(first, vertices + at, width) != 0) return true;
        }
    }
    return false;
}

}  // namespace platform::gfx
