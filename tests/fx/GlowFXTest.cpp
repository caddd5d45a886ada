// The glow as a whole: capture, bright pass, four blurred levels, and the merge added onto the current
// target; and its level sizes for a real window size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FxTestSupport.h"
#include "fx/PyramidPasses.h"
#include "fx/GlowFX.h"

namespace {

using fxtest::Grey;
using fxtest::NearRgb;
using fxtest::Rgb;

class GlowFXTest : public fxtest::FxTest {
protected:
    // Inside the caller's scene: `picture` drawn over the whole capture, and processed.
    void CaptureAndProcess(CGlowFX& glow, IDirect3DTexture9* picture) {
        glow.BeginCapture();
        CTextureImage image;
        image.m_pTexture = picture;
        picture->AddRef();
        image.m_fWidth = static_cast<float>(m_iWidth);
        image.m_fHeight = static_cast<float>(m_iHeight);
        image.CTextureImage::Update(0.0f);
        glow.Process();
    }
    // One frame: the capture filled with `capture`, processed, the back buffer filled with `below`, and the
    // glow added onto it.
    host::gfx::Image Frame(CGlowFX& glow, D3DCOLOR capture, D3DCOLOR below) {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
        glow.BeginCapture();
        Paint(capture);
        glow.Process();
        Paint(below);
        static_cast<CSchedulerObject&>(glow).Update(0.0f);
        dev->EndScene();
        return BackBuffer();
    }
};

// A flat capture's bright pass comes through the blur into level 0 as it is, but for the taps' weight.
TEST_F(GlowFXTest, WhiteCaptureSaturatesTheTarget) {
    CGlowFX glow;
    const auto f = Frame(glow, Grey(255), Grey(0));
    EXPECT_TRUE(NearRgb(Surface(glow.m_pLevels[0]->m_pSurface).At(32, 24), Grey(84)));
    EXPECT_TRUE(NearRgb(f.At(64, 48), Grey(255), 0));
    EXPECT_TRUE(NearRgb(f.At(0, 95), Grey(255), 0));
}

TEST_F(GlowFXTest, DarkCaptureAddsNothing) {
    CGlowFX glow;
    const auto f = Frame(glow, Grey(153), Rgb(20, 40, 60));
    EXPECT_TRUE(NearRgb(Surface(glow.m_pLevels[0]->m_pSurface).At(32, 24), Grey(0), 0));
    EXPECT_TRUE(NearRgb(f.At(64, 48), Rgb(20, 40, 60), 0));
    EXPECT_TRUE(NearRgb(f.At(127, 0), Rgb(20, 40, 60), 0));
}

// A 0.8 grey capture: bright pass 37; each level keeps 37 (0.998975 per pass); the merge at blur 2 is
// 1.5 × 4 × 37 = 222, added onto the 20 below.
TEST_F(GlowFXTest, GlowIsAddedOntoTheCurrentTarget) {
    CGlowFX glow;
    const auto f = Frame(glow, Grey(204), Rgb(20, 10, 0));
    for (int k = 0; k < CGlowFX::kLevels; ++k)
        EXPECT_TRUE(NearRgb(Surface(glow.m_pLevels[k]->m_pSurface).At(2, 2), Grey(37))) << "level " << k;
    EXPECT_TRUE(NearRgb(f.At(64, 48), Rgb(242, 232, 222), 3));

    DWORD z = 0, blend = 0;
    dev->GetRenderState(D3DRS_ZENABLE, &z);
    dev->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
    EXPECT_EQ(z, static_cast<DWORD>(TRUE)) << "Update puts the Z test back";
    EXPECT_EQ(blend, static_cast<DWORD>(FALSE)) << "Update puts blending back";
}

// The bright pass and the blur passes replace their targets whatever those held, and between them clear
// only the bright target's corner of the depth buffer, as clearing at every pass did.
TEST_F(GlowFXTest, ThePassesReplaceTheirTargetsAndClearTheLargestDepthCorner) {
    CGlowFX glow;
    dev->BeginScene();
    for (int k = 0; k < CGlowFX::kLevels; ++k)
        for (CRenderToTexture* pTarget : {glow.m_pLevels[k], glow.m_pTempLevels[k]}) {
            pTarget->BeginRender();
            dev->Clear(0, nullptr, D3DCLEAR_TARGET, Rgb(255, 0, 0), 1.0f, 0);
            pTarget->EndRender();
        }
    dev->EndScene();
    // As GlowIsAddedOntoTheCurrentTarget, with no red left of what the levels held.
    const auto f = Frame(glow, Grey(204), Rgb(20, 10, 0));
    for (int k = 0; k < CGlowFX::kLevels; ++k)
        EXPECT_TRUE(NearRgb(Surface(glow.m_pLevels[k]->m_pSurface).At(2, 2), Grey(37))) << "level " << k;
    EXPECT_TRUE(NearRgb(f.At(64, 48), Rgb(242, 232, 222), 3));

    // The depth as the passes leave it, through a quad between the cleared depth and the scene's.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, Grey(0), 0.5f, 0);
    dev->BeginScene();
    glow.BeginCapture();
    dev->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.5f, 0);   // as a scene drawn into the capture leaves it
    glow.Process();
    const D3DCOLOR green = Rgb(0, 255, 0);
    drawtest::ClipSpaceQuad(dev, -1, 1, 0.75f, green);
    dev->EndScene();
    const auto depth = BackBuffer();
    EXPECT_TRUE(NearRgb(depth.At(m_iWidth / 2 - 1, m_iHeight / 2 - 1), green, 0));   // level 0's corner
    EXPECT_TRUE(NearRgb(depth.At(m_iWidth / 2, m_iHeight / 2 - 1), Grey(0), 0));
    EXPECT_TRUE(NearRgb(depth.At(m_iWidth / 2 - 1, m_iHeight / 2), Grey(0), 0));
}

// A capture with a bright spot: the glow spreads beyond the spot, most near it.
TEST_F(GlowFXTest, GlowSpreadsAroundABrightSpot) {
    CGlowFX glow;
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    dev->BeginScene();
    glow.BeginCapture();
    Paint(Grey(0), Grey(255), 56, 40, 16, 16);
    glow.Process();
    Paint(Grey(0));
    static_cast<CSchedulerObject&>(glow).Update(0.0f);
    dev->EndScene();
    const auto f = BackBuffer();
    const int centre = fxtest::Red(f.At(64, 48)), near = fxtest::Red(f.At(64, 62)), far = fxtest::Red(f.At(64, 90));
    EXPECT_GT(centre, near);
    EXPECT_GT(near, far);
    EXPECT_GT(near, 0);
}

// The capture continued from the current target starts from its picture; from a target of another size,
// which cannot be copied, it starts from black and the current target is left alone.
TEST_F(GlowFXTest, AContinuedCaptureStartsFromTheCurrentPictureOrFromBlack) {
    CGlowFX glow;
    CRenderToTexture other(64, 48, 1.0f, 5000.0f);
    const struct {
        const char* what;
        CRenderToTexture* pCurrent;   // null: the back buffer, the glow's size
        D3DCOLOR expected;
    } cases[] = {{"same size", nullptr, Grey(120)}, {"another size", &other, Grey(0)}};
    for (const auto& c : cases) {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
        if (c.pCurrent) c.pCurrent->BeginRender();
        Paint(Grey(120));
        glow.ContinueCapture();
        glow.EndCapture();
        if (c.pCurrent) c.pCurrent->EndRender();
        dev->EndScene();
        EXPECT_TRUE(NearRgb(Surface(glow.m_pSceneTarget->m_pSurface).At(64, 48), c.expected, 0)) << c.what;
        if (c.pCurrent) {
            EXPECT_TRUE(NearRgb(Surface(other.m_pSurface).At(10, 10), Grey(120), 0)) << c.what;
        }
    }
}

// At an even size the bright pass drawn at level 0's size makes the levels the full-size one makes: every
// texel of every level where the addressing wraps; where it clamps, level 0 away from its top and bottom
// twelve rows, which taps beyond the border reach.
TEST_F(GlowFXTest, TheBrightPassAtLevelSizeMakesTheLevelsOfTheFullSizeOne) {
    // Bright enough to pass, with odd and even neighbours unlike, so a shifted or rounded read shows.
    IDirect3DTexture9* picture = Picture(m_iWidth, m_iHeight, [](int x, int y) {
        const unsigned h = (static_cast<unsigned>(x) * 73856093u) ^ (static_cast<unsigned>(y) * 19349663u);
        return Rgb(150 + static_cast<int>(h % 106), 150 + static_cast<int>((h >> 8) % 106), 150 + static_cast<int>((h >> 16) % 106));
    });
    const DWORD addressings[] = {D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP};
    for (DWORD addressing : addressings) {
        std::vector<host::gfx::Image> levels[2];
        for (int atLevelSize = 0; atLevelSize < 2; ++atLevelSize) {
            CGlowFX glow;
            glow.m_bBrightAtLevelSize = atLevelSize != 0;
            dev->SetSamplerState(0, D3DSAMP_ADDRESSU, addressing);
            dev->SetSamplerState(0, D3DSAMP_ADDRESSV, addressing);
            dev->BeginScene();
            CaptureAndProcess(glow, picture);
            dev->EndScene();
            for (int k = 0; k < CGlowFX::kLevels; ++k) levels[atLevelSize].push_back(Surface(glow.m_pLevels[k]->m_pSurface));
        }
        const int levelCount = addressing == D3DTADDRESS_WRAP ? CGlowFX::kLevels : 1;
        for (int k = 0; k < levelCount; ++k) {
            const host::gfx::Image &full = levels[0][k], &half = levels[1][k];
            ASSERT_EQ(full.width, half.width);
            const UINT firstRow = addressing == D3DTADDRESS_WRAP ? 0 : 12;
            int unlike = 0, bright = 0;
            for (UINT y = firstRow; y + firstRow < full.height; ++y)
                for (UINT x = 0; x < full.width; ++x) {
                    unlike += full.At(x, y) != half.At(x, y);
                    bright += fxtest::Red(full.At(x, y)) > 20;
                }
            EXPECT_EQ(unlike, 0) << "level " << k << ", addressing " << addressing;
            EXPECT_GT(bright, 0) << "level " << k << " holds a glow";
        }
    }
}

// Where the addressing wraps, levels 1 to 3 at least as large as the glow's threshold blur a copy of the
// level above halved a texel a tap; they hold what the linear taps over the level above make, every texel.
// Level 0, smaller levels, and any level where the addressing clamps, read their source as it is.
TEST_F(GlowFXTest, LevelsBlurringAHalvedSourceHoldWhatTheLinearTapsMake) {
    IDirect3DTexture9* picture = Picture(m_iWidth, m_iHeight, [](int x, int y) {
        const unsigned h = (static_cast<unsigned>(x) * 2654435761u) ^ (static_cast<unsigned>(y) * 40503u);
        return Rgb(150 + static_cast<int>(h % 106), 150 + static_cast<int>((h >> 8) % 106), 150 + static_cast<int>((h >> 16) % 106));
    });
    CGlowFX glow;
    // Level 1 is 32x24 here, level 2 16x12, level 3 8x6.
    const struct {
        int iFromPixels;
        bool bHalved[CGlowFX::kLevels];
    } thresholds[] = {{0, {false, true, true, true}},
                      {16 * 12, {false, true, true, false}},
                      {16 * 12 + 1, {false, true, false, false}},
                      {32 * 24 + 1, {false, false, false, false}}};
    for (const auto& c : thresholds)
        for (DWORD addressing : {D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP}) {
            glow.m_iHalveFromPixels = c.iFromPixels;
            dev->SetSamplerState(0, D3DSAMP_ADDRESSU, addressing);
            dev->SetSamplerState(0, D3DSAMP_ADDRESSV, addressing);
            for (int k = 0; k < CGlowFX::kLevels; ++k)
                EXPECT_EQ(glow.ReadsHalvedSource(k, 2.0f / static_cast<float>(glow.m_pLevels[k]->m_iHeight)),
                          addressing == D3DTADDRESS_WRAP && c.bHalved[k])
                    << "level " << k << ", addressing " << addressing << ", from " << c.iFromPixels << " pixels";
        }
    glow.m_iHalveFromPixels = 0;
    dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    dev->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    dev->BeginScene();
    CaptureAndProcess(glow, picture);
    for (int k = 1; k < CGlowFX::kLevels; ++k) {
        const int w = glow.m_pLevels[k]->m_iWidth, h = glow.m_pLevels[k]->m_iHeight;
        CRenderToTexture temp(w, h, 1.0f, 100.0f), level(w, h, 1.0f, 100.0f);
        glow.PushStateStack();
        glow.ApplyStates();
        BlurIntoLevel(glow, {glow.m_pVerticalEffect, 0}, {glow.m_pHorizontalEffect, 0},
                      glow.m_pLevels[k - 1]->m_pTexture, &temp, &level, w, h, 2.0f / static_cast<float>(w),
                      2.0f / static_cast<float>(h), 0.0f, nullptr, false);
        glow.PopStateStack();
        const host::gfx::Image made = Surface(glow.m_pLevels[k]->m_pSurface), taps = Surface(level.m_pSurface);
        int unlike = 0, bright = 0;
        for (UINT y = 0; y < taps.height; ++y)
            for (UINT x = 0; x < taps.width; ++x) {
                unlike += made.At(x, y) != taps.At(x, y);
                bright += fxtest::Red(taps.At(x, y)) > 20;
            }
        EXPECT_EQ(unlike, 0) << "level " << k;
        EXPECT_GT(bright, 0) << "level " << k << " holds a glow";
    }
    dev->EndScene();
}

// Between ContinueCapture and EndCapture a pixel function that fills render target 1 draws into the capture
// and the target the capture replaced at once; a replaced target of another size cannot be drawn together
// with the capture, and is left alone.
TEST_F(GlowFXTest, DrawingIntoBothFillsTheCaptureAndTheTargetItReplaced) {
    const std::string text = R"(
pixel Both { oColor = vec4(0.2, 0.2, 0.2, 1.0); oColor1 = vec4(0.6, 0.6, 0.6, 1.0); }
technique both { pass p0 { pixel = Both; } }
)";
    ID3DXEffect* effect = nullptr;
    ASSERT_EQ(D3DXCreateEffect(dev, text.data(), static_cast<UINT>(text.size()), nullptr, nullptr, 0, nullptr, &effect,
                               nullptr),
              D3D_OK);
    CGlowFX glow;
    CRenderToTexture other(64, 48, 1.0f, 5000.0f);
    const struct {
        const char* what;
        CRenderToTexture* pReplaced;   // null: the back buffer, the glow's size
        bool bBoth;
    } cases[] = {{"same size", nullptr, true}, {"another size", &other, false}};
    for (const auto& c : cases) {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
        if (c.pReplaced) c.pReplaced->BeginRender();
        glow.ContinueCapture();
        EXPECT_EQ(glow.BeginDrawingIntoBoth(), c.bBoth) << c.what;
        UINT passes = 0;
        effect->Begin(&passes, 0);
        effect->BeginPass(0);
        CTextureImage quad;
        quad.m_fWidth = static_cast<float>(m_iWidth);
        quad.m_fHeight = static_cast<float>(m_iHeight);
        quad.CTextureImage::Update(0.0f);
        effect->EndPass();
        effect->End();
        glow.EndDrawingIntoBoth();
        glow.EndCapture();
        if (c.pReplaced) c.pReplaced->EndRender();
        dev->EndScene();
        EXPECT_TRUE(NearRgb(Surface(glow.m_pSceneTarget->m_pSurface).At(64, 48), Grey(51), 1)) << c.what;
        const auto replaced = c.pReplaced ? Surface(c.pReplaced->m_pSurface) : BackBuffer();
        EXPECT_TRUE(NearRgb(replaced.At(20, 20), c.bBoth ? Grey(153) : Grey(0), 1)) << c.what;
    }
    effect->Release();
}

class GlowWindow800 : public fxtest::FxTest {
protected:
    GlowWindow800() : FxTest(800, 600) {}
};

TEST_F(GlowWindow800, LevelsAreHalfToOneSixteenthOfTheWindow) {
    const std::size_t from = m_log.Lines().size();
    CGlowFX glow;
    const int sizes[4][2] = {{400, 300}, {200, 150}, {100, 75}, {50, 37}};
    std::vector<std::string> expected;
    for (const auto& s : sizes)
        for (int twice = 0; twice < 2; ++twice)
            expected.push_back("- Creating render texture, width: " + std::to_string(s[0]) + " height: " + std::to_string(s[1]));
    expected.push_back("- Creating render texture, width: 800 height: 600");
    expected.push_back("- Creating render texture, width: 800 height: 600");
    std::vector<std::string> logged;
    const auto lines = m_log.Lines();
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i].rfind("- Creating render texture", 0) == 0) logged.push_back(lines[i]);
    EXPECT_EQ(logged, expected);
    for (int k = 0; k < CGlowFX::kLevels; ++k) {
        EXPECT_EQ(glow.m_pLevels[k]->m_iWidth, sizes[k][0]);
        EXPECT_EQ(glow.m_pLevels[k]->m_iHeight, sizes[k][1]);
        EXPECT_EQ(glow.m_pTempLevels[k]->m_iWidth, sizes[k][0]);
        EXPECT_EQ(glow.m_pTempLevels[k]->m_iHeight, sizes[k][1]);
    }
    EXPECT_FLOAT_EQ(glow.m_pBrightTarget->m_fNear, 0.01f);
    EXPECT_FLOAT_EQ(glow.m_pSceneTarget->m_fNear, 1.0f);
    EXPECT_FLOAT_EQ(glow.m_fBlur, 2.0f);
    // Effects load in the order merge, vertical, horizontal, bright pass; then the bright pass at level size
    // and the point reads' blur and kernel.
    std::vector<std::string> techniques;
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i].rfind("- Initiate technice: ", 0) == 0) techniques.push_back(lines[i].substr(21));
    EXPECT_EQ(techniques, (std::vector<std::string>{"merge", "vertical_blur", "horizontal_blur", "bright_pass",
                                                    "half_bright_pass", "blur", "kernel"}));
    EXPECT_TRUE(glow.m_bBrightAtLevelSize);
}

}  // namespace
