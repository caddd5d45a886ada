// The device's drawing, read back from llvmpipe: clears, placement, culling, depth, blending, buffers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "GfxTestDevice.h"
#include "platform/gfx/VertexBuffer.h"

using gfxtest::DrawQuad;
using gfxtest::FullScreenQuad;
using gfxtest::Near;
using gfxtest::TestDevice;

namespace {

constexpr D3DCOLOR kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kBlack = 0xFF000000;

TEST(DeviceDraw, ClearFillsTheBackBufferWithTheColour) {
    TestDevice t;
    ASSERT_TRUE(t.dev);
    ASSERT_EQ(t.dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF336699, 1.0f, 0), D3D_OK);
    const auto f = t.Frame();
    ASSERT_EQ(f.width, 64u);
    ASSERT_EQ(f.height, 48u);
    EXPECT_EQ(f.At(0, 0), 0xFF336699u);
    EXPECT_EQ(f.At(63, 47), 0xFF336699u);
}

TEST(DeviceDraw, ClearKeepsToTheViewportAndToTheRectangles) {
    TestDevice t;
    t.dev->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
    D3DVIEWPORT9 vp{8, 4, 16, 8, 0.0f, 1.0f};
    ASSERT_EQ(t.dev->SetViewport(&vp), D3D_OK);
    t.dev->Clear(0, nullptr, D3DCLEAR_TARGET, kRed, 1.0f, 0);
    const D3DRECT rect{40, 30, 50, 40};
    vp = {0, 0, 64, 48, 0.0f, 1.0f};
    t.dev->SetViewport(&vp);
    t.dev->Clear(1, &rect, D3DCLEAR_TARGET, kGreen, 1.0f, 0);
    const auto f = t.Frame();
    EXPECT_EQ(f.At(8, 4), kRed);      // top-left of the viewport: rows count from the top
    EXPECT_EQ(f.At(23, 11), kRed);
    EXPECT_EQ(f.At(7, 4), kBlack);
    EXPECT_EQ(f.At(8, 12), kBlack);
    EXPECT_EQ(f.At(40, 30), kGreen);
    EXPECT_EQ(f.At(49, 39), kGreen);
    EXPECT_EQ(f.At(50, 40), kBlack);
}

// While the scissor test is on, draws and clears keep to the scissor rectangle, counted from the top-left
// like every target's rows; off, they do not. A new render target resets the rectangle to all of it.
TEST(DeviceDraw, DrawsAndClearsKeepToTheScissorRectangleWhileItIsOn) {
    TestDevice t;
    t.dev->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
    const RECT box = {10, 5, 30, 20};
    ASSERT_EQ(t.dev->SetScissorRect(&box), D3D_OK);
    t.dev->BeginScene();
    FullScreenQuad(t.dev, kGreen);   // the test is off: everywhere
    t.dev->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    FullScreenQuad(t.dev, kRed);
    t.dev->EndScene();
    const D3DRECT wide{0, 0, 64, 10};
    t.dev->Clear(1, &wide, D3DCLEAR_TARGET, kBlue, 1.0f, 0);
    t.dev->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    const auto f = t.Frame();
    EXPECT_EQ(f.At(10, 5), kBlue);    // cleared inside both rectangles
    EXPECT_EQ(f.At(29, 9), kBlue);
    EXPECT_EQ(f.At(10, 10), kRed);    // drawn inside the scissor rectangle
    EXPECT_EQ(f.At(29, 19), kRed);
    EXPECT_EQ(f.At(9, 12), kGreen);   // outside it, neither
    EXPECT_EQ(f.At(30, 12), kGreen);
    EXPECT_EQ(f.At(20, 4), kGreen);
    EXPECT_EQ(f.At(20, 20), kGreen);
    EXPECT_EQ(f.At(40, 5), kGreen);

    RECT got{};
    ASSERT_EQ(t.dev->GetScissorRect(&got), D3D_OK);
    EXPECT_EQ(got.right, 30);
    const RECT backwards = {30, 5, 10, 20};
    EXPECT_EQ(t.dev->SetScissorRect(&backwards), D3DERR_INVALIDCALL);
    EXPECT_EQ(t.dev->SetScissorRect(nullptr), D3DERR_INVALIDCALL);
    IDirect3DSurface9* back = nullptr;
    t.dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    ASSERT_EQ(t.dev->SetRenderTarget(0, back), D3D_OK);
    back->Release();
    ASSERT_EQ(t.dev->GetScissorRect(&got), D3D_OK);
    EXPECT_EQ(got.left, 0);
    EXPECT_EQ(got.top, 0);
    EXPECT_EQ(got.right, 64);
    EXPECT_EQ(got.bottom, 48);
}

TEST(DeviceDraw, UpperHalfOfClipSpaceIsTheTopOfTheImage) {
    TestDevice t;
    t.dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
    t.dev->BeginScene();
    ASSERT_EQ(DrawQuad(t.dev, -1, 0, 0, 1, 0.5f, kRed), D3D_OK);   // left half, upper half
    t.dev->EndScene();
    const auto f = t.Frame();
    EXPECT_EQ(f.At(1, 1), kRed);
    EXPECT_EQ(f.At(30, 22), kRed);
    EXPECT_EQ(f.At(34, 1), kBlack);
    EXPECT_EQ(f.At(1, 26), kBlack);
}

TEST(DeviceDraw, QuadPlacedByWorldViewProjectionLandsWhereProjectSays) {
    TestDevice t(80, 60);
    D3DXMATRIX world, view, projection;
    D3DXMatrixTranslation(&world, 2.0f, 1.0f, 0.0f);
    const D3DXVECTOR3 eye(0, 0, -10), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 4, 80.0f / 60.0f, 1.0f, 100.0f);
    t.dev->SetTransform(D3DTS_WORLD, &world);
    t.dev->SetTransform(D3DTS_VIEW, &view);
    t.dev->SetTransform(D3DTS_PROJECTION, &projection);

    // A vertex buffer as the screen images use it: stream 0, stride 24, a fan of two triangles.
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(t.dev->CreateVertexBuffer(96, 0, gfxtest::kFvf, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    const gfxtest::Vertex quad[4] = {{-1, 1, 0, kGreen, 0, 0}, {1, 1, 0, kGreen, 1, 0}, {1, -1, 0, kGreen, 1, 1},
                                     {-1, -1, 0, kGreen, 0, 1}};
    std::memcpy(data, quad, sizeof quad);
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    t.dev->SetStreamSource(0, vb, 0, sizeof(gfxtest::Vertex));

    t.dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
    t.dev->BeginScene();
    ASSERT_EQ(t.dev->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3D_OK);
    t.dev->EndScene();
    vb->Release();

    D3DVIEWPORT9 vp;
    t.dev->GetViewport(&vp);
    D3DXVECTOR3 topLeft, bottomRight;
    const D3DXVECTOR3 tl(-1, 1, 0), br(1, -1, 0);
    D3DXVec3Project(&topLeft, &tl, &vp, &projection, &view, &world);
    D3DXVec3Project(&bottomRight, &br, &vp, &projection, &view, &world);
    ASSERT_LT(topLeft.x + 2, bottomRight.x);
    ASSERT_LT(topLeft.y + 2, bottomRight.y);   // y grows downwards
    const auto f = t.Frame();
    const auto x0 = static_cast<UINT>(topLeft.x), y0 = static_cast<UINT>(topLeft.y);
    const auto x1 = static_cast<UINT>(bottomRight.x), y1 = static_cast<UINT>(bottomRight.y);
    EXPECT_EQ(f.At(x0 + 1, y0 + 1), kGreen);
    EXPECT_EQ(f.At(x1 - 1, y1 - 1), kGreen);
    EXPECT_EQ(f.At(x0 - 2, y0 + 1), kBlack);
    EXPECT_EQ(f.At(x0 + 1, y0 - 2), kBlack);
    EXPECT_EQ(f.At(x1 + 1, y1 - 1), kBlack);
    EXPECT_EQ(f.At(x1 - 1, y1 + 1), kBlack);
}

// A triangle listed clockwise on screen is a front face for Direct3D.
struct CullCase {
    DWORD mode;
    bool clockwiseDrawn, counterClockwiseDrawn;
};
class DeviceCull : public ::testing::TestWithParam<CullCase> {};

TEST_P(DeviceCull, CullModeKeepsTheExpectedWinding) {
    const CullCase c = GetParam();
    TestDevice t;
    t.dev->SetRenderState(D3DRS_CULLMODE, c.mode);
    t.dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
    t.dev->BeginScene();
    // Left: clockwise on screen (top, right, bottom-left). Right: the same corners counter-clockwise.
    const gfxtest::Vertex cw[3] = {{-0.75f, 0.8f, 0.5f, kRed, 0, 0}, {-0.1f, -0.8f, 0.5f, kRed, 0, 0},
                                   {-0.9f, -0.8f, 0.5f, kRed, 0, 0}};
    const gfxtest::Vertex ccw[3] = {{0.25f, 0.8f, 0.5f, kBlue, 0, 0}, {0.1f, -0.8f, 0.5f, kBlue, 0, 0},
                                    {0.9f, -0.8f, 0.5f, kBlue, 0, 0}};
    t.dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, cw, sizeof(gfxtest::Vertex));
    t.dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, ccw, sizeof(gfxtest::Vertex));
    t.dev->EndScene();
    const auto f = t.Frame();
    EXPECT_EQ(f.At(16, 30), c.clockwiseDrawn ? kRed : kBlack);
    EXPECT_EQ(f.At(48, 30), c.counterClockwiseDrawn ? kBlue : kBlack);
}

INSTANTIATE_TEST_SUITE_P(Modes, DeviceCull,
                         ::testing::Values(CullCase{D3DCULL_CCW, true, false}, CullCase{D3DCULL_CW, false, true},
                                           CullCase{D3DCULL_NONE, true, true}));

TEST(DeviceDraw, DepthTestKeepsTheNearerQuadAndCanBeTurnedOff) {
    TestDevice t;
    t.dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
    t.dev->BeginScene();
    DrawQuad(t.dev, -1, -1, 0, 1, 0.2f, kRed);     // near, left half
    DrawQuad(t.dev, -1, -1, 1, 1, 0.6f, kGreen);   // far, everywhere: hidden on the left
    t.dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    DrawQuad(t.dev, 0.5f, -1, 1, 1, 0.9f, kBlue);  // farthest, but with no Z test it shows
    t.dev->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    t.dev->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    DrawQuad(t.dev, -1, -1, 1, 1, 0.1f, kBlue);    // nearest but writes no depth...
    t.dev->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    DrawQuad(t.dev, -1, -1, 1, 1, 0.15f, kGreen);  // ...so this one still passes against 0.2 and 0.6
    t.dev->EndScene();
    const auto f = t.Frame();
    EXPECT_EQ(f.At(5, 20), kGreen);
    t.dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
    t.dev->BeginScene();
    DrawQuad(t.dev, -1, -1, 0, 1, 0.2f, kRed);
    DrawQuad(t.dev, -1, -1, 1, 1, 0.6f, kGreen);
    t.dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    DrawQuad(t.dev, 0.5f, -1, 1, 1, 0.9f, kBlue);
    t.dev->EndScene();
    const auto g = t.Frame();
    EXPECT_EQ(g.At(5, 20), kRed);
    EXPECT_EQ(g.At(40, 20), kGreen);
    EXPECT_EQ(g.At(60, 20), kBlue);
}

// dst ∘ src under each blend the system uses; colours chosen so every factor shows.
struct BlendCase {
    DWORD src, dst;
    D3DCOLOR expected;
};
class DeviceBlend : public ::testing::TestWithParam<BlendCase> {};

TEST_P(DeviceBlend, BlendFactorsCombineSourceAndTarget) {
    const BlendCase c = GetParam();
    TestDevice t;
    t.dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF406080, 1.0f, 0);   // target
    t.dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    t.dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    t.dev->SetRenderState(D3DRS_SRCBLEND, c.src);
    t.dev->SetRenderState(D3DRS_DESTBLEND, c.dst);
    t.dev->BeginScene();
    FullScreenQuad(t.dev, 0xFF8040C0);   // source
    t.dev->EndScene();
    EXPECT_TRUE(Near(t.Frame().At(10, 10), c.expected));
}

// Source (0x80, 0x40, 0xC0), target (0x40, 0x60, 0x80), in 0..255 units:
INSTANTIATE_TEST_SUITE_P(
    SystemBlends, DeviceBlend,
    ::testing::Values(BlendCase{D3DBLEND_ONE, D3DBLEND_ONE, 0xFFC0A0FF},            // s + d, clamped
                      BlendCase{D3DBLEND_ONE, D3DBLEND_ZERO, 0xFF8040C0},           // s
                      BlendCase{D3DBLEND_SRCCOLOR, D3DBLEND_ONE, 0xFF8070FF},       // s·s + d, blue clamped
                      BlendCase{D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, 0xFF204820},   // d·(1 − s)
                      BlendCase{D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, 0xFF201860}));    // d·s

TEST(DeviceDraw, BlendingOffWritesTheSourceUnchanged) {
    TestDevice t;
    t.dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF406080, 1.0f, 0);
    t.dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    t.dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);   // ignored while blending is off
    t.dev->BeginScene();
    FullScreenQuad(t.dev, 0xFF8040C0);
    t.dev->EndScene();
    EXPECT_EQ(t.Frame().At(10, 10), 0xFF8040C0u);
}

TEST(DeviceDraw, ManyDrawsBeyondTheQueueBoundAllLandOnceInOrder) {
    // Far more vertices than the device lets the driver queue between its fences: none may be lost,
    // doubled or reordered on the way.
    TestDevice t;
    t.dev->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
    t.dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    t.dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    t.dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    t.dev->BeginScene();
    constexpr int kDraws = 10000, kEvery = 40;   // 40000 vertices; 250 draws add one to the left half
    for (int i = 0; i < kDraws; ++i) {
        if (i % kEvery == 0)
            ASSERT_EQ(DrawQuad(t.dev, -1, -1, 0, 1, 0.5f, 0xFF000001), D3D_OK);
        else
            ASSERT_EQ(DrawQuad(t.dev, 0, -1, 1, 1, 0.5f, 0xFF000000), D3D_OK);
    }
    // Last, opaque green over the right half: it must come after every queued draw.
    t.dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    ASSERT_EQ(DrawQuad(t.dev, 0, -1, 1, 1, 0.5f, kGreen), D3D_OK);
    t.dev->EndScene();
    const auto f = t.Frame();
    EXPECT_EQ(f.At(5, 20) & 0xFFFFFFu, static_cast<unsigned>(kDraws / kEvery));
    EXPECT_EQ(f.At(50, 20), kGreen);
}

// A buffer released and a new one of the same layout that the driver gives the freed GL name: the new
// buffer's own data must be drawn, not the old data nor nothing, however the binding cache remembers the name.
// Many drivers hand freed names out again at once; Mesa does when asked, before the context is made (the
// whole suite then runs that way, which is what a cache keyed by names must withstand).
const bool kNamesReused = setenv("force_gl_names_reuse", "true", 0) == 0;
enum class Released { VertexBuffer, IndexBuffer };
class DeviceBufferName : public ::testing::TestWithParam<Released> {};

template <typename Buffer>
void Fill(Buffer* buffer, const void* data, UINT bytes) {
    void* p = nullptr;
    ASSERT_EQ(buffer->Lock(0, bytes, &p, 0), D3D_OK);
    std::memcpy(p, data, bytes);
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
}

GLuint NameOf(IDirect3DVertexBuffer9* b) { return static_cast<platform::gfx::VertexBuffer*>(b)->Name(); }
GLuint NameOf(IDirect3DIndexBuffer9* b) { return static_cast<platform::gfx::IndexBuffer*>(b)->Name(); }

TEST_P(DeviceBufferName, NewBufferOnAFreedNameDrawsItsOwnData) {
    ASSERT_TRUE(kNamesReused);
    TestDevice t;
    ASSERT_TRUE(t.dev);
    // Red over the left half (vertices 0-3), green over the right half (4-7).
    const gfxtest::Vertex quads[8] = {{-1, 1, 0.5f, kRed, 0, 0},   {0, 1, 0.5f, kRed, 0, 0},
                                      {0, -1, 0.5f, kRed, 0, 0},   {-1, -1, 0.5f, kRed, 0, 0},
                                      {0, 1, 0.5f, kGreen, 0, 0},  {1, 1, 0.5f, kGreen, 0, 0},
                                      {1, -1, 0.5f, kGreen, 0, 0}, {0, -1, 0.5f, kGreen, 0, 0}};
    const WORD left[6] = {0, 1, 2, 0, 2, 3}, right[6] = {4, 5, 6, 4, 6, 7};
    constexpr UINT kQuad = 4 * sizeof(gfxtest::Vertex);
    const bool indexed = GetParam() == Released::IndexBuffer;
    auto draw = [&] {
        t.dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
        t.dev->BeginScene();
        const HRESULT hr = indexed ? t.dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 8, 0, 2)
                                   : t.dev->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
        t.dev->EndScene();
        return hr;
    };

    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    GLuint freed = 0;
    if (indexed) {
        ASSERT_EQ(t.dev->CreateVertexBuffer(sizeof quads, 0, gfxtest::kFvf, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
        Fill(vb, quads, sizeof quads);
        ASSERT_EQ(t.dev->CreateIndexBuffer(sizeof left, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
        Fill(ib, left, sizeof left);
        t.dev->SetStreamSource(0, vb, 0, sizeof(gfxtest::Vertex));
        t.dev->SetIndices(ib);
        ASSERT_EQ(draw(), D3D_OK);
        freed = NameOf(ib);
        t.dev->SetIndices(nullptr);
        ib->Release();
        ASSERT_EQ(t.dev->CreateIndexBuffer(sizeof right, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
        Fill(ib, right, sizeof right);
        ASSERT_EQ(NameOf(ib), freed) << "the driver did not hand the freed name on";
        t.dev->SetIndices(ib);
    } else {
        ASSERT_EQ(t.dev->CreateVertexBuffer(kQuad, 0, gfxtest::kFvf, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
        Fill(vb, quads, kQuad);
        t.dev->SetStreamSource(0, vb, 0, sizeof(gfxtest::Vertex));
        ASSERT_EQ(draw(), D3D_OK);
        freed = NameOf(vb);
        t.dev->SetStreamSource(0, nullptr, 0, 0);
        vb->Release();
        ASSERT_EQ(t.dev->CreateVertexBuffer(kQuad, 0, gfxtest::kFvf, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
        Fill(vb, quads + 4, kQuad);
        ASSERT_EQ(NameOf(vb), freed) << "the driver did not hand the freed name on";
        t.dev->SetStreamSource(0, vb, 0, sizeof(gfxtest::Vertex));
    }
    const auto first = t.Frame();
    EXPECT_EQ(first.At(10, 24), kRed);
    EXPECT_EQ(first.At(50, 24), kBlack);

    ASSERT_EQ(draw(), D3D_OK);
    const auto f = t.Frame();
    EXPECT_EQ(f.At(10, 24), kBlack);
    EXPECT_EQ(f.At(50, 24), kGreen);

    t.dev->SetStreamSource(0, nullptr, 0, 0);
    t.dev->SetIndices(nullptr);
    vb->Release();
    if (ib) ib->Release();
}

INSTANTIATE_TEST_SUITE_P(Buffers, DeviceBufferName,
                         ::testing::Values(Released::VertexBuffer, Released::IndexBuffer),
                         [](const auto& info) {
                             return info.param == Released::VertexBuffer ? "VertexBuffer" : "IndexBuffer";
                         });

}  // namespace
