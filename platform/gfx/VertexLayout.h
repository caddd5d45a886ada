// The vertex inputs of a draw: FVF codes and vertex declarations decoded into attributes at the fixed
// locations every program of the device reads, and back.
#pragma once
#include <epoxy/gl.h>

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

// The vertex inputs of a draw on stream 0.
struct VertexLayout {
    std::vector<VertexAttribute> attributes;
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
