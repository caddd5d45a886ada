// ID3DXBuffer: a block of bytes that D3DX hands out (compiler messages, mesh materials, remaps), and
// the lookup of the program's own resources by module, name and type as the D3DX loaders take them.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/D3D9.h"
#include "platform/res/Resource.h"

struct ID3DXBuffer : IUnknown {
    virtual LPVOID GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;
};
using LPD3DXBUFFER = ID3DXBuffer*;

HRESULT D3DXCreateBuffer(DWORD numBytes, LPD3DXBUFFER* buffer);

// Result codes of D3DX.
constexpr HRESULT MAKE_D3DXHRESULT(unsigned code) { return static_cast<HRESULT>(0x88760000u | code); }
constexpr HRESULT D3DXERR_INVALIDMESH = MAKE_D3DXHRESULT(2901);
constexpr HRESULT D3DXERR_CANNOTATTRSORT = MAKE_D3DXHRESULT(2902);
constexpr HRESULT D3DXERR_INVALIDDATA = MAKE_D3DXHRESULT(2905);

// Resource types given by number.
inline const LPCSTR RT_BITMAP = MAKEINTRESOURCEA(2);
inline const LPCSTR RT_RCDATA = MAKEINTRESOURCEA(10);

namespace platform::gfx {

// A buffer holding a copy of `size` bytes (null when the copy cannot be made).
ID3DXBuffer* NewBuffer(const void* data, std::size_t size);
ID3DXBuffer* NewTextBuffer(const std::string& text);   // with its terminating zero

// The bytes of a resource of the program. The module is always the program itself; `name` must be an
// integer resource name; `type` an integer type (RT_RCDATA, RT_BITMAP) or a type name such as "X".
std::optional<platform::res::Bytes> FindResource(HMODULE module, LPCSTR name, LPCSTR type);

// The whole file, or nothing when it cannot be read.
std::optional<std::vector<unsigned char>> ReadWholeFile(LPCSTR path);

}  // namespace platform::gfx
