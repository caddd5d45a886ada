// The way the image effects work: a capture drawn into a render target, then a full-target screen image
// drawn through an effect pass that samples the capture's texture. The copy must come out upright and on
// the same pixels, and the pass's states must be gone afterwards.
#include <gtest/gtest.h>

#include <string>

#include "DrawingTestSupport.h"
#include "tests/platform/GfxTestDevice.h"
#include "render/Effect.h"
#include "render/RenderToTexture.h"
#include "render/TextureImage.h"
#include "tests/support/Fixtures.h"

namespace {

constexpr D3DCOLOR kBlack = 0xFF000000, kRed = 0xFFFF0000, kGreen = 0xFF00FF00;
constexpr int kCopy = 9601;

const char* const kCopyText = R"(
parameter float gain = 1.0;
parameter texture firstTexture;
sampler2D firstSampler { Texture = firstTexture; MinFilter = POINT; MagFilter = POINT; }
pixel Copy { oColor = texture(firstSampler, vTexCoord0.xy) * gain; }
technique copy { pass p0 { pixel = Copy; AddressU[0] = CLAMP; AddressV[0] = CLAMP; } }
)";

class EffectOnImageTest : public drawtest::DrawingTest {
protected:
    void SetUp() override {
        DrawingTest::SetUp();
        fixtures::Embed("RCDATA", kCopy, std::string(kCopyText));
    }
};

TEST_F(EffectOnImageTest, ACaptureCopiedThroughAPassComesOutUpright) {
    CRenderToTexture capture(128, 96, 1.0f, 5000.0f);
    CTextureImage red, quad;
    CEffect effect;
    effect.LoadEffectFromResource(kCopy);
    effect.InitiateTechniceInEffect("copy");

    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
    dev->BeginScene();
    capture.BeginRender();
    red.m_vPosition = D3DXVECTOR3(0, 0, 0);
    red.m_fWidth = 32;
    red.m_fHeight = 16;
    red.m_vColor = D3DXVECTOR4(255, 0, 0, 255);
    static_cast<CSchedulerObject&>(red).Update(0.0f);
    capture.EndRender();

    ASSERT_EQ(effect.m_pEffect->SetTexture("firstTexture", capture.m_pTexture), D3D_OK);
    ASSERT_EQ(effect.m_pEffect->SetFloat("gain", 0.5f), D3D_OK);
    effect.m_pEffect->Begin(&effect.m_uPasses, 0);
    effect.m_pEffect->BeginPass(0);
    quad.m_fWidth = 128;
    quad.m_fHeight = 96;
    quad.CTextureImage::Update(0.0f);
    effect.m_pEffect->EndPass();
    effect.m_pEffect->End();
    dev->EndScene();

    const auto f = BackBuffer();
    EXPECT_TRUE(gfxtest::Near(f.At(0, 0), 0xFF800000));
    EXPECT_TRUE(gfxtest::Near(f.At(31, 15), 0xFF800000));
    EXPECT_EQ(f.At(32, 15), kBlack);
    EXPECT_EQ(f.At(31, 16), kBlack);
    EXPECT_EQ(f.At(100, 80), kBlack);
    DWORD v = 0;
    dev->GetSamplerState(0, D3DSAMP_ADDRESSU, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTADDRESS_WRAP));

    // Without the effect the same image draws with the fixed function again: untextured, its own colour.
    quad.m_vColor = D3DXVECTOR4(0, 255, 0, 255);
    dev->BeginScene();
    quad.CTextureImage::Update(0.0f);
    dev->EndScene();
    EXPECT_EQ(BackBuffer().At(100, 80), kGreen);
}

}  // namespace
