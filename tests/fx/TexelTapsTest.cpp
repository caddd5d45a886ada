// The blur passes read texel for texel: which steps qualify, that the point reads draw, pixel for pixel,
// what the linear taps of the blur effects draw, with the device's addressing or clamped, and that a step
// under a texel is drawn as the kernel of what its taps mix, equal to the linear taps but for rounding.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <limits>

#include "FxTestSupport.h"
#include "fx/PyramidPasses.h"
#include "fx/TexelTaps.h"
#include "render/Effect.h"
#include "render/RenderToTexture.h"

namespace {

using fxtest::Rgb;

TEST(TexelTapsStep, OnlyWholeTexelStepsQualify) {
    const struct {
        float fStep;
        bool bWhole;
    } cases[] = {{0.0f, true},   {2.0f, true},   {2.0000002f, true}, {1.9999998f, true},   {-3.0f, true},
                 {2.01f, false}, {0.5f, false},  {1.999f, false},    {std::nanf(""), false},
                 {std::numeric_limits<float>::infinity(), false}};
    for (const auto& c : cases) EXPECT_EQ(IsWholeTexelStep(c.fStep), c.bWhole) << c.fStep;
}

// Each tap i lies i × step texels away and splits its weight between the two texels around it.
TEST(TexelKernel, TheTapsWeightsGoToTheTexelsAroundThem) {
    const float* w = kTapWeights;
    const std::array<float, 13> none = TexelKernel(0.0f), half = TexelKernel(0.5f), back = TexelKernel(-0.5f);
    EXPECT_NEAR(none[6], kBlurTapSum, 1e-6f) << "all taps on the centre";
    EXPECT_NEAR(half[6], w[0] + w[1], 1e-6f);
    EXPECT_NEAR(half[7], 0.5f * w[1] + w[2] + 0.5f * w[3], 1e-6f);
    EXPECT_NEAR(half[9], 0.5f * w[5] + w[6], 1e-6f);
    EXPECT_EQ(half[10], 0.0f) << "six taps of half a texel reach three texels";
    for (float fStep : {0.3f, 0.6f, 0.95f, -0.7f}) {
        float fSum = 0.0f;
        for (float k : TexelKernel(fStep)) fSum += k;
        EXPECT_NEAR(fSum, kBlurTapSum, 1e-6f) << fStep;
    }
    for (int k = 0; k < 13; ++k) EXPECT_FLOAT_EQ(back[k], half[12 - k]) << "a step back mirrors the kernel, " << k;
}

class TexelTapsTest : public fxtest::FxTest {
protected:
    // Both passes of one level from `source` through `effect`'s passes 0 (vertical) and 1 (horizontal), or
    // through `taps` where it can draw them: the temporary level and the level.
    struct Level {
        host::gfx::Image temp, level;
    };
    Level Blur(CEffect* effect, CTexelTaps* taps, IDirect3DTexture9* source, float fStepTexels) {
        CRenderToTexture temp(m_iWidth, m_iHeight, 1.0f, 100.0f), level(m_iWidth, m_iHeight, 1.0f, 100.0f);
        CTextureImage image;
        dev->BeginScene();
        BlurIntoLevel(image, {effect, 0}, {effect, 1}, source, &temp, &level, m_iWidth, m_iHeight,
                      fStepTexels / static_cast<float>(m_iWidth), fStepTexels / static_cast<float>(m_iHeight), 0.0f, taps,
                      true);
        dev->EndScene();
        return {Surface(temp.m_pSurface), Surface(level.m_pSurface)};
    }
    IDirect3DTexture9* Noise(int w, int h) {
        return Picture(w, h, [](int x, int y) {
            const unsigned v = (static_cast<unsigned>(x) * 2654435761u) ^ (static_cast<unsigned>(y) * 40503u);
            return Rgb(static_cast<int>(v % 256), static_cast<int>((v >> 8) % 256), static_cast<int>((v >> 16) % 256));
        });
    }
    // Runs `check` with the blur pyramid's effect (which keeps the device's addressing) and the depth-of-field
    // one (which clamps), each with its texel taps, under wrapping and under clamping addressing.
    void ForEachEffectAndAddressing(const std::function<void(CEffect*, CTexelTaps*, const std::string&)>& check) {
        const struct {
            int iResource;
            const char* szTechnique;
            bool bClamp;
        } effects[] = {{129, "blur", false}, {130, "Dof", true}};
        for (const auto& e : effects) {
            CEffect* linear = LoadEffectTechnique(e.iResource, e.szTechnique);
            CTexelTaps taps(e.bClamp);
            for (DWORD addressing : {D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP}) {
                dev->SetSamplerState(0, D3DSAMP_ADDRESSU, addressing);
                dev->SetSamplerState(0, D3DSAMP_ADDRESSV, addressing);
                check(linear, &taps, std::string(e.szTechnique) + ", addressing " + std::to_string(addressing));
            }
            delete linear;
        }
    }
    static int Unlike(const host::gfx::Image& a, const host::gfx::Image& b) {
        int n = 0;
        for (std::size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
        return a.pixels.size() == b.pixels.size() ? n : -1;
    }
};

// The blur pyramid's effect keeps the device's addressing, the depth-of-field one clamps: the point reads
// match each, wrapping and clamping, at whole steps of one to seven texels.
TEST_F(TexelTapsTest, PointReadsDrawWhatTheLinearTapsDraw) {
    IDirect3DTexture9* source = Noise(m_iWidth, m_iHeight);
    ForEachEffectAndAddressing([&](CEffect* linear, CTexelTaps* taps, const std::string& what) {
        for (float fStep : {1.0f, 3.0f, 7.0f}) {
            const Level expected = Blur(linear, nullptr, source, fStep);
            const Level actual = Blur(linear, taps, source, fStep);
            EXPECT_EQ(Unlike(actual.temp, expected.temp), 0) << what << ", vertical, step " << fStep;
            EXPECT_EQ(Unlike(actual.level, expected.level), 0) << what << ", horizontal, step " << fStep;
        }
    });
}

// Steps under a texel, forward and back, wrapping and clamping, for both effects: the kernel is the linear
// taps but for their rounding to 8 bits, at most a step per pass, and no darker or brighter on the whole.
TEST_F(TexelTapsTest, StepsUnderATexelDrawTheKernelOfTheTaps) {
    IDirect3DTexture9* source = Noise(m_iWidth, m_iHeight);
    auto compare = [](const host::gfx::Image& a, const host::gfx::Image& b, int* pWorst, double* pMean) {
        long long sum = 0;
        *pWorst = 0;
        for (std::size_t i = 0; i < a.pixels.size(); ++i)
            for (int shift : {0, 8, 16}) {
                const int d = static_cast<int>((a.pixels[i] >> shift) & 0xFF) - static_cast<int>((b.pixels[i] >> shift) & 0xFF);
                sum += d;
                *pWorst = std::max(*pWorst, std::abs(d));
            }
        *pMean = static_cast<double>(sum) / (3.0 * static_cast<double>(a.pixels.size()));
    };
    ForEachEffectAndAddressing([&](CEffect* linear, CTexelTaps* taps, const std::string& what) {
        for (float fStep : {0.3f, 0.6f, 0.9f, -0.45f}) {
            SCOPED_TRACE(what + ", step " + std::to_string(fStep));
            const Level expected = Blur(linear, nullptr, source, fStep);
            const Level actual = Blur(linear, taps, source, fStep);
            int iWorst = 0;
            double fMean = 0.0;
            compare(actual.temp, expected.temp, &iWorst, &fMean);
            EXPECT_LE(iWorst, 1) << "vertical";
            EXPECT_LT(std::fabs(fMean), 0.15) << "vertical";
            EXPECT_GT(Unlike(actual.temp, expected.temp), 0) << "drawn by the kernel, not the linear taps";
            compare(actual.level, expected.level, &iWorst, &fMean);
            EXPECT_LE(iWorst, 2) << "both passes";
            EXPECT_LT(std::fabs(fMean), 0.3) << "both passes";
        }
    });
}

// What the point reads cannot stand for is left to the linear taps: a step between texels beyond the
// first, or a source of another size than the target, whose pixels then fall between texels.
TEST_F(TexelTapsTest, StepsBetweenTexelsAndSourcesOfAnotherSizeAreNotDrawn) {
    CTexelTaps taps(false);
    CTextureImage image;
    CRenderToTexture target(m_iWidth, m_iHeight, 1.0f, 100.0f);
    const struct {
        const char* what;
        IDirect3DTexture9* source;
        float fStepTexels;
        bool bDrawn;
    } cases[] = {{"whole step", Noise(m_iWidth, m_iHeight), 2.0f, true},
                 {"half a texel more", Noise(m_iWidth, m_iHeight), 2.5f, false},
                 {"under a texel", Noise(m_iWidth, m_iHeight), 0.6f, true},
                 {"a texel and a half", Noise(m_iWidth, m_iHeight), 1.5f, false},
                 {"twice as large", Noise(2 * m_iWidth, 2 * m_iHeight), 2.0f, false},
                 {"no source", nullptr, 2.0f, false}};
    for (const auto& c : cases)
        for (bool bVertical : {true, false}) {
            dev->BeginScene();
            target.BeginRender();
            const float fStepU = bVertical ? 0.0f : c.fStepTexels / static_cast<float>(m_iWidth);
            const float fStepV = bVertical ? c.fStepTexels / static_cast<float>(m_iHeight) : 0.0f;
            EXPECT_EQ(taps.Draw(image, c.source, m_iWidth, m_iHeight, fStepU, fStepV, 0.0f), c.bDrawn)
                << c.what << (bVertical ? ", vertical" : ", horizontal");
            target.EndRender();
            dev->EndScene();
            EXPECT_EQ(fxtest::Red(Surface(target.m_pSurface).At(5, 5)) != 0 || fxtest::Green(Surface(target.m_pSurface).At(5, 5)) != 0, c.bDrawn)
                << c.what << ": a pass drawn leaves the noise's blur, a pass refused the cleared black";
        }
}

}  // namespace
