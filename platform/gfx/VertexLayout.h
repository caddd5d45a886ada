// The vertex inputs of a draw: FVF codes and vertex declarations decoded into attributes at the fixed
// locations every program of the device reads, and back.
#pragma once
#include <epoxy/gl.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gfx/D3D9.h"

namespace platform::gfx {

// Attribute locations every program of the device uses, fixed by the component's meaning.
enum AttributeLocation : GLuint {
    kAttrPosition = 0,
    kAttrNormal = 1,
    kAttrColor0 = 2,       // diffuse
    kAttrColor1 = 3,       // specular
    kAttrTexCoord0 = 4,    // … kAttrTexCoord0 + 7
    kAttrTangent = 12,
    kAttrBinormal = 13,
    kAttrBlendWeight = 14,
    kAttrPointSize = 15,
    kAttrCount = 16,
};

struct VertexAttribute {
    GLuint location;
    GLint size;          // components, or GL_BGRA for a D3DCOLOR
    GLenum type;
    bool normalized;
    GLuint offset;       // bytes from the vertex start
};

// The attributes of a layout, at most one per location: in place, since the device makes a layout at
// every change of FVF.
class AttributeList {
public:
    void push_back(const VertexAttribute& a) { m_items[m_count++] = a; }
    const VertexAttribute* begin() const { return m_items.data(); }
    const VertexAttribute* end() const { return m_items.data() + m_count; }
    std::size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    const VertexAttribute& operator[](std::size_t i) const { return m_items[i]; }

private:
    std::array<VertexAttribute, kAttrCount> m_items{};
    std::size_t m_count = 0;
};

// The vertex inputs of a draw on stream 0.
struct VertexLayout {
    AttributeList attributes;   // each location once (`present` says which)
    std::uint32_t present = 0;       // bit per AttributeLocation
    std::uint8_t texSize[8] = {};    // components of each texture coordinate set, 0 if absent
    bool transformed = false;        // pre-transformed positions (XYZRHW): not drawn by this device
    UINT fvfStride = 0;              // the stride an FVF implies

    bool Has(AttributeLocation l) const { return present & (1u << l); }
    // A key that identifies the layout's format (not its stride) for VAO and program caches.
    std::uint64_t FormatKey() const;
};

VertexLayout LayoutFromFvf(DWORD fvf);
// False when an element has a type or usage the device cannot feed.
bool LayoutFromDeclaration(const D3DVERTEXELEMENT9* elements, VertexLayout* layout);
// The FVF a declaration is equivalent to, or 0.
DWORD FvfFromDeclaration(const D3DVERTEXELEMENT9* elements);
// The declaration of an FVF code (ends with D3DDECL_END()).
std::vector<D3DVERTEXELEMENT9> DeclarationFromFvf(DWORD fvf);

}  // namespace platform::gfx
