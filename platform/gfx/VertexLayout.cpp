/*
 * Translates between FVF codes, vertex declarations and the attribute list that GL needs.
 * LayoutFromFvf and LayoutFromDeclaration both build a VertexLayout through Add, which keeps the
 * attribute list and its presence bits in step. DeclarationFromFvf lays out the same parts at the
 * same offsets as LayoutFromFvf, and FvfFromDeclaration uses it to prove its own guess. A change
 * to the order or size of an FVF part therefore has to be made in both FVF walks.
 */
#include "platform/gfx/VertexLayout.h"

#include <algorithm>

namespace platform::gfx {

// Attributes are mixed in list order, so the same attributes added in another order give another
// key.
std::uint64_t VertexLayout::FormatKey() const {
    std::uint64_t h = 1469598103934665603ull;   // FNV-1a over the attribute formats
    auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    for (const VertexAttribute& a : attributes) {
        mix(a.location);
        mix(static_cast<std::uint64_t>(a.size));
        mix(a.type);
        mix(a.normalized);
        mix(a.offset);
    }
    // XYZRHW and XYZW produce the same position attribute, four floats at offset 0, so this flag
    // is what separates their keys.
    mix(transformed);
    return h;
}

namespace {

void Add(VertexLayout& l, GLuint location, GLint size, GLenum type, bool normalized, GLuint offset) {
    l.attributes.push_back({location, size, type, normalized, offset});
    // LayoutFromDeclaration reads this bit to detect a location already filled, so attributes must
    // be added through here.
    l.present |= 1u << location;
}

// Each set has two bits from bit 16 upwards, so set 1 uses bits 18 and 19. Two components is the
// code 0, which the default covers: an FVF without size bits has pairs.
int FvfTexSize(DWORD fvf, unsigned set) {
    switch ((fvf >> (16 + set * 2)) & 3) {
        case D3DFVF_TEXTUREFORMAT1: return 1;
        case D3DFVF_TEXTUREFORMAT3: return 3;
        case D3DFVF_TEXTUREFORMAT4: return 4;
        default: return 2;
    }
}

// The codes step by two: 0x6 gives (6 - 4) / 2 = 1, 0xA gives 3 and 0xE gives 5. Codes outside the
// range, plain XYZ among them, give 0.
int PositionWeights(DWORD position) {
    // XYZB1 … XYZB5 are 0x6 … 0xE: the number of blend weights after the three position floats.
    return position >= 0x6 && position <= 0xE ? static_cast<int>((position - 0x4) / 2) : 0;
}

}  // namespace

// Walks the parts in the fixed order in which an FVF vertex stores them, with offset as the
// running end of what is placed. XYZ, a normal and one two-component texture set land at 0, 12 and
// 24, and the stride is 32.
VertexLayout LayoutFromFvf(DWORD fvf) {
    VertexLayout l;
    GLuint offset = 0;
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    if (position == D3DFVF_XYZRHW || position == D3DFVF_XYZW) {
        Add(l, kAttrPosition, 4, GL_FLOAT, false, offset);
        l.transformed = position == D3DFVF_XYZRHW;
        offset += 16;
    } else if (position) {
        Add(l, kAttrPosition, 3, GL_FLOAT, false, offset);
        offset += 12;
        if (const int weights = PositionWeights(position)) {
            // A GL attribute has at most four components, so XYZB5 exposes four weights while the
            // offset still advances by all 20 bytes.
            Add(l, kAttrBlendWeight, std::min(weights, 4), GL_FLOAT, false, offset);
            offset += 4 * weights;
        }
    }
    if (fvf & D3DFVF_NORMAL) Add(l, kAttrNormal, 3, GL_FLOAT, false, offset), offset += 12;
    if (fvf & D3DFVF_PSIZE) Add(l, kAttrPointSize, 1, GL_FLOAT, false, offset), offset += 4;
    // A D3DCOLOR lies in memory as blue, green, red, alpha. GL_BGRA restores the order, and GL
    // accepts it as a size only with normalized set.
    if (fvf & D3DFVF_DIFFUSE) Add(l, kAttrColor0, GL_BGRA, GL_UNSIGNED_BYTE, true, offset), offset += 4;
    if (fvf & D3DFVF_SPECULAR) Add(l, kAttrColor1, GL_BGRA, GL_UNSIGNED_BYTE, true, offset), offset += 4;
    // The count field has four bits and can say up to 15. The limit of 8 keeps i inside texSize
    // and the locations below kAttrTangent.
    const unsigned sets = std::min<unsigned>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, 8);
    for (unsigned i = 0; i < sets; ++i) {
        const int size = FvfTexSize(fvf, i);
        Add(l, kAttrTexCoord0 + i, size, GL_FLOAT, false, offset);
        l.texSize[i] = static_cast<std::uint8_t>(size);
        offset += 4 * size;
    }
    l.fvfStride = offset;
    return l;
}

// Builds into a local layout, so *out is untouched when the result is false. A null list gives an
// empty layout and true, and fvfStride stays 0 on this path.
bool LayoutFromDeclaration(const D3DVERTEXELEMENT9* e, VertexLayout* out) {
    VertexLayout l;
    for (; e && e->Stream != 0xFF; ++e) {
        if (e->Stream != 0) return false;   // one stream is all this system feeds
        GLint size = 0;
        GLenum type = GL_FLOAT;
        bool normalized = false;
        switch (e->Type) {
            case D3DDECLTYPE_FLOAT1: size = 1; break;
            case D3DDECLTYPE_FLOAT2: size = 2; break;
            case D3DDECLTYPE_FLOAT3: size = 3; break;
            case D3DDECLTYPE_FLOAT4: size = 4; break;
            case D3DDECLTYPE_D3DCOLOR: size = GL_BGRA, type = GL_UNSIGNED_BYTE, normalized = true; break;
            case D3DDECLTYPE_UBYTE4: size = 4, type = GL_UNSIGNED_BYTE; break;
            case D3DDECLTYPE_UBYTE4N: size = 4, type = GL_UNSIGNED_BYTE, normalized = true; break;
            case D3DDECLTYPE_SHORT2: size = 2, type = GL_SHORT; break;
            case D3DDECLTYPE_SHORT4: size = 4, type = GL_SHORT; break;
            case D3DDECLTYPE_SHORT2N: size = 2, type = GL_SHORT, normalized = true; break;
            case D3DDECLTYPE_SHORT4N: size = 4, type = GL_SHORT, normalized = true; break;
            case D3DDECLTYPE_USHORT2N: size = 2, type = GL_UNSIGNED_SHORT, normalized = true; break;
            case D3DDECLTYPE_USHORT4N: size = 4, type = GL_UNSIGNED_SHORT, normalized = true; break;
            case D3DDECLTYPE_FLOAT16_2: size = 2, type = GL_HALF_FLOAT; break;
            case D3DDECLTYPE_FLOAT16_4: size = 4, type = GL_HALF_FLOAT; break;
            // The continue acts on the loop, not the switch, so an unused element is passed over
            // without being refused.
            case D3DDECLTYPE_UNUSED: continue;
            default: return false;
        }
        // kAttrCount means no location. A usage or index without a place keeps it, and the element
        // is then dropped, whereas an unknown type fails the whole declaration.
        GLuint location = kAttrCount;
        switch (e->Usage) {
            case D3DDECLUSAGE_POSITION: if (e->UsageIndex == 0) location = kAttrPosition; break;
            case D3DDECLUSAGE_POSITIONT: if (e->UsageIndex == 0) location = kAttrPosition, l.transformed = true; break;
            case D3DDECLUSAGE_NORMAL: if (e->UsageIndex == 0) location = kAttrNormal; break;
            case D3DDECLUSAGE_COLOR: if (e->UsageIndex < 2) location = kAttrColor0 + e->UsageIndex; break;
            case D3DDECLUSAGE_TEXCOORD:
                if (e->UsageIndex < 8) {
                    location = kAttrTexCoord0 + e->UsageIndex;
                    // GL_BGRA is an enum value rather than a count, so a colour used as a texture
                    // coordinate is recorded as four components.
                    l.texSize[e->UsageIndex] = static_cast<std::uint8_t>(size == GL_BGRA ? 4 : size);
                }
                break;
            case D3DDECLUSAGE_TANGENT: if (e->UsageIndex == 0) location = kAttrTangent; break;
            case D3DDECLUSAGE_BINORMAL: if (e->UsageIndex == 0) location = kAttrBinormal; break;
            case D3DDECLUSAGE_BLENDWEIGHT: if (e->UsageIndex == 0) location = kAttrBlendWeight; break;
            case D3DDECLUSAGE_PSIZE: if (e->UsageIndex == 0) location = kAttrPointSize; break;
            default: break;
        }
        if (location == kAttrCount || (l.present & (1u << location))) continue;   // nothing reads it
        Add(l, location, size, type, normalized, e->Offset);
    }
    *out = std::move(l);
    return true;
}

// Follows the same part order as LayoutFromFvf. The byte count goes to add apart from the type
// because the two can differ for blend weights.
std::vector<D3DVERTEXELEMENT9> DeclarationFromFvf(DWORD fvf) {
    std::vector<D3DVERTEXELEMENT9> d;
    WORD offset = 0;
    auto add = [&](BYTE type, BYTE usage, BYTE index, WORD bytes) {
        d.push_back({0, offset, type, D3DDECLMETHOD_DEFAULT, usage, index});
        offset = static_cast<WORD>(offset + bytes);
    };
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    if (position == D3DFVF_XYZRHW) add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0, 16);
    else if (position == D3DFVF_XYZW) add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION, 0, 16);
    else if (position) {
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0, 12);
        // The FLOAT types are consecutive, so FLOAT1 plus the count less one names the type: three
        // weights give FLOAT3. Five weights are declared as FLOAT4 but still advance 20 bytes.
        if (const int w = PositionWeights(position))
            add(static_cast<BYTE>(D3DDECLTYPE_FLOAT1 + std::min(w, 4) - 1), D3DDECLUSAGE_BLENDWEIGHT, 0,
                static_cast<WORD>(4 * w));
    }
    if (fvf & D3DFVF_NORMAL) add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0, 12);
    if (fvf & D3DFVF_PSIZE) add(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0, 4);
    if (fvf & D3DFVF_DIFFUSE) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0, 4);
    if (fvf & D3DFVF_SPECULAR) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1, 4);
    const unsigned sets = std::min<unsigned>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, 8);
    for (unsigned i = 0; i < sets; ++i) {
        const int size = FvfTexSize(fvf, i);
        add(static_cast<BYTE>(D3DDECLTYPE_FLOAT1 + size - 1), D3DDECLUSAGE_TEXCOORD, static_cast<BYTE>(i),
            static_cast<WORD>(4 * size));
    }
    d.push_back(D3DDECL_END());
    return d;
}

// Gathers a candidate code from the usages without looking at offsets or order, then expands it
// with DeclarationFromFvf and compares. The loose first pass can only propose; any difference in
// the comparison gives 0.
DWORD FvfFromDeclaration(const D3DVERTEXELEMENT9* elements) {
    // Try the FVF whose declaration matches element for element.
    DWORD fvf = 0;
    unsigned sets = 0;
    DWORD sizes = 0;
    for (const D3DVERTEXELEMENT9* e = elements; e && e->Stream != 0xFF; ++e) {
        switch (e->Usage) {
            case D3DDECLUSAGE_POSITION: fvf |= e->Type == D3DDECLTYPE_FLOAT4 ? D3DFVF_XYZW : D3DFVF_XYZ; break;
            case D3DDECLUSAGE_POSITIONT: fvf |= D3DFVF_XYZRHW; break;
            case D3DDECLUSAGE_NORMAL: fvf |= D3DFVF_NORMAL; break;
            case D3DDECLUSAGE_PSIZE: fvf |= D3DFVF_PSIZE; break;
            case D3DDECLUSAGE_COLOR: fvf |= e->UsageIndex == 0 ? D3DFVF_DIFFUSE : D3DFVF_SPECULAR; break;
            case D3DDECLUSAGE_TEXCOORD: {
                // FLOAT1 to FLOAT4 give 1 to 4. Other types set no size bits, so the candidate
                // claims a FLOAT2 and the comparison below rejects it.
                const int size = e->Type - D3DDECLTYPE_FLOAT1 + 1;
                if (size == 1) sizes |= D3DFVF_TEXCOORDSIZE1(sets);
                if (size == 3) sizes |= D3DFVF_TEXCOORDSIZE3(sets);
                if (size == 4) sizes |= D3DFVF_TEXCOORDSIZE4(sets);
                ++sets;
                break;
            }
            // Usages without a case here, blend weights among them, end the search at once.
            default: return 0;
        }
    }
    fvf |= (sets << D3DFVF_TEXCOUNT_SHIFT) | sizes;
    const std::vector<D3DVERTEXELEMENT9> check = DeclarationFromFvf(fvf);
    // A shorter input is not read past its end: its marker has stream 0xFF where an element with
    // stream 0 is expected, which returns 0.
    for (std::size_t i = 0; i < check.size(); ++i) {
        const D3DVERTEXELEMENT9& a = check[i];
        const D3DVERTEXELEMENT9& b = elements[i];
        if (a.Stream != b.Stream || a.Offset != b.Offset || a.Type != b.Type || a.Usage != b.Usage ||
            a.UsageIndex != b.UsageIndex)
            return 0;
        if (a.Stream == 0xFF) break;
    }
    return fvf;
}

}  // namespace platform::gfx
