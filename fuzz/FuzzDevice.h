// One headless device for the whole fuzzing run: made once, before the first input, never per input.
#pragma once
#include <cstdlib>

#include "platform/gfx/D3D9.h"
#include "platform/win/Platform.h"

namespace fuzz {

inline IDirect3DDevice9* Device() {
    static IDirect3DDevice9* device = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        platform::win::SetHeadless(true);
        IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
        IDirect3DDevice9* dev = nullptr;
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 64;
        pp.BackBufferHeight = 64;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        if (d3d) d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                   &pp, &dev);
        if (!dev) std::abort();   // no device, nothing to fuzz
        return dev;
    }();
    return device;
}

}  // namespace fuzz
