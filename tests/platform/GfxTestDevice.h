// A headless device for GL tests, and helpers to draw screen-space quads and read pixels back.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/gfx/ReadBack.h"
#include "platform/gfx/D3DXMath.h"
#include "platform/win/Platform.h"

namespace gfxtest {

struct Vertex {   // FVF 0x142, as the screen images use
    float x, y, z;
    D3DCOLOR diffuse;
    float u, v;
};
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

class TestDevice {
public:
    explicit TestDevice(UINT width = 64, UINT height = 48) {
        platform::win::SetHeadless(true);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (!d3d) return;
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = width;
        pp.BackBufferHeight = height;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev);
        if (dev) {
            // Identity transforms: positions are clip coordinates. No lighting: vertex colours as given.
            dev->SetRenderState(D3DRS_LIGHTING, FALSE);
            dev->SetFVF(kFvf);
        }
    }
    ~TestDevice() {
        if (dev) dev->Release();
        if (d3d) d3d->Release();
    }
    TestDevice(const TestDevice&) = delete;
    TestDevice& operator=(const TestDevice&) = delete;

    host::gfx::Image Frame() {
        host::gfx::Image image;
        EXPECT_TRUE(host::gfx::ReadBackBuffer(dev, &image));
        return image;
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
};

// A quad from (x0, y0) to (x1, y1) in clip coordinates (y up) at depth z, as a fan of two triangles
// listed clockwise on screen: top-left, top-right, bottom-right, bottom-left.
inline HRESULT DrawQuad(IDirect3DDevice9* dev, float x0, float y0, float x1, float y1, float z, D3DCOLOR color,
                        float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1) {
    const Vertex quad[4] = {{x0, y1, z, color, u0, v0},
                            {x1, y1, z, color, u1, v0},
                            {x1, y0, z, color, u1, v1},
                            {x0, y0, z, color, u0, v1}};
    return dev->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Vertex));
}

inline HRESULT FullScreenQuad(IDirect3DDevice9* dev, D3DCOLOR color, float z = 0.5f) {
    return DrawQuad(dev, -1, -1, 1, 1, z, color);
}

// A texture of one level, a render target unless `usage` says otherwise, and its surface; released with it.
struct Target {
    Target(IDirect3DDevice9* dev, UINT w, UINT h, DWORD usage = D3DUSAGE_RENDERTARGET) {
        EXPECT_EQ(dev->CreateTexture(w, h, 1, usage, D3DFMT_A8R8G8B8, usage ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED,
                                     &texture, nullptr),
                  D3D_OK);
        if (texture) texture->GetSurfaceLevel(0, &surface);
    }
    ~Target() {
        if (surface) surface->Release();
        if (texture) texture->Release();
    }
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;
    host::gfx::Image Read() const {
        host::gfx::Image image;
        EXPECT_TRUE(host::gfx::ReadSurface(surface, &image));
        return image;
    }
    IDirect3DTexture9* texture = nullptr;
    IDirect3DSurface9* surface = nullptr;
};

// Channels within ±tolerance of each other (rasterisation and blending round on llvmpipe).
inline ::testing::AssertionResult Near(D3DCOLOR actual, D3DCOLOR expected, int tolerance = 2) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF), e = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - e) > tolerance) {
            char text[64];
            std::snprintf(text, sizeof text, "0x%08X, expected 0x%08X", actual, expected);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace gfxtest
