// A registered headless device with a render window of the same size, the captured log as text, and
// read-back helpers: what the effect, mesh, image and render-target tests share.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RenderTestSupport.h"
#include "core/Registry.h"
#include "host/gfx/ReadBack.h"
#include "platform/gfx/D3DXMath.h"

namespace drawtest {

class DrawingTest : public ::testing::Test {
protected:
    explicit DrawingTest(int width = 128, int height = 96)
        : m_reg(width, height), m_iWidth(width), m_iHeight(height) {}

    void SetUp() override {
        ASSERT_TRUE(m_reg.Ok());
        SetWindowFacts(m_iWidth, m_iHeight, nullptr);
        dev = GetDevice();
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    }
    void TearDown() override { SetWindowFacts(0, 0, nullptr); }

    // The whole log so far, lines joined with '\n'.
    std::string LogText() const {
        std::string text;
        for (const std::string& line : m_log.Lines()) text += line + "\n";
        return text;
    }
    bool Logged(const std::string& line) const {
        for (const std::string& l : m_log.Lines())
            if (l == line) return true;
        return false;
    }
    bool LoggedStarting(const std::string& prefix) const {
        for (const std::string& l : m_log.Lines())
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }

    host::gfx::Image BackBuffer() {
        host::gfx::Image image;
        EXPECT_TRUE(host::gfx::ReadBackBuffer(dev, &image));
        return image;
    }
    static host::gfx::Image Surface(IDirect3DSurface9* surface) {
        host::gfx::Image image;
        EXPECT_TRUE(host::gfx::ReadSurface(surface, &image));
        return image;
    }

    rendertest::LogCapture m_log;
    rendertest::RegisteredDevice m_reg;
    int m_iWidth, m_iHeight;   // the render window's
    IDirect3DDevice9* dev = nullptr;
};

// A flat quad over clip-space x from x0 to x1 and all of y, at clip depth z, drawn with the depth test on
// through identity transforms; the transforms in force before are put back.
inline void ClipSpaceQuad(IDirect3DDevice9* dev, float x0, float x1, float z, D3DCOLOR color) {
    struct Vertex {
        float x, y, z;
        D3DCOLOR color;
    };
    const D3DTRANSFORMSTATETYPE transforms[3] = {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION};
    D3DXMATRIX saved[3], identity;
    D3DXMatrixIdentity(&identity);
    for (int i = 0; i < 3; ++i) {
        dev->GetTransform(transforms[i], &saved[i]);
        dev->SetTransform(transforms[i], &identity);
    }
    dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    dev->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    const Vertex v[4] = {{x0, 1, z, color}, {x1, 1, z, color}, {x1, -1, z, color}, {x0, -1, z, color}};
    dev->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(Vertex));
    for (int i = 0; i < 3; ++i) dev->SetTransform(transforms[i], &saved[i]);
}

// The texels of level 0 of a lockable texture, row by row.
inline std::vector<D3DCOLOR> Texels(IDirect3DTexture9* texture) {
    std::vector<D3DCOLOR> texels;
    D3DSURFACE_DESC d{};
    D3DLOCKED_RECT r{};
    if (!texture || FAILED(texture->GetLevelDesc(0, &d)) || FAILED(texture->LockRect(0, &r, nullptr, D3DLOCK_READONLY)))
        return texels;
    for (UINT y = 0; y < d.Height; ++y)
        for (UINT x = 0; x < d.Width; ++x)
            texels.push_back(*reinterpret_cast<const D3DCOLOR*>(static_cast<const unsigned char*>(r.pBits) + y * r.Pitch + x * 4));
    texture->UnlockRect(0);
    return texels;
}

}  // namespace drawtest
