// Mirror-once and border addressing where the path lacks them: each maps to the nearest mode the path has,
// and on OpenGL ES 3.0 with Mesa offering neither extension a draw with either raises no GL error and samples
// as that mode does: mirror-once mirrors over -1..1, a border shows the edge. (Mesa still takes both modes'
// enums there, so the error check guards the draw path as a whole; and told to drop the border-clamp
// extensions, which it reports it cannot, it offers no GL_KHR_debug either: errors are read with glGetError.)
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/GfxTestDevice.h"
#include "platform/gfx/D3DToGl.h"
#include "platform/gfx/GlCaps.h"

namespace {

using namespace platform::gfx;

TEST(SamplerFallback, EachAddressModeMapsToTheNearestThePathHas) {
    GlCaps all, none;
    none.mirrorClamp = none.borderClamp = false;
    struct Case {
        DWORD address;
        GLenum withAll, withNone;
    };
    for (const Case& c : {Case{D3DTADDRESS_WRAP, GL_REPEAT, GL_REPEAT},
                          Case{D3DTADDRESS_MIRROR, GL_MIRRORED_REPEAT, GL_MIRRORED_REPEAT},
                          Case{D3DTADDRESS_CLAMP, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
                          Case{D3DTADDRESS_BORDER, GL_CLAMP_TO_BORDER, GL_CLAMP_TO_EDGE},
                          Case{D3DTADDRESS_MIRRORONCE, GL_MIRROR_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT}}) {
        EXPECT_EQ(GlWrapMode(c.address, all), c.withAll) << c.address;
        EXPECT_EQ(GlWrapMode(c.address, none), c.withNone) << c.address;
    }
}

constexpr D3DCOLOR kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

// Two texels, red then green, over u from -1 to 1 across the 64 wide frame: the colour at column `x`.
D3DCOLOR Sampled(gfxtest::TestDevice& t, IDirect3DTexture9* tex, DWORD address, UINT x) {
    t.dev->SetTexture(0, tex);
    t.dev->SetSamplerState(0, D3DSAMP_ADDRESSU, address);
    t.dev->SetSamplerState(0, D3DSAMP_BORDERCOLOR, kBlue);
    t.dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    t.dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    t.dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    t.dev->BeginScene();
    gfxtest::DrawQuad(t.dev, -1, -1, 1, 1, 0.5f, 0xFFFFFFFF, -1, 0, 1, 1);
    t.dev->EndScene();
    t.dev->Present(nullptr, nullptr, nullptr, nullptr);
    if (glGetError() != GL_NO_ERROR) std::_Exit(6);
    host::gfx::Image frame;
    if (!host::gfx::ReadBackBuffer(t.dev, &frame)) std::_Exit(6);
    return frame.At(x, 20) | 0xFF000000u;
}

// Run in a process of its own, on ES 3.0 without the extensions. Exit codes: 0 as expected; 2 the path or its
// caps are not the ones meant; 3 no device; 5 a colour is wrong; 6 a GL error.
void DrawOnEsWithoutTheExtensions() {
    setenv("MESA_GLES_VERSION_OVERRIDE", "3.0", 1);
    setenv("MESA_EXTENSION_OVERRIDE",
           "-GL_OES_texture_border_clamp -GL_EXT_texture_border_clamp -GL_EXT_texture_mirror_clamp_to_edge", 1);
    RequestGlPath(GlPath::Es3);
    gfxtest::TestDevice t;
    if (!t.dev) std::_Exit(3);
    if (!Caps().es || Caps().mirrorClamp || Caps().borderClamp) std::_Exit(2);
    IDirect3DTexture9* tex = nullptr;
    t.dev->CreateTexture(2, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr);
    D3DLOCKED_RECT r{};
    if (!tex || tex->LockRect(0, &r, nullptr, 0) != D3D_OK) std::_Exit(3);
    const D3DCOLOR texels[2] = {kRed, kGreen};
    std::memcpy(r.pBits, texels, sizeof texels);
    tex->UnlockRect(0);
    // Column 8 is u = -0.75: mirrored, 0.75 (green); column 24 is u = -0.25: 0.25 (red). A border shows the
    // first texel's edge at column 8 instead of blue.
    const bool right = Sampled(t, tex, D3DTADDRESS_MIRRORONCE, 8) == kGreen &&
                       Sampled(t, tex, D3DTADDRESS_MIRRORONCE, 24) == kRed &&
                       Sampled(t, tex, D3DTADDRESS_BORDER, 8) == kRed;
    t.dev->SetTexture(0, nullptr);
    tex->Release();
    if (!right) std::_Exit(5);
    std::_Exit(0);
}

TEST(SamplerFallback, MirrorOnceAndBorderSampleAsTheirNearestModesOnEsWithoutTheirExtensions) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(DrawOnEsWithoutTheExtensions(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
