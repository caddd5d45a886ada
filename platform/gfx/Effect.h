// D3DX effects on GL: an effect text of our own (resources/EffectFormat.md) with techniques, passes,
// parameters set by name, samplers and pass states, its GLSL functions compiled through the driver when
// the effect is created. A pass takes over the device's program while it is begun; a pass without a
// vertex function runs on the device's fixed-function vertex stage.
#pragma once
#include "platform/gfx/D3DXBuffer.h"
#include "platform/gfx/D3DXMath.h"

#include <cstddef>
#include <string>

// A handle names a technique or parameter: the pointer that Get…ByName gave, or the name itself.
using D3DXHANDLE = LPCSTR;

struct D3DXMACRO {
    LPCSTR Name;
    LPCSTR Definition;
};

struct ID3DXInclude;   // include handlers: the effect text has no includes, so none is ever called
struct ID3DXEffectPool;   // parameter sharing between effects: not supported, must be null
using LPD3DXINCLUDE = ID3DXInclude*;
using LPD3DXEFFECTPOOL = ID3DXEffectPool*;

// Begin flags: by default Begin saves every state the technique's passes change and End restores it.
constexpr DWORD D3DXFX_DONOTSAVESTATE = 0x1;
constexpr DWORD D3DXFX_DONOTSAVESHADERSTATE = 0x2;
constexpr DWORD D3DXFX_DONOTSAVESAMPLERSTATE = 0x4;

struct ID3DXEffect : IUnknown {
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    virtual D3DXHANDLE GetTechniqueByName(LPCSTR name) = 0;   // null if the effect has none of that name
    virtual HRESULT SetTechnique(D3DXHANDLE technique) = 0;
    virtual D3DXHANDLE GetCurrentTechnique() = 0;

    virtual HRESULT SetFloat(D3DXHANDLE parameter, float value) = 0;
    virtual HRESULT SetFloatArray(D3DXHANDLE parameter, const float* values, UINT count) = 0;
    virtual HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix) = 0;
    virtual HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT GetFloat(D3DXHANDLE parameter, float* value) = 0;

    // Begin writes the technique's pass count. Between BeginPass and EndPass the pass's program, samplers
    // and states are in force on the device; parameter values reach every draw, textures set while a pass
    // is begun are bound at once (CommitChanges does the same for the whole pass).
    virtual HRESULT Begin(UINT* passes, DWORD flags) = 0;
    virtual HRESULT BeginPass(UINT pass) = 0;
    virtual HRESULT CommitChanges() = 0;
    virtual HRESULT EndPass() = 0;
    virtual HRESULT End() = 0;
};
using LPD3DXEFFECT = ID3DXEffect*;

// Compiles an effect text. On failure *errors (when asked for) receives the message text: the parser's
// complaint with its line, or the GL driver's info log for a function that does not compile or link.
HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* srcData, UINT srcDataLen, const D3DXMACRO* defines,
                         LPD3DXINCLUDE include, DWORD flags, LPD3DXEFFECTPOOL pool, LPD3DXEFFECT* effect,
                         LPD3DXBUFFER* errors);

namespace platform::gfx {
// Reads an effect text and assembles the GLSL of every pass, as D3DXCreateEffect does before it hands the
// functions to the driver; needs no device. False with the parser's message in *errors.
bool CheckEffectText(const void* srcData, std::size_t srcDataLen, std::string* errors);
}  // namespace platform::gfx

// The same from an RT_RCDATA resource of the program (an integer resource name). A missing resource
// fails with D3DXERR_INVALIDDATA and no error text.
HRESULT D3DXCreateEffectFromResourceA(IDirect3DDevice9* device, HMODULE srcModule, LPCSTR srcResource,
                                      const D3DXMACRO* defines, LPD3DXINCLUDE include, DWORD flags,
                                      LPD3DXEFFECTPOOL pool, LPD3DXEFFECT* effect, LPD3DXBUFFER* errors);
