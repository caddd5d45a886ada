// Flat colours from the vertex Direct3D takes them from, on a context that takes them from the last vertex of
// each primitive (OpenGL ES without GL_EXT_provoking_vertex, and WebGL): a flat draw's triangles are listed
// again with that vertex last, each one's vertices turned round so its winding stays, and drawn as a list.
// Direct3D takes a triangle's first vertex, and a fan triangle's second (the first after the centre).
#pragma once
#include <epoxy/gl.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gfx/D3D9.h"
#include "platform/gfx/VertexLayout.h"

namespace platform::gfx {

// Where the draw's i-th vertex is: its index (16 or 32 bits, null for a draw without indices) plus `base`.
struct DrawSequence {
    const std::uint8_t* indices = nullptr;
    bool wide = false;
    INT base = 0;
    GLuint At(UINT i) const;
};

// The draw's triangles as a GL_TRIANGLES index list in `out`, each with Direct3D's flat-colour vertex last.
// False for points and lines, which are drawn as they are.
bool FirstVertexLast(D3DPRIMITIVETYPE type, UINT primitiveCount, const DrawSequence& sequence, std::vector<GLuint>& out);

// Whether the colour inputs of `layout` differ among the listed vertices of `vertices` (`bytes` long, `stride`
// apart): where they do not, the order cannot change a flat colour. True when a vertex lies outside.
bool ColoursVary(const std::uint8_t* vertices, std::size_t bytes, UINT stride, const VertexLayout& layout,
                 const std::vector<GLuint>& list);

}  // namespace platform::gfx
