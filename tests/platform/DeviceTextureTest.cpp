// Textures through the fixed-function stage 0, render targets, sampler states and managed uploads.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "GfxTestDevice.h"
#include "platform/gfx/Texture.h"

using gfxtest::DrawQuad;
using gfxtest::FullScreenQuad;
using gfxtest::Near;
using gfxtest::TestDevice;

namespace {

// The alpha byte is FF, so a pixel left at this clear colour differs from the plain 0 that a new
// render target reads as.
constexpr D3DCOLOR kBlack = 0xFF000000;

// A managed A8R8G8B8 texture filled row by row from `texels` (row 0 first).
IDirect3DTexture9* MakeTexture(IDirect3DDevice9* dev, UINT w, UINT h, const std::vector<D3DCOLOR>& texels,
                               D3DFORMAT format = D3DFMT_A8R8G8B8) {
    // The checks here are EXPECT, because ASSERT ends in a bare return and would not compile in a
    // function that returns a value.
    IDirect3DTexture9* tex = nullptr;
    EXPECT_EQ(dev->CreateTexture(w, h, 1, 0, format, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    D3DLOCKED_RECT r{};
    EXPECT_EQ(tex->LockRect(0, &r, nullptr, 0), D3D_OK);
    // `texels` is packed tightly while the locked rows lie Pitch bytes apart, so each row is
    // copied on its own. The row length of w * 4 bytes holds for 32-bit formats only, and `texels`
    // must have at least w * h entries.
    for (UINT y = 0; y < h; ++y)
        std::memcpy(static_cast<char*>(r.pBits) + static_cast<std::size_t>(y) * r.Pitch, &texels[y * w], w * 4);
    EXPECT_EQ(tex->UnlockRect(0), D3D_OK);
    // The caller owns this reference and has to release it while its TestDevice is still alive.
    return tex;
}

// The green and blue channels are halved and red is left whole, so a stage that returned the
// texture or the vertex colour alone would give another result.
TEST(DeviceTexture, StageZeroModulatesTheTextureByTheDiffuseColour) {
    TestDevice t;
    IDirect3DTexture9* tex = MakeTexture(t.dev, 1, 1, {0xFF80FF40});
    t.dev->SetTexture(0, tex);
    t.dev->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
    t.dev->BeginScene();
    FullScreenQuad(t.dev, 0xFFFF8080);
    t.dev->EndScene();
    // Near is used because the product is not whole: 0x40 · 0x80 / 0xFF is 32.1, and it may round
    // either way.
    EXPECT_TRUE(Near(t.Frame().At(5, 5), 0xFF808020));   // (0x80·1, 0xFF·0.5, 0x40·0.5)
    // The stage is emptied before the test gives up its own reference, so the device is not left
    // bound to a texture that the test has let go.
    t.dev->SetTexture(0, nullptr);
    tex->Release();
}

// White is the neutral factor of the modulation, so the vertex colour has to arrive unchanged and
// is compared exactly. Code that samples an unbound unit as black would fail here.
TEST(DeviceTexture, NoTextureOnStageZeroActsAsWhite) {
    TestDevice t;
    t.dev->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
    t.dev->BeginScene();
    FullScreenQuad(t.dev, 0xFF336699);
    t.dev->EndScene();
    EXPECT_EQ(t.Frame().At(5, 5), 0xFF336699u);
}

// GL puts the origin at the bottom and Direct3D at the top, so a flip too many or too few between
// upload and drawing would swap the two colours. Rows 2 and 45 are read because they lie near the
// ends of the frame, far from the border between the texels.
TEST(DeviceTexture, TextureRowZeroIsTheTopOfTheQuad) {
    TestDevice t;
    IDirect3DTexture9* tex = MakeTexture(t.dev, 1, 2, {0xFFFF0000, 0xFF0000FF});   // red row over blue row
    t.dev->SetTexture(0, tex);
    t.dev->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
    t.dev->BeginScene();
    FullScreenQuad(t.dev, 0xFFFFFFFF);
    t.dev->EndScene();
    const auto f = t.Frame();
    EXPECT_EQ(f.At(5, 2), 0xFFFF0000u);
    EXPECT_EQ(f.At(5, 45), 0xFF0000FFu);
    t.dev->SetTexture(0, nullptr);
    tex->Release();
}

// Stage 0 alpha, seen in an A8R8G8B8 render target: the texture's by default, the vertex's with
// D3DTSS_ALPHAARG1 = D3DTA_DIFFUSE as the demo sets it.
TEST(DeviceTexture, AlphaArgumentOneChoosesTheAlphaSource) {
    TestDevice t;
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(t.dev->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
              D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &surface), D3D_OK);
    // The texture's alpha of 40 and the quad's of C0 are far apart, so the alpha read back tells
    // which source was used. The colour is white in both and plays no part.
    IDirect3DTexture9* tex = MakeTexture(t.dev, 1, 1, {0x40FFFFFF});
    t.dev->SetRenderTarget(0, surface);
    t.dev->SetTexture(0, tex);
    host::gfx::Image image;
    // D3DTA_DIFFUSE has to come last, because the state query after the loop expects the value
    // that the last pass set.
    for (const auto& [arg, alpha] : {std::pair{D3DTA_TEXTURE, 0x40u}, std::pair{D3DTA_DIFFUSE, 0xC0u}}) {
        t.dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, arg);
        // Clearing to 0 in each pass keeps the alpha of the pass before from being taken for the
        // new result.
        t.dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        t.dev->BeginScene();
        FullScreenQuad(t.dev, 0xC0FFFFFF);
        t.dev->EndScene();
        ASSERT_TRUE(host::gfx::ReadSurface(surface, &image));
        // The shift brings alpha down to the lowest byte, so Near compares alpha alone, here with
        // a tolerance of 1.
        EXPECT_TRUE(Near(image.At(3, 3) >> 24, alpha, 1)) << "argument " << arg;
    }
    DWORD value = 0;
    t.dev->GetTextureStageState(0, D3DTSS_ALPHAARG1, &value);
    EXPECT_EQ(value, D3DTA_DIFFUSE);
    t.dev->SetTexture(0, nullptr);
    surface->Release();
    target->Release();
    tex->Release();
}

// Works in two halves. The first draws into the target and reads its rows directly; the second
// draws the target as a texture into the back buffer. Both must have red on top: if only the first
// half were checked, a flip made while sampling would go unnoticed.
TEST(DeviceTexture, RenderTargetIsNotFlippedWhenSampled) {
    TestDevice t;
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(t.dev->CreateTexture(32, 24, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
              D3D_OK);
    IDirect3DSurface9 *surface = nullptr, *back = nullptr;
    target->GetSurfaceLevel(0, &surface);
    // GetRenderTarget hands out a reference, which is kept to restore the back buffer later and is
    // released at the end.
    ASSERT_EQ(t.dev->GetRenderTarget(0, &back), D3D_OK);
    ASSERT_EQ(t.dev->SetRenderTarget(0, surface), D3D_OK);
    // Setting a render target also resets the viewport to the whole of that target. The test never
    // sets one itself, so 32 by 24 here, and the width of 64 once the back buffer returns, come
    // from SetRenderTarget.
    D3DVIEWPORT9 vp;
    t.dev->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 32u);
    EXPECT_EQ(vp.Height, 24u);
    // Depth is cleared with the colour so that nothing already in the depth buffer can hide the
    // quad at 0.5.
    t.dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
    t.dev->BeginScene();
    DrawQuad(t.dev, -1, 0, 1, 1, 0.5f, 0xFFFF0000);   // upper half red
    t.dev->EndScene();
    host::gfx::Image rt;
    ASSERT_TRUE(host::gfx::ReadSurface(surface, &rt));
    EXPECT_EQ(rt.At(4, 0), 0xFFFF0000u);   // row 0 of the texture is the top
    EXPECT_EQ(rt.At(4, 23), 0xFF0000FFu);

    // The target has to leave the output before it is bound to stage 0, since a surface must not
    // be drawn into and sampled at the same time.
    ASSERT_EQ(t.dev->SetRenderTarget(0, back), D3D_OK);
    t.dev->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 64u);
    t.dev->SetTexture(0, target);
    t.dev->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
    t.dev->BeginScene();
    // White vertices leave the sampled colours as they are, which allows exact comparison below.
    FullScreenQuad(t.dev, 0xFFFFFFFF);
    t.dev->EndScene();
    const auto f = t.Frame();
    EXPECT_EQ(f.At(10, 2), 0xFFFF0000u);
    EXPECT_EQ(f.At(10, 45), 0xFF0000FFu);
    t.dev->SetTexture(0, nullptr);
    back->Release();
    surface->Release();
    target->Release();
}

// Three targets are made, one for each kind of first use: read back, drawn into, sampled. Sharing
// one target would prove only the first, because later uses would find contents that are already
// set up.
TEST(DeviceTexture, NewRenderTargetReadsTransparentBlackWhateverItsFirstUse) {
    TestDevice t;
    auto makeTarget = [&] {
        IDirect3DTexture9* target = nullptr;
        EXPECT_EQ(t.dev->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target,
                                       nullptr),
                  D3D_OK);
        return target;
    };
    host::gfx::Image image;
    // Read back before anything touched it.
    IDirect3DTexture9* unread = makeTarget();
    IDirect3DSurface9* surface = nullptr;
    unread->GetSurfaceLevel(0, &surface);
    ASSERT_TRUE(host::gfx::ReadSurface(surface, &image));
    EXPECT_EQ(image.At(0, 0), 0u);
    EXPECT_EQ(image.At(15, 15), 0u);
    surface->Release();
    unread->Release();

    // Drawn into in part, without a clear: the rest stays transparent black.
    IDirect3DTexture9* drawn = makeTarget();
    IDirect3DSurface9 *back = nullptr;
    drawn->GetSurfaceLevel(0, &surface);
    t.dev->GetRenderTarget(0, &back);
    // No Clear may be added between here and the read-back: the lower half has to show what the
    // target held before its first draw.
    t.dev->SetRenderTarget(0, surface);
    t.dev->BeginScene();
    DrawQuad(t.dev, -1, 0, 1, 1, 0.5f, 0xFFFF0000);   // upper half red
    t.dev->EndScene();
    ASSERT_TRUE(host::gfx::ReadSurface(surface, &image));
    EXPECT_EQ(image.At(4, 2), 0xFFFF0000u);
    // The quad covers rows 0 to 7 of the 16, so row 13 was never drawn.
    EXPECT_EQ(image.At(4, 13), 0u);
    t.dev->SetRenderTarget(0, back);
    back->Release();
    surface->Release();
    drawn->Release();

    // Sampled first: its zero alpha leaves what lies below when blended.
    IDirect3DTexture9* sampled = makeTarget();
    t.dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1.0f, 0);
    t.dev->SetTexture(0, sampled);
    // With source alpha 0 the blend gives source · 0 + destination · 1, so the clear colour must
    // survive exactly. Leftover contents with any alpha in them would shift it.
    t.dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    t.dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    t.dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    t.dev->BeginScene();
    FullScreenQuad(t.dev, 0xFFFFFFFF);
    t.dev->EndScene();
    EXPECT_EQ(t.Frame().At(10, 10), 0xFF336699u);
    t.dev->SetTexture(0, nullptr);
    sampled->Release();
}

// One way of treating the old target before the new one is first used, with the pixel it must then
// hold.
struct IdleTargetCase {
    const char* what;
    bool usedInTheFrameOfTheNewTarget;
    D3DCOLOR expected;   // the old target read back afterwards
};

class DeviceIdleTarget : public ::testing::TestWithParam<IdleTargetCase> {};

// A target not used in the frame where another target first gets storage lets its storage go (that is
// how a scene the demo left frees its targets) and reads as a new target; one used in that frame keeps it.
TEST_P(DeviceIdleTarget, TargetUnusedWhenAnotherFirstDrawsReadsAsNew) {
    const IdleTargetCase& c = GetParam();
    TestDevice t;
    IDirect3DTexture9 *oldTarget = nullptr, *newTarget = nullptr;
    ASSERT_EQ(t.dev->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &oldTarget,
                                   nullptr),
              D3D_OK);
    ASSERT_EQ(t.dev->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &newTarget,
                                   nullptr),
              D3D_OK);
    IDirect3DSurface9 *oldSurface = nullptr, *newSurface = nullptr, *back = nullptr;
    oldTarget->GetSurfaceLevel(0, &oldSurface);
    newTarget->GetSurfaceLevel(0, &newSurface);
    t.dev->GetRenderTarget(0, &back);
    // Clearing counts as the use of a target in this test. The back buffer is put back each time,
    // so neither target is still bound when the other is filled or when a surface is read.
    auto fill = [&](IDirect3DSurface9* s, D3DCOLOR colour) {
        t.dev->SetRenderTarget(0, s);
        t.dev->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0);
        t.dev->SetRenderTarget(0, back);
    };
    // Red is written in the first frame and is expected by neither case: the old target ends up
    // either empty or green.
    fill(oldSurface, 0xFFFF0000);
    // Present ends the frame, so from here on the old target counts as unused until it is filled
    // again.
    t.dev->Present(nullptr, nullptr, nullptr, nullptr);
    // Green rather than red, so that the read-back shows the contents of this frame and not merely
    // that the storage was kept.
    if (c.usedInTheFrameOfTheNewTarget) fill(oldSurface, 0xFF00FF00);
    // This is the new target's first use and so the moment when idle targets give up their
    // storage. It has to come after the optional fill above, or both cases would be the same.
    fill(newSurface, 0xFF0000FF);
    host::gfx::Image image;
    ASSERT_TRUE(host::gfx::ReadSurface(newSurface, &image));
    EXPECT_EQ(image.At(3, 3), 0xFF0000FFu);
    ASSERT_TRUE(host::gfx::ReadSurface(oldSurface, &image)) << c.what;
    EXPECT_EQ(image.At(3, 3), c.expected) << c.what;
    back->Release();
    oldSurface->Release();
    newSurface->Release();
    oldTarget->Release();
    newTarget->Release();
}

INSTANTIATE_TEST_SUITE_P(Uses, DeviceIdleTarget,
                         ::testing::Values(IdleTargetCase{"idle since the last frame", false, 0x00000000},
                                           IdleTargetCase{"used in the same frame", true, 0xFF00FF00}));

// SetRenderTarget changes the colour output only and leaves the depth buffer bound, so depths
// written for the back buffer go on hiding what is drawn into the target. The first quad fills the
// depth of the whole frame, hence the smaller target meets 0.3 at every pixel.
TEST(DeviceTexture, RenderTargetSharesTheBackBufferDepth) {
    TestDevice t;
    IDirect3DTexture9* target = nullptr;
    t.dev->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr);
    IDirect3DSurface9 *surface = nullptr, *back = nullptr;
    target->GetSurfaceLevel(0, &surface);
    t.dev->GetRenderTarget(0, &back);
    t.dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
    t.dev->BeginScene();
    FullScreenQuad(t.dev, 0xFFFF0000, 0.3f);   // depth 0.3 into the shared buffer
    t.dev->SetRenderTarget(0, surface);
    t.dev->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);   // colour only: depth stays
    DrawQuad(t.dev, -1, -1, 0, 1, 0.5f, 0xFF00FF00);             // behind: hidden
    DrawQuad(t.dev, 0, -1, 1, 1, 0.2f, 0xFF00FF00);              // in front: drawn
    t.dev->EndScene();
    host::gfx::Image rt;
    ASSERT_TRUE(host::gfx::ReadSurface(surface, &rt));
    // The target is 16 wide and the quads meet at its middle: column 2 lies in the left one at
    // depth 0.5, which fails against 0.3, and column 13 in the right one at 0.2, which passes.
    EXPECT_EQ(rt.At(2, 8), kBlack);
    EXPECT_EQ(rt.At(13, 8), 0xFF00FF00u);
    t.dev->SetRenderTarget(0, back);
    back->Release();
    surface->Release();
    target->Release();
}

// Two texels, black and white, drawn with u from 0 to 2 over the width: wrap repeats them, clamp
// holds the last one; point filtering keeps hard edges, linear blends them.
struct SamplerCase {
    // The address mode is applied to u alone, since v stays between 0 and 1. The filter is applied
    // to magnification and minification alike.
    DWORD address, filter;
    int x;              // column of the 64 wide frame
    D3DCOLOR expected;
};
class DeviceSampler : public ::testing::TestWithParam<SamplerCase> {};

TEST_P(DeviceSampler, AddressingAndFilteringFollowTheSamplerStates) {
    const SamplerCase c = GetParam();
    TestDevice t;
    // The texel centres lie at u = 0.25 and u = 0.75, where linear filtering gives a texel's own
    // colour unmixed.
    IDirect3DTexture9* tex = MakeTexture(t.dev, 2, 1, {0xFF000000, 0xFFFFFFFF});
    t.dev->SetTexture(0, tex);
    t.dev->SetSamplerState(0, D3DSAMP_ADDRESSU, c.address);
    t.dev->SetSamplerState(0, D3DSAMP_MAGFILTER, c.filter);
    t.dev->SetSamplerState(0, D3DSAMP_MINFILTER, c.filter);
    // Red is not a grey, so a quad that failed to draw cannot pass for any of the expected
    // colours.
    t.dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    t.dev->BeginScene();
    DrawQuad(t.dev, -1, -1, 1, 1, 0.5f, 0xFFFFFFFF, 0, 0, 2, 1);
    t.dev->EndScene();
    // The tolerance of 12 covers sampling half a column further on. Column 16 would then have u =
    // 16.5 / 32 = 0.516, which blends to about 135 instead of 128, and column 8 would give 8
    // instead of 0.
    EXPECT_TRUE(Near(t.Frame().At(static_cast<UINT>(c.x), 20), c.expected, 12));
    t.dev->SetTexture(0, nullptr);
    tex->Release();
}

// Column 40 is tried with both address modes and point filtering, so the change from black to
// white there comes from the address mode alone.
INSTANTIATE_TEST_SUITE_P(
    States, DeviceSampler,
    ::testing::Values(SamplerCase{D3DTADDRESS_WRAP, D3DTEXF_POINT, 40, 0xFF000000},     // u = 1.25: first texel again
                      SamplerCase{D3DTADDRESS_WRAP, D3DTEXF_POINT, 56, 0xFFFFFFFF},     // u = 1.75
                      SamplerCase{D3DTADDRESS_CLAMP, D3DTEXF_POINT, 40, 0xFFFFFFFF},    // held at the edge
                      SamplerCase{D3DTADDRESS_CLAMP, D3DTEXF_LINEAR, 8, 0xFF000000},    // u = 0.25: texel centre
                      SamplerCase{D3DTADDRESS_CLAMP, D3DTEXF_LINEAR, 16, 0xFF808080})); // u = 0.5: halfway

// The order is the point of the test: the state is set, a draw passes with the unit empty, and
// only then does the texture arrive. The state is not set again, so the device has to remember it
// and apply it to a texture bound later.
TEST(DeviceTexture, SamplerStatesSetWhileTheUnitIsEmptyApplyOnceATextureComes) {
    TestDevice t;
    t.dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    t.dev->BeginScene();
    FullScreenQuad(t.dev, 0xFFFFFFFF);   // drawn with no texture
    t.dev->EndScene();
    IDirect3DTexture9* tex = MakeTexture(t.dev, 2, 1, {0xFF000000, 0xFFFFFFFF});
    t.dev->SetTexture(0, tex);
    t.dev->BeginScene();
    DrawQuad(t.dev, -1, -1, 1, 1, 0.5f, 0xFFFFFFFF, 0, 0, 2, 1);
    t.dev->EndScene();
    EXPECT_EQ(t.Frame().At(40, 20), 0xFFFFFFFFu);   // u = 1.25 held at the edge, not wrapped to black
    t.dev->SetTexture(0, nullptr);
    tex->Release();
}

// The managed texture is locked and written on a second thread, and the new texels must reach GL
// through the next draw on the main thread.
TEST(DeviceTexture, LockFromAnotherThreadIsUploadedBeforeTheNextDraw) {
    TestDevice t;
    IDirect3DTexture9* tex = MakeTexture(t.dev, 4, 4, std::vector<D3DCOLOR>(16, 0xFF0000FF));
    t.dev->SetTexture(0, tex);
    t.dev->BeginScene();
    FullScreenQuad(t.dev, 0xFFFFFFFF);
    t.dev->EndScene();
    // Seeing blue here proves that the first texels were already uploaded, so the green below can
    // come only from a second upload.
    EXPECT_EQ(t.Frame().At(5, 5), 0xFF0000FFu);
    std::thread writer([tex] {
        D3DLOCKED_RECT r{};
        // A failed ASSERT leaves this lambda only. The test still joins the thread, and then draws
        // and compares as usual.
        ASSERT_EQ(tex->LockRect(0, &r, nullptr, 0), D3D_OK);
        // Pitch counts bytes, so it is divided by 4 to step through 32-bit texels.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) static_cast<D3DCOLOR*>(r.pBits)[y * r.Pitch / 4 + x] = 0xFF00FF00;
        ASSERT_EQ(tex->UnlockRect(0), D3D_OK);
    });
    // The join makes the write and the unlock finish before the next draw; without it the two
    // threads would race for the texels.
    writer.join();
    t.dev->BeginScene();
    FullScreenQuad(t.dev, 0xFFFFFFFF);
    t.dev->EndScene();
    EXPECT_EQ(t.Frame().At(5, 5), 0xFF00FF00u);
    t.dev->SetTexture(0, nullptr);
    tex->Release();
}

// A texture whose copy lives in GL only (ReleaseCpuCopy) can be locked on the main thread alone: reading the
// texels back calls GL. Another thread's lock is refused and said, and the texels stay as they were.
TEST(DeviceTexture, LockThatWouldCallGlOffTheMainThreadIsRefused) {
    TestDevice t;
    IDirect3DTexture9* tex = MakeTexture(t.dev, 4, 4, std::vector<D3DCOLOR>(16, 0xFF0000FF));
    // Nothing has drawn the texture yet, so the blue read back at the end also shows that the
    // texels were in GL once the memory copy was gone.
    platform::gfx::StoreOf(tex)->ReleaseCpuCopy();
    std::vector<std::string> said;
    // The handler holds a reference to `said`, a local, and is therefore removed again below
    // before that vector goes out of scope.
    platform::win::SetDebugOutput([&said](const char* text) { said.emplace_back(text); });
    // Starts as success, so the check below fails if the thread never stores a refusal.
    HRESULT elsewhere = D3D_OK;
    std::thread other([tex, &elsewhere] {
        D3DLOCKED_RECT r{};
        elsewhere = tex->LockRect(0, &r, nullptr, D3DLOCK_READONLY);
        // An unexpected success is undone here, so that it does not also make the main thread's
        // lock below fail as already locked.
        if (elsewhere == D3D_OK) tex->UnlockRect(0);
    });
    other.join();
    platform::win::SetDebugOutput({});
    // The whole list is compared below, so the refusal must be reported once and nothing else may
    // be said meanwhile.
    EXPECT_EQ(elsewhere, D3DERR_INVALIDCALL);
    EXPECT_EQ(said, std::vector<std::string>{"gfx: LockRect would call GL off the main thread: refused"});

    // The same lock on the main thread succeeds, which shows that the refused one did not leave
    // the level locked.
    D3DLOCKED_RECT r{};
    ASSERT_EQ(tex->LockRect(0, &r, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<const D3DCOLOR*>(r.pBits)[5], 0xFF0000FFu);   // read back from GL, here
    EXPECT_EQ(tex->UnlockRect(0), D3D_OK);
    tex->Release();
}

TEST(DeviceTexture, LockRulesFollowThePool) {
    TestDevice t;
    IDirect3DTexture9 *target = nullptr, *managed = nullptr;
    t.dev->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr);
    // A level count of 0 asks for the full chain of mip levels, down to 1 by 1.
    t.dev->CreateTexture(8, 8, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr);
    D3DLOCKED_RECT r{};
    // A render target in the default pool cannot be locked; its pixels are reached through
    // ReadSurface in the other tests.
    EXPECT_EQ(target->LockRect(0, &r, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(managed->GetLevelCount(), 4u);   // 8, 4, 2, 1
    // Level 2 of an 8 by 8 texture is 2 by 2, and two texels of 4 bytes make the pitch of 8.
    ASSERT_EQ(managed->LockRect(2, &r, nullptr, 0), D3D_OK);
    EXPECT_EQ(r.Pitch, 8);
    EXPECT_EQ(managed->LockRect(2, &r, nullptr, 0), D3DERR_INVALIDCALL);   // already locked
    // The refused second lock did not disturb the first, so one unlock succeeds and the next finds
    // nothing to unlock.
    EXPECT_EQ(managed->UnlockRect(2), D3D_OK);
    EXPECT_EQ(managed->UnlockRect(2), D3DERR_INVALIDCALL);
    D3DSURFACE_DESC d{};
    ASSERT_EQ(managed->GetLevelDesc(1, &d), D3D_OK);
    EXPECT_EQ(d.Width, 4u);
    EXPECT_EQ(d.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(d.Pool, D3DPOOL_MANAGED);
    // The valid levels are 0 to 3, so 4 is the first one past the end.
    EXPECT_EQ(managed->GetLevelDesc(4, &d), D3DERR_INVALIDCALL);
    target->Release();
    managed->Release();
}

// Blending makes the missing alpha visible. If the X byte of 0 were taken as alpha, the white
// background would stay; read as opaque, the texel replaces it.
TEST(DeviceTexture, XrgbTexturesReadOpaque) {
    TestDevice t;
    IDirect3DTexture9* tex = MakeTexture(t.dev, 1, 1, {0x00204060}, D3DFMT_X8R8G8B8);   // the X byte is 0
    t.dev->SetTexture(0, tex);
    t.dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    t.dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    t.dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    t.dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
    t.dev->BeginScene();
    FullScreenQuad(t.dev, 0xFFFFFFFF);
    t.dev->EndScene();
    EXPECT_TRUE(Near(t.Frame().At(3, 3), 0xFF204060));
    t.dev->SetTexture(0, nullptr);
    tex->Release();
}

TEST(DeviceTexture, Dxt1BlocksAreDecodedOnUpload) {
    TestDevice t;
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(t.dev->CreateTexture(4, 4, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    D3DLOCKED_RECT r{};
    ASSERT_EQ(tex->LockRect(0, &r, nullptr, 0), D3D_OK);
    EXPECT_EQ(r.Pitch, 8);   // one row of one 8-byte block
    // colour0 = pure red (R5G6B5 0xF800), colour1 = pure blue (0x001F); indices: top two rows 0, bottom two 1.
    const unsigned char block[8] = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x00, 0x55, 0x55};
    std::memcpy(r.pBits, block, 8);
    tex->UnlockRect(0);
    t.dev->SetTexture(0, tex);
    t.dev->BeginScene();
    FullScreenQuad(t.dev, 0xFFFFFFFF);
    t.dev->EndScene();
    const auto f = t.Frame();
    // Exact comparison works because the block uses its two end colours and none of the
    // interpolated ones, and a full 5-bit channel expands to FF.
    EXPECT_EQ(f.At(30, 3), 0xFFFF0000u);
    EXPECT_EQ(f.At(30, 44), 0xFF0000FFu);
    t.dev->SetTexture(0, nullptr);
    tex->Release();
}

// A texel written through the cube's own lock is read back through the surface of the same face,
// so both must address the same storage. A face other than the first is used, so that code
// ignoring the face argument in one of the two ways would be caught.
TEST(DeviceTexture, CubeFacesCanBeLockedAndDescribed) {
    TestDevice t;
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(t.dev->CreateCubeTexture(8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    EXPECT_EQ(cube->GetLevelCount(), 4u);
    D3DLOCKED_RECT r{};
    ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 0, &r, nullptr, 0), D3D_OK);
    static_cast<D3DCOLOR*>(r.pBits)[0] = 0xFF123456;
    ASSERT_EQ(cube->UnlockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 0), D3D_OK);
    IDirect3DSurface9* face = nullptr;
    ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_Z, 0, &face), D3D_OK);
    host::gfx::Image image;
    ASSERT_TRUE(host::gfx::ReadSurface(face, &image));
    EXPECT_EQ(image.At(0, 0), 0xFF123456u);
    face->Release();
    cube->Release();
}

}  // namespace
