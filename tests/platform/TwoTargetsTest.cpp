// Two render targets drawn together: a pixel function that names oColor1 fills target 1 in the same draw,
// the back buffer or a texture as target 0; a clear clears both; taking target 1 away leaves target 0
// alone; and what cannot be drawn together is refused.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "GfxTestDevice.h"
#include "platform/gfx/Effect.h"
#include "platform/gfx/GlCaps.h"

namespace {

using gfxtest::DrawQuad;
using gfxtest::Target;
using gfxtest::TestDevice;

constexpr D3DCOLOR kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGrey = 0xFF404040;

const char* const kEffect = R"(
pixel Both { oColor = vec4(1.0, 0.0, 0.0, 1.0); oColor1 = vec4(0.0, 0.0, 1.0, 1.0); }
technique both { pass p0 { pixel = Both; ZEnable = FALSE; CullMode = NONE; } }
)";

class TwoTargets : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string text = kEffect;
        ID3DXBuffer* errors = nullptr;
        ASSERT_EQ(D3DXCreateEffect(t.dev, text.data(), static_cast<UINT>(text.size()), nullptr, nullptr, 0, nullptr,
                                   &effect, &errors),
                  D3D_OK);
        if (errors) errors->Release();
    }
    void TearDown() override {
        if (effect) effect->Release();
    }
    // The effect's quad over x0..x1 of the whole height (clip space).
    void Draw(float x0, float x1) {
        t.dev->BeginScene();
        UINT passes = 0;
        effect->Begin(&passes, 0);
        effect->BeginPass(0);
        EXPECT_EQ(DrawQuad(t.dev, x0, -1, x1, 1, 0.5f, 0xFFFFFFFF), D3D_OK);
        effect->EndPass();
        effect->End();
        t.dev->EndScene();
    }
    IDirect3DSurface9* Back() {
        IDirect3DSurface9* back = nullptr;
        t.dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        back->Release();   // the device keeps it
        return back;
    }

    TestDevice t;   // 64 x 48
    ID3DXEffect* effect = nullptr;
};

// Target 0 a texture or the back buffer, target 1 a texture: the left half drawn with both set reaches both,
// the right half drawn after target 1 is taken away reaches target 0 alone.
TEST_F(TwoTargets, OneDrawFillsBothAndTakingTargetOneAwayLeavesItAlone) {
    for (bool backAsFirst : {false, true}) {
        Target first(t.dev, 64, 48), second(t.dev, 64, 48);
        IDirect3DSurface9* target0 = backAsFirst ? Back() : first.surface;
        ASSERT_EQ(t.dev->SetRenderTarget(0, target0), D3D_OK);
        ASSERT_EQ(t.dev->SetRenderTarget(1, second.surface), D3D_OK);
        ASSERT_EQ(t.dev->Clear(0, nullptr, D3DCLEAR_TARGET, kGrey, 1.0f, 0), D3D_OK);
        Draw(-1, 0);
        ASSERT_EQ(t.dev->SetRenderTarget(1, nullptr), D3D_OK);
        Draw(0, 1);
        host::gfx::Image zero;
        ASSERT_TRUE(host::gfx::ReadSurface(target0, &zero));
        const auto one = second.Read();
        EXPECT_EQ(zero.At(10, 20), kRed) << (backAsFirst ? "back buffer" : "texture");
        EXPECT_EQ(zero.At(50, 20), kRed);
        EXPECT_EQ(one.At(10, 20), kBlue);
        EXPECT_EQ(one.At(50, 20), kGrey) << "cleared with target 0, not drawn once target 1 went";
        ASSERT_EQ(t.dev->SetRenderTarget(0, Back()), D3D_OK);
    }
}

// The device keeps the last pair of targets for the next time target 0 is set to its first: then target 0
// alone is drawn and cleared until target 1 is set again, whose draws reach both; a draw that samples the
// kept second reads what it holds; and a kept second that is destroyed takes nothing else with it.
TEST_F(TwoTargets, AKeptPairDrawsIntoTargetZeroAloneUntilTargetOneIsSetAgain) {
    // Where the context cannot mask one draw buffer, the pair's first is drawn through its own framebuffer.
    const platform::gfx::GlCaps made = platform::gfx::Caps();
    for (bool masks : {true, false}) {
        platform::gfx::GlCaps caps = made;
        caps.colorMaskIndexed = made.colorMaskIndexed && masks;
        platform::gfx::SetCaps(caps);
        Target first(t.dev, 64, 48);
        auto second = std::make_unique<Target>(t.dev, 64, 48);
        ASSERT_EQ(t.dev->SetRenderTarget(0, first.surface), D3D_OK);
        ASSERT_EQ(t.dev->SetRenderTarget(1, second->surface), D3D_OK);
        ASSERT_EQ(t.dev->Clear(0, nullptr, D3DCLEAR_TARGET, kGrey, 1.0f, 0), D3D_OK);
        ASSERT_EQ(t.dev->SetRenderTarget(1, nullptr), D3D_OK);
        ASSERT_EQ(t.dev->SetRenderTarget(0, Back()), D3D_OK);
        ASSERT_EQ(t.dev->SetRenderTarget(0, first.surface), D3D_OK);   // the pair's first again, alone
        Draw(-1, -0.5f);                                                 // columns 0..15
        const D3DRECT band = {16, 0, 32, 48};
        ASSERT_EQ(t.dev->Clear(1, &band, D3DCLEAR_TARGET, kBlue, 1.0f, 0), D3D_OK);
        // Columns 32..47 take the kept second's grey through a textured quad.
        ASSERT_EQ(t.dev->SetTexture(0, second->texture), D3D_OK);
        t.dev->BeginScene();
        ASSERT_EQ(DrawQuad(t.dev, 0, -1, 0.5f, 1, 0.5f, 0xFFFFFFFF), D3D_OK);
        t.dev->EndScene();
        ASSERT_EQ(t.dev->SetTexture(0, nullptr), D3D_OK);
        ASSERT_EQ(t.dev->SetRenderTarget(1, second->surface), D3D_OK);
        Draw(0.5f, 1);                                                   // columns 48..63 into both
        ASSERT_EQ(t.dev->SetRenderTarget(1, nullptr), D3D_OK);
        const auto zero = first.Read(), one = second->Read();
        const struct {
            UINT x;
            D3DCOLOR zero, one;
        } columns[] = {{8, kRed, kGrey}, {24, kBlue, kGrey}, {40, kGrey, kGrey}, {56, kRed, kBlue}};
        for (const auto& c : columns) {
            EXPECT_EQ(zero.At(c.x, 20), c.zero) << "target 0, column " << c.x << (masks ? "" : ", no masks");
            EXPECT_EQ(one.At(c.x, 20), c.one) << "target 1, column " << c.x;
        }
        // The kept second goes while the pair's first is target 0: the first is still drawn.
        ASSERT_EQ(t.dev->SetRenderTarget(0, Back()), D3D_OK);
        ASSERT_EQ(t.dev->SetRenderTarget(0, first.surface), D3D_OK);
        second.reset();
        ASSERT_EQ(t.dev->Clear(0, nullptr, D3DCLEAR_TARGET, kBlue, 1.0f, 0), D3D_OK);
        Draw(-1, 0);
        const auto after = first.Read();
        EXPECT_EQ(after.At(10, 20), kRed);
        EXPECT_EQ(after.At(50, 20), kBlue);
        ASSERT_EQ(t.dev->SetRenderTarget(0, Back()), D3D_OK);
    }
    platform::gfx::SetCaps(made);
}

TEST_F(TwoTargets, WhatCannotBeDrawnTogetherIsRefused) {
    Target first(t.dev, 64, 48), second(t.dev, 64, 48), small(t.dev, 32, 24), plain(t.dev, 64, 48, 0);
    ASSERT_EQ(t.dev->SetRenderTarget(0, first.surface), D3D_OK);
    IDirect3DSurface9* got = nullptr;
    EXPECT_EQ(t.dev->GetRenderTarget(1, &got), D3DERR_NOTFOUND);
    EXPECT_EQ(t.dev->SetRenderTarget(1, small.surface), D3DERR_INVALIDCALL) << "another size";
    EXPECT_EQ(t.dev->SetRenderTarget(1, first.surface), D3DERR_INVALIDCALL) << "target 0 itself";
    EXPECT_EQ(t.dev->SetRenderTarget(1, plain.surface), D3DERR_INVALIDCALL) << "not a render target";
    EXPECT_EQ(t.dev->SetRenderTarget(2, second.surface), D3DERR_INVALIDCALL) << "a third target";
    ASSERT_EQ(t.dev->SetRenderTarget(1, second.surface), D3D_OK);
    ASSERT_EQ(t.dev->GetRenderTarget(1, &got), D3D_OK);
    EXPECT_EQ(got, second.surface);
    got->Release();
    EXPECT_EQ(t.dev->SetRenderTarget(0, small.surface), D3DERR_INVALIDCALL) << "target 0 of another size than 1";
    EXPECT_EQ(t.dev->SetRenderTarget(0, second.surface), D3DERR_INVALIDCALL) << "target 1 as target 0";
    ASSERT_EQ(t.dev->SetRenderTarget(1, nullptr), D3D_OK);
    EXPECT_EQ(t.dev->SetRenderTarget(0, small.surface), D3D_OK);
    ASSERT_EQ(t.dev->SetRenderTarget(0, Back()), D3D_OK);
}

}  // namespace
