// Copies between render targets: whole surfaces top row first, rectangles stretched nearest or linear,
// the scissor box ignored, and what cannot be copied refused.
#include <gtest/gtest.h>

#include "GfxTestDevice.h"

namespace {

using gfxtest::DrawQuad;
using gfxtest::Target;
using gfxtest::TestDevice;

constexpr D3DCOLOR kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00;

// The back buffer: red upper half, blue lower half.
IDirect3DSurface9* PaintBackBuffer(TestDevice& t) {
    IDirect3DSurface9* back = nullptr;
    t.dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    t.dev->Clear(0, nullptr, D3DCLEAR_TARGET, kBlue, 1.0f, 0);
    t.dev->BeginScene();
    DrawQuad(t.dev, -1, 0, 1, 1, 0.5f, kRed);
    t.dev->EndScene();
    return back;
}

TEST(StretchRect, TheBackBufferCopiedIntoATargetKeepsItsTopRowFirstWhateverTheScissor) {
    TestDevice t;   // 64x48
    IDirect3DSurface9* back = PaintBackBuffer(t);
    Target copy(t.dev, 64, 48);
    // A clear of a small rectangle leaves the GL scissor box around it: the copy must not keep to it.
    const D3DRECT corner = {0, 0, 4, 4};
    t.dev->Clear(1, &corner, D3DCLEAR_TARGET, kGreen, 1.0f, 0);
    ASSERT_EQ(t.dev->StretchRect(back, nullptr, copy.surface, nullptr, D3DTEXF_NONE), D3D_OK);
    const auto c = copy.Read();
    EXPECT_EQ(c.At(0, 0), kGreen);
    EXPECT_EQ(c.At(4, 0), kRed);
    EXPECT_EQ(c.At(63, 23), kRed);
    EXPECT_EQ(c.At(63, 24), kBlue);
    EXPECT_EQ(c.At(40, 47), kBlue);
    back->Release();
}

// Sixteen cells of four by three pixels, each its own colour and alpha, in `target` (a texture or the
// back buffer), drawn with the device's clears.
void PaintCells(TestDevice& t, IDirect3DSurface9* target) {
    t.dev->SetRenderTarget(0, target);
    for (LONG i = 0; i < 16; ++i) {
        const D3DRECT cell = {(i % 4) * 4, (i / 4) * 3, (i % 4) * 4 + 4, (i / 4) * 3 + 3};
        const DWORD v = static_cast<DWORD>(i) * 16 + 7;
        t.dev->Clear(1, &cell, D3DCLEAR_TARGET, D3DCOLOR_ARGB(255 - v, v, 255 - v / 2, v / 3 + 40), 1.0f, 0);
    }
}

// A copy of one size is every byte of the source rectangle, alpha included, at the destination rectangle,
// and nothing outside it, from the back buffer or a texture, of a format with alpha or without; the
// device's own states are in force for the next draw.
TEST(StretchRect, ACopyOfOneSizeIsTheSourceRectanglesBytes) {
    TestDevice t;
    IDirect3DSurface9* back = nullptr;
    t.dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    IDirect3DTexture9* opaque = nullptr;
    IDirect3DSurface9* opaqueSurface = nullptr;
    ASSERT_EQ(t.dev->CreateTexture(16, 12, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &opaque, nullptr),
              D3D_OK);
    opaque->GetSurfaceLevel(0, &opaqueSurface);
    Target withAlpha(t.dev, 16, 12);
    const RECT from = {3, 2, 13, 11}, to = {5, 1, 15, 10};
    for (IDirect3DSurface9* source : {back, withAlpha.surface, opaqueSurface}) {
        PaintCells(t, source);
        host::gfx::Image painted;
        ASSERT_TRUE(host::gfx::ReadSurface(source, &painted));
        Target copy(t.dev, 16, 12);
        t.dev->SetRenderTarget(0, copy.surface);
        t.dev->Clear(0, nullptr, D3DCLEAR_TARGET, kGreen, 1.0f, 0);
        t.dev->SetRenderTarget(0, back == source ? withAlpha.surface : back);
        ASSERT_EQ(t.dev->StretchRect(source, &from, copy.surface, &to, D3DTEXF_NONE), D3D_OK);
        const auto c = copy.Read();
        int unlike = 0;
        for (UINT y = 0; y < 12; ++y)
            for (UINT x = 0; x < 16; ++x) {
                const bool inside = static_cast<LONG>(x) >= to.left && static_cast<LONG>(x) < to.right &&
                                    static_cast<LONG>(y) >= to.top && static_cast<LONG>(y) < to.bottom;
                const D3DCOLOR expected =
                    inside ? painted.At(x - to.left + from.left, y - to.top + from.top) : kGreen;
                unlike += c.At(x, y) != expected;
            }
        EXPECT_EQ(unlike, 0) << (source == back ? "the back buffer" : source == opaqueSurface ? "X8R8G8B8" : "A8R8G8B8");
        // Blending, as the device holds it, adds the next quad to what the copy left.
        t.dev->SetRenderTarget(0, copy.surface);
        t.dev->SetRenderState(D3DRS_ZENABLE, FALSE);
        t.dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        t.dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        t.dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        t.dev->BeginScene();
        ASSERT_EQ(gfxtest::FullScreenQuad(t.dev, 0xFF0000FF), D3D_OK);
        t.dev->EndScene();
        t.dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        t.dev->SetRenderState(D3DRS_ZENABLE, TRUE);
        EXPECT_EQ(copy.Read().At(0, 11), 0xFF00FFFFu) << "green and the quad's blue";
        t.dev->SetRenderTarget(0, back);
    }
    opaqueSurface->Release();
    opaque->Release();
    back->Release();
}

TEST(StretchRect, RectanglesAreStretchedNearestOrLinear) {
    TestDevice t;
    IDirect3DSurface9* back = PaintBackBuffer(t);
    Target nearest(t.dev, 8, 8), linear(t.dev, 8, 8);
    // Rows 22..25 straddle the border: red, red, blue, blue, stretched to eight rows.
    const RECT from = {10, 22, 11, 26}, to = {0, 0, 8, 8};
    ASSERT_EQ(t.dev->StretchRect(back, &from, nearest.surface, &to, D3DTEXF_POINT), D3D_OK);
    ASSERT_EQ(t.dev->StretchRect(back, &from, linear.surface, &to, D3DTEXF_LINEAR), D3D_OK);
    const auto n = nearest.Read(), l = linear.Read();
    for (UINT y = 0; y < 8; ++y) EXPECT_EQ(n.At(5, y), y < 4 ? kRed : kBlue) << "row " << y;
    // Linear filtering blends across the border, nearest never does.
    const D3DCOLOR middle = l.At(5, 4);
    EXPECT_NE(middle, kRed);
    EXPECT_NE(middle, kBlue);
    EXPECT_GT(middle & 0xFF, 0u);
    EXPECT_GT((middle >> 16) & 0xFF, 0u);
    back->Release();
}

TEST(StretchRect, WhatCannotBeCopiedIsRefusedAndLeavesTheTargetAlone) {
    TestDevice t;
    IDirect3DSurface9* back = PaintBackBuffer(t);
    Target target(t.dev, 16, 16), plain(t.dev, 16, 16, 0);
    t.dev->SetRenderTarget(0, target.surface);
    t.dev->Clear(0, nullptr, D3DCLEAR_TARGET, kGreen, 1.0f, 0);
    t.dev->SetRenderTarget(0, back);
    const RECT outside = {60, 40, 70, 48}, empty = {4, 4, 4, 8}, inside = {0, 0, 16, 16};
    const struct {
        const char* what;
        IDirect3DSurface9 *from, *to;
        const RECT *fromRect, *toRect;
        D3DTEXTUREFILTERTYPE filter;
    } cases[] = {
        {"no source", nullptr, target.surface, nullptr, nullptr, D3DTEXF_NONE},
        {"no destination", back, nullptr, nullptr, nullptr, D3DTEXF_NONE},
        {"onto itself", target.surface, target.surface, nullptr, nullptr, D3DTEXF_NONE},
        {"from a texture that is no target", plain.surface, target.surface, nullptr, nullptr, D3DTEXF_NONE},
        {"into a texture that is no target", back, plain.surface, nullptr, nullptr, D3DTEXF_NONE},
        {"a rectangle past the source", back, target.surface, &outside, &inside, D3DTEXF_NONE},
        {"an empty rectangle", back, target.surface, &empty, &inside, D3DTEXF_NONE},
        {"a rectangle past the destination", back, target.surface, &inside, &outside, D3DTEXF_NONE},
        {"an unknown filter", back, target.surface, nullptr, nullptr, D3DTEXF_ANISOTROPIC},
    };
    for (const auto& c : cases)
        EXPECT_EQ(t.dev->StretchRect(c.from, c.fromRect, c.to, c.toRect, c.filter), D3DERR_INVALIDCALL) << c.what;
    for (D3DCOLOR p : target.Read().pixels) ASSERT_EQ(p, kGreen);
    back->Release();
}

}  // namespace
