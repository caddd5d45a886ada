// The device's state tables, lighting, declarations, the adapter and presentation.
#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <cstdio>
#include <string>

#include "GfxTestDevice.h"
#include "platform/gfx/Device.h"
#include "platform/win/Windows.h"

using gfxtest::FullScreenQuad;
using gfxtest::Near;
using gfxtest::TestDevice;

namespace {

// Each state is read before it is first set, so the initial column checks the device's defaults
// and the set column checks that a write is stored. Every set value differs from its initial one;
// otherwise a setter that did nothing would pass.
TEST(DeviceState, GetReturnsTheDefaultThenTheValueLastSet) {
    TestDevice t;
    struct Case {
        D3DRENDERSTATETYPE state;
        DWORD initial, set;
    };
    for (const Case c : {Case{D3DRS_ZENABLE, D3DZB_TRUE, D3DZB_FALSE}, Case{D3DRS_CULLMODE, D3DCULL_CCW, D3DCULL_NONE},
                         Case{D3DRS_SRCBLEND, D3DBLEND_ONE, D3DBLEND_SRCCOLOR},
                         Case{D3DRS_DESTBLEND, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR},
                         Case{D3DRS_ALPHABLENDENABLE, FALSE, TRUE}, Case{D3DRS_ZWRITEENABLE, TRUE, FALSE},
                         Case{D3DRS_SHADEMODE, D3DSHADE_GOURAUD, D3DSHADE_FLAT}, Case{D3DRS_AMBIENT, 0, 0x00FFFFFF}}) {
        // A value that no case expects, so a getter that returns D3D_OK without writing is caught.
        DWORD v = 0xDEADBEEF;
        ASSERT_EQ(t.dev->GetRenderState(c.state, &v), D3D_OK);
        EXPECT_EQ(v, c.initial) << "state " << c.state;
        t.dev->SetRenderState(c.state, c.set);
        t.dev->GetRenderState(c.state, &v);
        EXPECT_EQ(v, c.set) << "state " << c.state;
    }
    DWORD v = 0;
    // Sampler 3 is read as well as sampler 0, so the defaults must be filled in beyond the first
    // sampler.
    t.dev->GetSamplerState(3, D3DSAMP_ADDRESSU, &v);
    EXPECT_EQ(v, D3DTADDRESS_WRAP);
    t.dev->GetSamplerState(0, D3DSAMP_MAGFILTER, &v);
    EXPECT_EQ(v, D3DTEXF_POINT);
    t.dev->SetSamplerState(3, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    t.dev->GetSamplerState(3, D3DSAMP_ADDRESSU, &v);
    EXPECT_EQ(v, D3DTADDRESS_CLAMP);
    t.dev->GetTextureStageState(0, D3DTSS_ALPHAARG1, &v);
    EXPECT_EQ(v, D3DTA_TEXTURE);
    // A state number outside the table must be refused rather than used as an index.
    EXPECT_EQ(t.dev->GetRenderState(static_cast<D3DRENDERSTATETYPE>(5000), &v), D3DERR_INVALIDCALL);
    // Samplers count from 0 to 15, so 16 is the first one out of range.
    EXPECT_EQ(t.dev->SetSamplerState(16, D3DSAMP_ADDRESSU, 1), D3DERR_INVALIDCALL);
}

TEST(DeviceState, TransformsAndFvfReadBackAsSet) {
    TestDevice t;
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, 1, 2, 3);
    t.dev->SetTransform(D3DTS_VIEW, &m);
    D3DXMATRIX back;
    t.dev->GetTransform(D3DTS_VIEW, &back);
    EXPECT_EQ(back, m);
    // World was not set in this test, so it must still be identity; a view matrix stored in the
    // wrong slot would show here.
    t.dev->GetTransform(D3DTS_WORLD, &back);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    EXPECT_EQ(back, identity);
    DWORD fvf = 0;
    t.dev->GetFVF(&fvf);
    // The test sets no FVF itself, so this is the one TestDevice starts with: position (0x002),
    // diffuse colour (0x040) and one texture coordinate set (0x100).
    EXPECT_EQ(fvf, 0x142u);
}

// One directional light along +z, as the demo makes it, on a quad facing −z (towards the camera).
TEST(DeviceState, MaterialAndDirectionalLightShadeLitGeometry) {
    TestDevice t;
    struct LitVertex {
        float x, y, z, nx, ny, nz;
    };
    // There is no diffuse colour in this layout, so the lit colour has to come from the material.
    t.dev->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
    t.dev->SetRenderState(D3DRS_LIGHTING, TRUE);
    // 0x20 is 32/255, about 0.125. With the light's ambient of 0.25 it makes 0.375, and the
    // material's blue ambient of 1 turns that into 0x60 in the expected colours.
    t.dev->SetRenderState(D3DRS_AMBIENT, 0xFF202020);
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Ambient = {0.25f, 0.25f, 0.25f, 1};
    // The direction is the way the light travels, so the vector towards the light is (0, 0, -1). A
    // normal with nz = -1 gives a dot product of 1 and full diffuse; nz = 1 gives -1, which is
    // clamped to no diffuse at all.
    light.Direction = {0, 0, 1};
    t.dev->SetLight(0, &light);
    t.dev->LightEnable(0, TRUE);
    D3DMATERIAL9 material{};
    // Diffuse has no blue and ambient has only blue, so the two terms land in separate channels
    // and a mistake in one cannot hide in the other.
    material.Diffuse = {1.0f, 0.5f, 0.0f, 1.0f};
    material.Ambient = {0.0f, 0.0f, 1.0f, 1.0f};
    t.dev->SetMaterial(&material);
    auto draw = [&](float nz) {
        const LitVertex q[4] = {{-1, 1, 0.5f, 0, 0, nz}, {1, 1, 0.5f, 0, 0, nz}, {1, -1, 0.5f, 0, 0, nz},
                                {-1, -1, 0.5f, 0, 0, nz}};
        // Clearing before each draw means a quad that fails to appear reads back as black, not as
        // the previous call's colour.
        t.dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        t.dev->BeginScene();
        t.dev->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, q, sizeof(LitVertex));
        t.dev->EndScene();
        return t.Frame().At(10, 10);
    };
    // Facing the light: diffuse (1, 0.5, 0) + ambient material × (global 0x20 + light 0.25) in blue.
    EXPECT_TRUE(Near(draw(-1.0f), 0xFFFF8060));
    // Facing away: ambient only.
    EXPECT_TRUE(Near(draw(1.0f), 0xFF000060));
    // Lighting off: no vertex colour means white.
    t.dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    EXPECT_EQ(draw(-1.0f), 0xFFFFFFFFu);
    BOOL enabled = FALSE;
    // Switching D3DRS_LIGHTING off must not touch the enable flag of the single light.
    t.dev->GetLightEnable(0, &enabled);
    EXPECT_TRUE(enabled);
}

// Draws an indexed quad whose layout comes from a vertex declaration instead of an FVF, and checks
// that the device also reports that layout as the matching FVF.
TEST(DeviceState, DeclarationsDrawIndexedMeshLayouts) {
    TestDevice t;
    struct MeshVertex {
        float x, y, z, nx, ny, nz, u, v;
    };
    // The offsets follow MeshVertex: 12 bytes of position, 12 of normal, then 8 of texture
    // coordinates, for a stride of 32.
    const D3DVERTEXELEMENT9 decl[] = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                      {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
                                      {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
                                      D3DDECL_END()};
    IDirect3DVertexDeclaration9* d = nullptr;
    ASSERT_EQ(t.dev->CreateVertexDeclaration(decl, &d), D3D_OK);
    UINT count = 0;
    // A null array asks only for the count, which includes the end marker: three elements plus
    // one.
    d->GetDeclaration(nullptr, &count);
    EXPECT_EQ(count, 4u);
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    // The FVF argument is 0 because the declaration describes the vertices.
    ASSERT_EQ(t.dev->CreateVertexBuffer(4 * sizeof(MeshVertex), 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    ASSERT_EQ(t.dev->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
    void* p = nullptr;
    vb->Lock(0, 0, &p, 0);
    // The corners run from -1 to 0 in x and from 0 to 1 in y, which on the 64x48 target is columns
    // 0 to 31 and rows 0 to 23. Pixel (10, 10) is inside, (50, 10) is to the right and (10, 40) is
    // below.
    const MeshVertex v[4] = {{-1, 1, 0.5f, 0, 0, -1, 0, 0}, {0, 1, 0.5f, 0, 0, -1, 1, 0}, {0, 0, 0.5f, 0, 0, -1, 1, 1},
                             {-1, 0, 0.5f, 0, 0, -1, 0, 1}};
    std::memcpy(p, v, sizeof v);
    vb->Unlock();
    ib->Lock(0, 0, &p, 0);
    const WORD idx[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(p, idx, sizeof idx);
    ib->Unlock();
    t.dev->SetVertexDeclaration(d);
    DWORD fvf = 0;
    t.dev->GetFVF(&fvf);
    EXPECT_EQ(fvf, static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1));   // the same layout as an FVF
    t.dev->SetStreamSource(0, vb, 0, sizeof(MeshVertex));
    t.dev->SetIndices(ib);
    D3DMATERIAL9 material{};
    // Emissive light needs no light source, and the other material colours are zero, so the result
    // is exactly this green.
    material.Emissive = {0, 1, 0, 1};
    t.dev->SetMaterial(&material);
    t.dev->SetRenderState(D3DRS_LIGHTING, TRUE);
    t.dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    t.dev->BeginScene();
    EXPECT_EQ(t.dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    t.dev->EndScene();
    const auto f = t.Frame();
    EXPECT_EQ(f.At(10, 10), 0xFF00FF00u);   // upper-left quarter, emissive green
    EXPECT_EQ(f.At(50, 10), 0xFF000000u);
    EXPECT_EQ(f.At(10, 40), 0xFF000000u);
    // Unbound first, so the device no longer refers to the buffers and the declaration when the
    // test releases them.
    t.dev->SetStreamSource(0, nullptr, 0, 0);
    t.dev->SetIndices(nullptr);
    t.dev->SetVertexDeclaration(nullptr);
    vb->Release();
    ib->Release();
    d->Release();
}

TEST(DeviceState, DrawingWithoutAStreamFails) {
    TestDevice t;
    // The scene is open so that a missing BeginScene cannot be the reason the draws are refused.
    t.dev->BeginScene();
    EXPECT_EQ(t.dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(t.dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3DERR_INVALIDCALL);
    t.dev->EndScene();
}

// Each refused call must also leave the scene state as it was: the second BeginScene and the early
// Present fail, yet the EndScene after them still finds the first scene open.
TEST(DeviceState, SceneBracketsDoNotNest) {
    TestDevice t;
    EXPECT_EQ(t.dev->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(t.dev->BeginScene(), D3D_OK);
    EXPECT_EQ(t.dev->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(t.dev->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(t.dev->EndScene(), D3D_OK);
    EXPECT_EQ(t.dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST(Adapter, HeadlessAdapterListsFixedModesWith800x600) {
    // Set before Direct3DCreate9, so the adapter is created in headless mode.
    platform::win::SetHeadless(true);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_TRUE(d3d);
    const UINT n = d3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8);
    ASSERT_GT(n, 1u);
    bool found = false;
    D3DDISPLAYMODE previous{};
    for (UINT i = 0; i < n; ++i) {
        D3DDISPLAYMODE m{};
        ASSERT_EQ(d3d->EnumAdapterModes(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8, i, &m), D3D_OK);
        EXPECT_EQ(m.Format, D3DFMT_X8R8G8B8);
        // Folds both sizes into one number that sorts by width, then height, as long as heights
        // stay below 10000: 800x600 becomes 8000600. Equal sizes may follow each other, and the
        // zeroed previous mode lets the first one pass.
        EXPECT_GE(m.Width * 10000 + m.Height, previous.Width * 10000 + previous.Height);   // smallest first
        found |= m.Width == 800 && m.Height == 600 && m.RefreshRate == 60;
        previous = m;
    }
    EXPECT_TRUE(found);
    D3DDISPLAYMODE m{};
    // Valid indices end at n - 1, so n itself must be refused.
    EXPECT_EQ(d3d->EnumAdapterModes(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8, n, &m), D3DERR_INVALIDCALL);
    // A format with alpha is not offered as a display mode, so its count is zero rather than an
    // error.
    EXPECT_EQ(d3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_A8R8G8B8), 0u);
    d3d->Release();
    // Any SDK version other than the expected one yields no object; D3D_SDK_VERSION is 32.
    EXPECT_EQ(Direct3DCreate9(31), nullptr);
}

TEST(Adapter, IdentifierNamesTheGlRendererAndVersion) {
    platform::win::SetHeadless(true);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_TRUE(d3d);
    D3DADAPTER_IDENTIFIER9 id{};
    ASSERT_EQ(d3d->GetAdapterIdentifier(D3DADAPTER_DEFAULT, 0, &id), D3D_OK);
    // This ties the test to Mesa's software renderer: on a machine where GL picks another driver
    // it fails, and the message prints the name found.
    EXPECT_NE(std::string(id.Description).find("llvmpipe"), std::string::npos) << id.Description;
    EXPECT_NE(std::string(id.Driver).find("4.5"), std::string::npos) << id.Driver;
    d3d->Release();
}

TEST(Present, WindowedStretchesAndFullScreenLetterboxes) {
    struct Case {
        UINT bw, bh;
        int cw, ch;
        bool keep;
        platform::gfx::PresentArea expected;
    };
    // With keep set, the smaller of the two scales wins and the rest is split evenly. For 800x600
    // in 1920x1080 the scales are 2.4 and 1.8, so the picture is 1440x1080 with (1920 - 1440) / 2
    // = 240 on each side. In 800x1000 the scale is 1, leaving 200 above and below. Without keep
    // the whole client area is filled, even if the shape changes.
    for (const Case& c : {Case{800, 600, 784, 561, false, {0, 0, 784, 561}},
                          Case{800, 600, 1920, 1080, true, {240, 0, 1440, 1080}},
                          Case{800, 600, 800, 1000, true, {0, 200, 800, 600}},
                          Case{1280, 720, 1280, 720, true, {0, 0, 1280, 720}}}) {
        const auto a = platform::gfx::PresentAreaFor(c.bw, c.bh, c.cw, c.ch, c.keep);
        EXPECT_EQ(a.x, c.expected.x);
        EXPECT_EQ(a.y, c.expected.y);
        EXPECT_EQ(a.width, c.expected.width);
        EXPECT_EQ(a.height, c.expected.height);
    }
}

// Leaves every message to the default handling; both window tests below register their classes
// with it.
LRESULT PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// A device on a window smaller than its back buffer keeps the mode's size, presents to the window,
// and survives the window going first.
TEST(Present, DeviceOnAWindowKeepsTheModeSizeAndOutlivesIt) {
    platform::win::SetHeadless(true);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "gfx test window";
    RegisterClassExA(&wc);
    HWND hwnd = CreateWindowExA(0, "gfx test window", "t", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_TRUE(hwnd);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    // Larger than the 300x200 window on purpose, so a back buffer sized from the window would fail
    // the checks below.
    pp.BackBufferWidth = 400;
    pp.BackBufferHeight = 300;
    pp.Windowed = TRUE;
    pp.hDeviceWindow = hwnd;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9* dev = nullptr;
    ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, hwnd, 0, &pp, &dev), D3D_OK);
    // The format was left at zero, so CreateDevice must write the one it chose back into the
    // caller's structure.
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
    IDirect3DSurface9* back = nullptr;
    dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    D3DSURFACE_DESC d{};
    back->GetDesc(&d);
    // GetBackBuffer hands out a reference, which has to be given back or the surface would outlive
    // its use here.
    back->Release();
    EXPECT_EQ(d.Width, 400u);
    EXPECT_EQ(d.Height, 300u);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // The cast relies on dev really being a platform::gfx::Device, which is how this
    // implementation's CreateDevice makes it.
    EXPECT_EQ(static_cast<platform::gfx::Device*>(dev)->PresentCount(), 1u);
    DestroyWindow(hwnd);
    UnregisterClassA("gfx test window", nullptr);
    // A different colour from the frame before, so the read-back below can only match if drawing
    // still worked after the window was destroyed.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    host::gfx::Image image;
    ASSERT_TRUE(host::gfx::ReadBackBuffer(dev, &image));
    // The last pixel of 400x300, which lies outside the old window's area.
    EXPECT_EQ(image.At(399, 299), 0xFF0000FFu);
    dev->Release();
    d3d->Release();
}

TEST(Present, PngOfTheBackBufferHoldsTheFrame) {
    TestDevice t(32, 16);
    t.dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
    t.dev->BeginScene();
    // Clip-space y from 0 to 1 is the upper half, rows 0 to 7 of 16.
    gfxtest::DrawQuad(t.dev, -1, 0, 1, 1, 0.5f, 0xFFFF8000);   // top half orange
    t.dev->EndScene();
    t.dev->Present(nullptr, nullptr, nullptr, nullptr);
    const std::string path = ::testing::TempDir() + "gfx_frame.png";
    ASSERT_TRUE(host::gfx::SavePng(t.Frame(), path));
    int w = 0, h = 0, n = 0;
    // Asking for 3 channels fixes the layout at three bytes per pixel, whatever the file itself
    // stores.
    unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 3);
    ASSERT_TRUE(px);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 16);
    EXPECT_EQ(px[0], 0xFF);   // row 0, the top, is orange
    EXPECT_EQ(px[1], 0x80);
    // The bottom-right pixel starts at byte (15 * 32 + 31) * 3 = 1533. It still has the clear
    // colour, whose red 0x10 and blue 0x30 differ, so swapped channels would be noticed.
    const unsigned char* last = px + (15 * 32 + 31) * 3;
    EXPECT_EQ(last[0], 0x10);
    EXPECT_EQ(last[2], 0x30);
    stbi_image_free(px);
    std::remove(path.c_str());
}

}  // namespace

namespace {

// Going to full screen releases the device, destroys the window and makes both anew; the old scenes'
// textures are released later still, with no GL call left without a context.
TEST(Present, ResourcesOutliveTheirDeviceAndWindow) {
    platform::win::SetHeadless(true);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "gfx rebuild window";
    ASSERT_TRUE(RegisterClassExA(&wc));
    auto makeDevice = [](HWND hwnd, IDirect3D9* d3d) {
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 64;
        pp.BackBufferHeight = 48;
        pp.Windowed = TRUE;
        pp.hDeviceWindow = hwnd;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        IDirect3DDevice9* dev = nullptr;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda
        // returns a pointer; the callers check that pointer themselves.
        EXPECT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, hwnd, 0, &pp, &dev), D3D_OK);
        return dev;
    };
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    HWND first = CreateWindowExA(0, "gfx rebuild window", "1", WS_OVERLAPPEDWINDOW, 0, 0, 64, 48, nullptr, nullptr,
                                 nullptr, nullptr);
    IDirect3DDevice9* dev = makeDevice(first, d3d);
    ASSERT_TRUE(dev);
    IDirect3DTexture9* old = nullptr;
    dev->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &old, nullptr);
    // Binding the texture gives the device something to let go of when it is released.
    dev->SetTexture(0, old);
    // Zero means the still living texture does not hold a reference that keeps the device alive.
    ASSERT_EQ(dev->Release(), 0u);   // the device lets go of what it had bound
    IDirect3DDevice9* orphanCheck = nullptr;
    // The texture now has no device and must say so instead of handing out a stale pointer.
    EXPECT_EQ(old->GetDevice(&orphanCheck), D3DERR_INVALIDCALL);
    DestroyWindow(first);
    HWND second = CreateWindowExA(0, "gfx rebuild window", "2", WS_POPUP | WS_VISIBLE, 0, 0, 64, 48, nullptr, nullptr,
                                  nullptr, nullptr);
    dev = makeDevice(second, d3d);
    ASSERT_TRUE(dev);
    // Released only once the second device exists. Zero shows that the test held the last
    // reference, so the first device had dropped its binding.
    EXPECT_EQ(old->Release(), 0u);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    dev->BeginScene();
    // This device is made without TestDevice, so the test sets these itself: Direct3D starts with
    // lighting on, and these vertices carry no normals.
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetFVF(gfxtest::kFvf);
    gfxtest::DrawQuad(dev, -1, -1, 0, 1, 0.5f, 0xFFFF0000);
    dev->EndScene();
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    host::gfx::Image image;
    ASSERT_TRUE(host::gfx::ReadBackBuffer(dev, &image));
    // Red on the left and the green clear on the right show that the late release did not disturb
    // the new device's drawing.
    EXPECT_EQ(image.At(5, 5), 0xFFFF0000u);
    EXPECT_EQ(image.At(60, 5), 0xFF00FF00u);
    dev->Release();
    d3d->Release();
    DestroyWindow(second);
    UnregisterClassA("gfx rebuild window", nullptr);
}

}  // namespace
