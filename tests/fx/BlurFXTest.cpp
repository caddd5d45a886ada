// The blur effects as a whole: a capture through the six-level pyramid and the merge onto the back
// buffer, the kernel on level 0, the effect's own animators, and the level sizes for real window sizes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FxTestSupport.h"
#include "fx/Blur2FX.h"
#include "fx/BlurFX.h"
#include "script/Animator.h"

namespace {

using fxtest::Grey;
using fxtest::NearRgb;
using fxtest::Rgb;

class BlurFXTest : public fxtest::FxTest {
protected:
    // One frame: capture `paint` into the effect, then merge it onto the back buffer cleared to black.
    template <class FX, class Paint>
    host::gfx::Image Frame(FX& fx, Paint paint, float fTime = 0.0f) {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
        fx.BeginCapture();
        paint();
        fx.EndCapture();
        static_cast<CSchedulerObject&>(fx).Update(fTime);
        dev->EndScene();
        return BackBuffer();
    }

    // With blur 0 every step is 0: level 0 is the capture times 0.998975 per pass, and both merges output
    // level 0 times the brightness, so the picture comes out upright on the same pixels.
    template <class FX>
    void ExpectBlurZeroGivesTheCaptureTimesBrightness() {
        FX fx;
        fx.m_fBlur = 0.0f;
        fx.m_fBrightness = 0.5f;
        const auto f = Frame(fx, [&] { Paint(Rgb(40, 80, 120), Rgb(200, 100, 50), 16, 8, 32, 24); });
        const float k = 0.5f * 0.998975f * 0.998975f;
        const D3DCOLOR inside = Rgb(static_cast<int>(200 * k + 0.5f), static_cast<int>(100 * k + 0.5f), static_cast<int>(50 * k + 0.5f));
        const D3DCOLOR outside = Rgb(static_cast<int>(40 * k + 0.5f), static_cast<int>(80 * k + 0.5f), static_cast<int>(120 * k + 0.5f));
        EXPECT_TRUE(NearRgb(f.At(16, 8), inside));
        EXPECT_TRUE(NearRgb(f.At(47, 31), inside));
        EXPECT_TRUE(NearRgb(f.At(48, 31), outside));
        EXPECT_TRUE(NearRgb(f.At(47, 32), outside));
        EXPECT_TRUE(NearRgb(f.At(15, 8), outside));
        EXPECT_TRUE(NearRgb(f.At(120, 90), outside));
    }

    // With blur 1 the step of level 0 is one texel: a one-texel vertical line spreads along the row by the
    // kernel weights, and keeps 0.998975 of its value along the column.
    template <class FX>
    void ExpectLevelZeroIsTheKernelOfTheCapture() {
        FX fx;
        fx.m_fBlur = 1.0f;
        Frame(fx, [&] { Paint(0xFF000000, 0xFFFFFFFF, 64, 0, 1, 96); });
        const auto level = Surface(fx.m_pLevels[0]->m_pSurface);
        ASSERT_EQ(level.width, 128u);
        for (int d = -8; d <= 8; ++d)
            EXPECT_TRUE(NearRgb(level.At(static_cast<UINT>(64 + d), 48), Grey(static_cast<int>(255 * fxtest::KernelWeight(d) + 0.5f)), 1))
                << "offset " << d;
    }

    // Whether a frame at `fBlur` draws level 0: it is marked beforehand, and a level not drawn keeps the mark.
    template <class FX>
    bool DrawsLevelZero(float fBlur) {
        FX fx;
        fx.m_fBlur = fBlur;
        fx.m_pLevels[0]->BeginRender();
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, Rgb(255, 0, 255), 1.0f, 0);
        fx.m_pLevels[0]->EndRender();
        Frame(fx, [&] { Paint(Grey(100)); });
        return !NearRgb(Surface(fx.m_pLevels[0]->m_pSurface).At(64, 48), Rgb(255, 0, 255));
    }
};

// Level 0 is drawn unless its taps lie so close together that it would be the capture times the taps'
// weight: the merge then reads the capture (the picture itself is checked at blur 0 below). Between, the
// plain blur's five smaller levels are already negligible at 0.001 while level 0's taps are not.
TEST_F(BlurFXTest, LevelZeroIsDrawnUnlessItsTapsLieOnOnePoint) {
    struct Case {
        bool bDof;
        float fBlur;
        bool bDrawn;
    };
    for (const Case& c : {Case{false, 0.0f, false}, Case{false, 1e-5f, false}, Case{false, 0.001f, true},
                          Case{false, 1.0f, true}, Case{true, 0.0f, false}, Case{true, 1e-4f, false},
                          Case{true, 0.01f, true}}) {
        const bool bDrawn = c.bDof ? DrawsLevelZero<CBlur2FX>(c.fBlur) : DrawsLevelZero<CBlurFX>(c.fBlur);
        EXPECT_EQ(bDrawn, c.bDrawn) << (c.bDof ? "depth of field" : "blur") << " at " << c.fBlur;
    }
}

TEST_F(BlurFXTest, BlurZeroGivesTheCaptureTimesBrightness) {
    ExpectBlurZeroGivesTheCaptureTimesBrightness<CBlurFX>();
    ExpectBlurZeroGivesTheCaptureTimesBrightness<CBlur2FX>();
}

TEST_F(BlurFXTest, LevelZeroIsTheCaptureBlurredByTheKernel) {
    ExpectLevelZeroIsTheKernelOfTheCapture<CBlurFX>();
    ExpectLevelZeroIsTheKernelOfTheCapture<CBlur2FX>();
}

// A flat capture stays flat through every level; at blur 8 the merge is (-4 T1 + 4 (T2 + ... + T6)) / 4 × 9
// × k = 36 × 40 × 0.1.
TEST_F(BlurFXTest, BlurEightOverexposesAFlatCapture) {
    CBlurFX fx;
    fx.m_fBlur = 8.0f;
    fx.m_fBrightness = 0.1f;
    const auto f = Frame(fx, [&] { Paint(Grey(40)); });
    EXPECT_TRUE(NearRgb(f.At(64, 48), Grey(144), 3));
    EXPECT_TRUE(NearRgb(f.At(0, 0), Grey(144), 3));
}

// At blur 0.5 the depth-of-field merge is half level 0 and half the five smaller levels, over 3.5.
TEST_F(BlurFXTest, DofBlurHalfMixesTheLevels) {
    CBlur2FX fx;
    fx.m_fBlur = 0.5f;
    const auto f = Frame(fx, [&] { Paint(Rgb(210, 140, 70)); });
    EXPECT_TRUE(NearRgb(f.At(64, 48), Rgb(180, 120, 60), 3));
    EXPECT_TRUE(NearRgb(f.At(127, 95), Rgb(180, 120, 60), 3));
}

// The effect animators drive blur and brightness at Update; the image's own animator list stays empty.
TEST_F(BlurFXTest, EffectAnimatorsDriveBrightnessAndAreClearedApart) {
    CBlurFX fx;
    auto* pAnimator = new CAnimator<float>;
    pAnimator->m_ControlPoints = {0.0f, 1.0f};
    pAnimator->m_eType = CBaseAnimator::LINEAR;
    pAnimator->SetDuration(10.0f);
    pAnimator->m_fStartTime = 0.0f;
    pAnimator->m_bStartTimeUnset = false;
    pAnimator->m_pTarget = &fx.m_fBrightness;
    fx.AddEffectAnimator(pAnimator);
    fx.m_fBlur = 0.0f;
    const auto f = Frame(fx, [&] { Paint(Grey(200)); }, 2.5f);
    EXPECT_FLOAT_EQ(fx.m_fBrightness, 0.25f);
    EXPECT_TRUE(NearRgb(f.At(64, 48), Grey(50)));
    EXPECT_TRUE(fx.m_Animators.empty());
    ASSERT_EQ(fx.m_pAnimators->m_Animators.size(), 1u);
    fx.ClearEffectAnimators();
    EXPECT_TRUE(fx.m_pAnimators->m_Animators.empty());
}

// Beyond the border the plain blur reads as the device's addressing says and the depth-of-field blur clamps:
// a white top row wraps onto level 0's bottom row, one texel away, only for the plain blur under WRAP.
TEST_F(BlurFXTest, OnlyThePlainBlurFollowsTheDevicesAddressingAtTheBorder) {
    struct Case {
        bool bDof;
        DWORD addressing;
        int bottomRow;   // level 0's bottom row, grey level
    };
    const int wrapped = static_cast<int>(255 * fxtest::KernelWeight(1) + 0.5f);
    for (const Case& c : {Case{false, D3DTADDRESS_WRAP, wrapped}, Case{false, D3DTADDRESS_CLAMP, 0},
                          Case{true, D3DTADDRESS_WRAP, 0}, Case{true, D3DTADDRESS_CLAMP, 0}}) {
        for (D3DSAMPLERSTATETYPE eAddress : {D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV})
            dev->SetSamplerState(0, eAddress, c.addressing);
        auto bottomRow = [&](auto& fx) {
            fx.m_fBlur = 1.0f;
            Frame(fx, [&] { Paint(0xFF000000, 0xFFFFFFFF, 0, 0, 128, 1); });
            return Surface(fx.m_pLevels[0]->m_pSurface).At(64, 95);
        };
        CBlurFX blur;
        CBlur2FX dof;
        const D3DCOLOR got = c.bDof ? bottomRow(dof) : bottomRow(blur);
        EXPECT_TRUE(NearRgb(got, Grey(c.bottomRow), 1))
            << (c.bDof ? "depth of field" : "blur") << (c.addressing == D3DTADDRESS_WRAP ? " under WRAP" : " under CLAMP");
    }
}

// The render states of the run are put back after it; its sampler overrides stay, as a state holder's do.
TEST_F(BlurFXTest, UpdateLeavesTheDeviceStatesAsItFoundThem) {
    CBlur2FX fx;
    dev->SetRenderState(D3DRS_ZENABLE, TRUE);
    Frame(fx, [&] { Paint(Grey(100)); });
    DWORD z = 0, address = 0;
    dev->GetRenderState(D3DRS_ZENABLE, &z);
    dev->GetSamplerState(0, D3DSAMP_ADDRESSU, &address);
    EXPECT_EQ(z, static_cast<DWORD>(TRUE));
    EXPECT_EQ(address, static_cast<DWORD>(D3DTADDRESS_CLAMP)) << "sampler overrides are not put back";
}

// Target sizes in construction order: level i, its temporary level, ..., then the capture.
std::vector<std::string> Sizes(const std::vector<std::pair<int, int>>& sizes) {
    std::vector<std::string> lines;
    for (const auto& [w, h] : sizes)
        lines.push_back("- Creating render texture, width: " + std::to_string(w) + " height: " + std::to_string(h));
    return lines;
}

struct SizeCase {
    int width, height;
    std::vector<std::pair<int, int>> levels;
};

template <class FX>
void ExpectLevels(FX& fx, const SizeCase& c) {
    ASSERT_EQ(fx.m_iWidth, c.width);
    ASSERT_EQ(fx.m_iHeight, c.height);
    for (std::size_t i = 0; i < c.levels.size(); ++i) {
        SCOPED_TRACE(i);
        for (CRenderToTexture* t : {fx.m_pLevels[i], fx.m_pTempLevels[i]}) {
            EXPECT_EQ(t->m_iWidth, c.levels[i].first);
            EXPECT_EQ(t->m_iHeight, c.levels[i].second);
            D3DSURFACE_DESC d{};
            ASSERT_EQ(t->m_pTexture->GetLevelDesc(0, &d), D3D_OK);
            EXPECT_EQ(d.Width, static_cast<UINT>(c.levels[i].first));
            EXPECT_EQ(d.Height, static_cast<UINT>(c.levels[i].second));
        }
    }
    EXPECT_EQ(fx.m_pSceneTarget->m_iWidth, c.width);
    EXPECT_EQ(fx.m_pSceneTarget->m_iHeight, c.height);
}

template <int W, int H>
class WindowSized : public fxtest::FxTest {
protected:
    WindowSized() : FxTest(W, H) {}

    // The render-texture lines logged from `from` on.
    std::vector<std::string> TargetLines(std::size_t from) const {
        std::vector<std::string> lines;
        const auto all = m_log.Lines();
        for (std::size_t i = from; i < all.size(); ++i)
            if (all[i].rfind("- Creating render texture", 0) == 0) lines.push_back(all[i]);
        return lines;
    }
};

template <class Fixture>
void ExpectBlurLevels(Fixture& t, const SizeCase& c, float fFar2) {
    std::vector<std::pair<int, int>> order;
    for (const auto& l : c.levels) order.insert(order.end(), {l, l});
    order.push_back({c.width, c.height});
    {
        const std::size_t from = t.LogLines();
        CBlurFX fx;
        ExpectLevels(fx, c);
        EXPECT_EQ(t.TargetLinesFrom(from), Sizes(order));
        EXPECT_FLOAT_EQ(fx.m_pLevels[5]->m_fFar, 5000.0f);
        EXPECT_FLOAT_EQ(fx.m_fBlur, 3.0f);
        EXPECT_FLOAT_EQ(fx.m_fBrightness, 1.0f);
    }
    {
        const std::size_t from = t.LogLines();
        CBlur2FX fx;
        ExpectLevels(fx, c);
        EXPECT_EQ(t.TargetLinesFrom(from), Sizes(order));
        EXPECT_FLOAT_EQ(fx.m_pLevels[5]->m_fFar, fFar2);
        EXPECT_FLOAT_EQ(fx.m_pSceneTarget->m_fFar, fFar2);
    }
}

class Window800 : public WindowSized<800, 600> {
public:
    std::size_t LogLines() const { return m_log.Lines().size(); }
    std::vector<std::string> TargetLinesFrom(std::size_t from) const { return TargetLines(from); }
};
class Window1024 : public WindowSized<1024, 768> {
public:
    std::size_t LogLines() const { return m_log.Lines().size(); }
    std::vector<std::string> TargetLinesFrom(std::size_t from) const { return TargetLines(from); }
};

TEST_F(Window800, BlurLevelsHalveByIntegerDivision) {
    ExpectBlurLevels(*this, {800, 600, {{800, 600}, {400, 300}, {200, 150}, {100, 75}, {50, 37}, {25, 18}}}, 10000.0f);
}

TEST_F(Window1024, BlurLevelsHalveByIntegerDivision) {
    ExpectBlurLevels(*this, {1024, 768, {{1024, 768}, {512, 384}, {256, 192}, {128, 96}, {64, 48}, {32, 24}}}, 10000.0f);
}

}  // namespace
