/*
 * Measures and searches vertex declarations, and converts single elements between vertex bytes and
 * four floats. ElementSize supplies the byte counts that both Stride and the float copies rely on.
 * Conversion covers FLOAT1 to FLOAT4 and D3DCOLOR; other types read as 0, 0, 0, 1 and are left
 * unchanged by a write.
 */
#include "platform/gfx/VertexElements.h"

#include <algorithm>
#include <cstring>

namespace platform::gfx {

UINT ElementSize(BYTE type) {
    switch (type) {
        case D3DDECLTYPE_FLOAT1: return 4;
        case D3DDECLTYPE_FLOAT2: return 8;
        case D3DDECLTYPE_FLOAT3: return 12;
        case D3DDECLTYPE_FLOAT4: return 16;
        case D3DDECLTYPE_SHORT4: case D3DDECLTYPE_SHORT4N: case D3DDECLTYPE_USHORT4N: case D3DDECLTYPE_FLOAT16_4: return 8;
        case D3DDECLTYPE_UNUSED: return 0;
        default: return 4;
    }
}

// Takes the furthest element end, so order and gaps do not matter: a FLOAT3 at 0 and a FLOAT2 at
// 12 give 20.
UINT Stride(const Declaration& d) {
    UINT stride = 0;
    for (const D3DVERTEXELEMENT9& e : d)
        if (e.Stream != 0xFF) stride = std::max<UINT>(stride, e.Offset + ElementSize(e.Type));
    return stride;
}

const D3DVERTEXELEMENT9* FindElement(const Declaration& d, BYTE usage, BYTE index) {
    for (const D3DVERTEXELEMENT9& e : d)
        if (e.Stream != 0xFF && e.Usage == usage && e.UsageIndex == index) return &e;
    return nullptr;
}

void ReadElement(const std::uint8_t* p, BYTE type, float out[4]) {
    // Components the type lacks keep these defaults: a FLOAT2 leaves z at 0 and w at 1.
    out[0] = out[1] = out[2] = 0.0f, out[3] = 1.0f;
    if (IsFloat(type)) {
        std::memcpy(out, p, ElementSize(type));
    } else if (type == D3DDECLTYPE_D3DCOLOR) {
        D3DCOLOR c;
        std::memcpy(&c, p, 4);
        out[0] = ((c >> 16) & 0xFF) / 255.0f, out[1] = ((c >> 8) & 0xFF) / 255.0f, out[2] = (c & 0xFF) / 255.0f;
        out[3] = (c >> 24) / 255.0f;
    }
}

void WriteElement(std::uint8_t* p, BYTE type, const float in[4]) {
    if (IsFloat(type)) {
        std::memcpy(p, in, ElementSize(type));
    } else if (type == D3DDECLTYPE_D3DCOLOR) {
        // Clamping keeps a channel from spilling into its neighbour once shifted; adding 0.5
        // rounds, so 0.5 becomes 128.
        auto byte = [](float f) { return static_cast<D3DCOLOR>(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); };
        const D3DCOLOR c = byte(in[3]) << 24 | byte(in[0]) << 16 | byte(in[1]) << 8 | byte(in[2]);
        std::memcpy(p, &c, 4);
    }
}

}  // namespace platform::gfx
