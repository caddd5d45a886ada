// CRenderToTexture: its log and projection, drawing redirected into the texture with the target's own
// viewport and projection, targets begun and ended holding opaque black, nested targets putting back target,
// viewport and projection, a target begun as a copy of the current one, and a target that could not be made.
#include <gtest/gtest.h>

#include <cstring>

#include "DrawingTestSupport.h"
#include "render/RenderToTexture.h"
#include "render/TextureImage.h"

namespace {

constexpr D3DCOLOR kBlack = 0xFF000000, kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

class RenderToTextureTest : public drawtest::DrawingTest {
protected:
    D3DXMATRIX Projection() {
        D3DXMATRIX m;
        dev->GetTransform(D3DTS_PROJECTION, &m);
        return m;
    }
    static bool Same(const D3DXMATRIX& a, const D3DXMATRIX& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
    D3DVIEWPORT9 Viewport() {
        D3DVIEWPORT9 v{};
        dev->GetViewport(&v);
        return v;
    }
    // A flat-coloured rectangle in pixels of the current target. The images are made beforehand: making
    // one sets the device's projection (its camera's).
    static void Fill(CTextureImage& image, float x, float y, float w, float h, D3DCOLOR color) {
        image.m_vPosition = D3DXVECTOR3(x, y, 0);
        image.m_fWidth = w;
        image.m_fHeight = h;
        image.m_vColor = D3DXVECTOR4(static_cast<float>((color >> 16) & 0xFF), static_cast<float>((color >> 8) & 0xFF),
                                     static_cast<float>(color & 0xFF), 255);
        static_cast<CSchedulerObject&>(image).Update(0.0f);
    }
};

TEST_F(RenderToTextureTest, ConstructionLogsAndBuildsItsProjection) {
    CRenderToTexture target(400, 300, 1.0f, 5000.0f);
    EXPECT_TRUE(Logged("Start: CRenderToTexture::CRenderToTexture"));
    EXPECT_TRUE(Logged("- Creating render texture, width: 400 height: 300"));
    EXPECT_TRUE(Logged("- Creating projection matrix"));
    EXPECT_TRUE(Logged("End: CRenderToTexture::CRenderToTexture"));
    EXPECT_FLOAT_EQ(target.m_matProjection._22 / target.m_matProjection._11, 1.3333334f);
    D3DXMATRIX expected;
    D3DXMatrixPerspectiveFovLH(&expected, 0.7853982f, 400.0f / 300.0f, 1.0f, 5000.0f);
    EXPECT_TRUE(Same(target.m_matProjection, expected));
    ASSERT_TRUE(target.m_pTexture);
    ASSERT_TRUE(target.m_pSurface);
    D3DSURFACE_DESC d{};
    target.m_pTexture->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(d.Usage, D3DUSAGE_RENDERTARGET);
    EXPECT_EQ(d.Pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(target.m_pTexture->GetLevelCount(), 1u);
}

TEST_F(RenderToTextureTest, ATargetBegunAndEndedHoldsOpaqueBlack) {
    CRenderToTexture target(32, 16, 1.0f, 5000.0f);
    // A new target holds transparent black: the opaque black comes from BeginRender.
    EXPECT_EQ(Surface(target.m_pSurface).At(3, 3), 0x00000000u);
    dev->BeginScene();
    target.BeginRender();
    target.EndRender();
    dev->EndScene();
    const auto f = Surface(target.m_pSurface);
    ASSERT_EQ(f.width, 32u);
    for (D3DCOLOR c : f.pixels) ASSERT_EQ(c, kBlack);
}

TEST_F(RenderToTextureTest, DrawingGoesIntoTheTextureWithTheTargetsViewportAndProjection) {
    CRenderToTexture target(64, 32, 1.0f, 5000.0f);
    CTextureImage image;
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlue, 1.0f, 0);
    dev->BeginScene();
    const D3DXMATRIX before = Projection();
    target.BeginRender();
    EXPECT_TRUE(Same(Projection(), target.m_matProjection));
    EXPECT_EQ(Viewport().Width, 64u);
    EXPECT_EQ(Viewport().Height, 32u);
    Fill(image, 8, 4, 16, 8, kRed);
    D3DXMATRIX other;
    D3DXMatrixIdentity(&other);
    dev->SetTransform(D3DTS_PROJECTION, &other);   // replaced by the saved one at EndRender
    target.EndRender();
    dev->EndScene();
    EXPECT_TRUE(Same(Projection(), before));
    EXPECT_EQ(Viewport().Width, 128u);
    EXPECT_EQ(Viewport().Height, 96u);
    IDirect3DSurface9* current = nullptr;
    dev->GetRenderTarget(0, &current);
    IDirect3DSurface9* back = nullptr;
    dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    EXPECT_EQ(current, back);
    current->Release();
    back->Release();

    const auto t = Surface(target.m_pSurface);
    EXPECT_EQ(t.At(8, 4), kRed);
    EXPECT_EQ(t.At(23, 11), kRed);
    EXPECT_EQ(t.At(24, 11), kBlack);
    EXPECT_EQ(t.At(7, 4), kBlack);
    EXPECT_EQ(BackBuffer().At(10, 5), kBlue);   // nothing reached the back buffer
}

TEST_F(RenderToTextureTest, NestedTargetsPutBackTargetViewportAndProjection) {
    CRenderToTexture outer(64, 48, 1.0f, 5000.0f), inner(32, 16, 0.5f, 100.0f);
    CTextureImage a, b, c;
    dev->BeginScene();
    const D3DXMATRIX original = Projection();
    outer.BeginRender();
    Fill(a, 0, 0, 64, 48, kRed);
    inner.BeginRender();
    Fill(b, 0, 0, 16, 16, kGreen);
    inner.EndRender();
    IDirect3DSurface9* current = nullptr;
    dev->GetRenderTarget(0, &current);
    EXPECT_EQ(current, outer.m_pSurface);
    current->Release();
    EXPECT_EQ(Viewport().Width, 64u);
    EXPECT_EQ(Viewport().Height, 48u);
    EXPECT_TRUE(Same(Projection(), outer.m_matProjection));
    Fill(c, 32, 24, 32, 24, kBlue);   // lands in the outer target's pixels again
    outer.EndRender();
    dev->EndScene();
    EXPECT_TRUE(Same(Projection(), original));
    EXPECT_EQ(Viewport().Width, 128u);

    const auto o = Surface(outer.m_pSurface), i = Surface(inner.m_pSurface);
    EXPECT_EQ(o.At(10, 10), kRed);
    EXPECT_EQ(o.At(40, 30), kBlue);
    EXPECT_EQ(o.At(31, 23), kRed);
    EXPECT_EQ(i.At(5, 5), kGreen);
    EXPECT_EQ(i.At(20, 5), kBlack);
}

TEST_F(RenderToTextureTest, ATargetBegunFromTheCurrentOneGoesOnWithItsPictureDepthAndProjection) {
    // Positions in clip coordinates: identity transforms, which the target must keep.
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    for (D3DTRANSFORMSTATETYPE s : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) dev->SetTransform(s, &identity);
    auto quad = [&](float x0, float x1, float z, D3DCOLOR c) { drawtest::ClipSpaceQuad(dev, x0, x1, z, c); };
    CRenderToTexture target(128, 96, 1.0f, 5000.0f), smaller(64, 48, 1.0f, 5000.0f);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlue, 1.0f, 0);
    dev->BeginScene();
    quad(-1, 0, 0.2f, kRed);   // the left half, near
    EXPECT_EQ(smaller.BeginRenderFromCurrent(), D3DERR_INVALIDCALL);   // a copy needs the same size
    ASSERT_EQ(target.BeginRenderFromCurrent(), D3D_OK);
    EXPECT_TRUE(Same(Projection(), identity));
    quad(-1, 1, 0.5f, kGreen);   // behind the red half, in front of the cleared depth
    target.EndRender();
    dev->EndScene();

    const auto t = Surface(target.m_pSurface), b = BackBuffer();
    EXPECT_EQ(t.At(10, 50), kRed);
    EXPECT_EQ(t.At(100, 50), kGreen);
    EXPECT_EQ(b.At(10, 50), kRed);
    EXPECT_EQ(b.At(100, 50), kBlue);   // the back buffer is left as it was
    EXPECT_TRUE(Same(Projection(), identity));
}

// A pass that replaces its whole target need not clear it: BeginOverwrite leaves the colour as it is, and
// clears the target's corner of the depth buffer only when asked.
TEST_F(RenderToTextureTest, AnOverwrittenTargetKeepsItsColourAndClearsItsDepthCornerOnlyWhenAsked) {
    CRenderToTexture target(64, 48, 1.0f, 5000.0f);
    for (const bool bClearDepth : {false, true}) {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlue, 0.5f, 0);
        dev->BeginScene();
        target.BeginRender();
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, kRed, 1.0f, 0);
        target.EndRender();
        dev->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.5f, 0);   // BeginRender cleared the corner's depth
        ASSERT_EQ(target.BeginOverwrite(bClearDepth), D3D_OK);
        EXPECT_EQ(Viewport().Width, 64u);
        target.EndRender();
        // A quad between the cleared depth and the one left shows where the depth was cleared.
        drawtest::ClipSpaceQuad(dev, -1, 1, 0.75f, kGreen);
        dev->EndScene();

        const auto t = Surface(target.m_pSurface), b = BackBuffer();
        EXPECT_EQ(t.At(10, 10), kRed) << "clear depth " << bClearDepth;
        EXPECT_EQ(b.At(10, 10), bClearDepth ? kGreen : kBlue) << "clear depth " << bClearDepth;
        EXPECT_EQ(b.At(100, 80), kBlue) << "clear depth " << bClearDepth;
    }
}

TEST_F(RenderToTextureTest, ATargetThatCouldNotBeMadeIsNeverBegun) {
    CRenderToTexture target(0, 0, 1.0f, 5000.0f);
    EXPECT_EQ(target.m_pTexture, nullptr);
    EXPECT_EQ(target.m_pSurface, nullptr);
    dev->BeginScene();
    EXPECT_EQ(target.BeginRender(), D3DERR_INVALIDCALL);
    EXPECT_EQ(target.BeginRenderFromCurrent(), D3DERR_INVALIDCALL);
    EXPECT_EQ(target.EndRender(), D3DERR_INVALIDCALL);
    EXPECT_EQ(Viewport().Width, 128u);
    EXPECT_EQ(dev->EndScene(), D3D_OK);   // the frame's scene is still open
}

}  // namespace
