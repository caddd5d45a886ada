// The loading screen: a tick logs its line, advances by a fixed thirty-fourth and presents a frame that
// uncovers the picture from the left at full window scale; ticks reach it through the registry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "app/LoadingScreen.h"
#include "render/TextureImage.h"
#include "tests/platform/GfxTestDevice.h"
#include "tests/render/DrawingTestSupport.h"
#include "tests/support/Fixtures.h"

namespace {

constexpr D3DCOLOR kBlack = 0xFF000000;

// A picture with no black in it, different in every column and row band.
fixtures::Argb Pattern(int x, int y) {
    return 0xFF000000u | static_cast<fixtures::Argb>(40 + x * 2) << 16 | static_cast<fixtures::Argb>(60 + y * 3) << 8 | 0x80u;
}

class LoadingScreenTest : public drawtest::DrawingTest {
protected:
    LoadingScreenTest() : DrawingTest(800, 600) {}
    void SetUp() override {
        DrawingTest::SetUp();
        s_bOwnPicture = fixtures::Embed("RCDATA", 138, fixtures::Bmp(80, 60, Pattern)) || s_bOwnPicture;
    }
    static inline bool s_bOwnPicture = false;   // resource 138 is the fixture, which has no black pixel
    void TearDown() override {
        SetLoadingScreen(nullptr);
        DrawingTest::TearDown();
    }
};

TEST_F(LoadingScreenTest, TheSeventeenthTickUncoversExactlyTheLeftHalf) {
    CLoadingScreen screen;
    SetLoadingScreen(&screen);
    EXPECT_TRUE(Logged("- Resouce image : tovik_load.jpg"));
    for (int i = 0; i < 17; ++i) LoadingTick();
    EXPECT_EQ(screen.m_iTicks, 17);
    EXPECT_EQ(screen.m_fProgress, 0.5f);
    EXPECT_EQ(screen.m_pImage->m_fWidth, 400.0f);
    EXPECT_EQ(screen.m_pImage->m_fHeight, 600.0f);
    for (int i = 1; i <= 17; ++i) EXPECT_TRUE(Logged("-- Loading tick: " + std::to_string(i))) << i;

    const host::gfx::Image half = BackBuffer();
    if (const char* dir = std::getenv("LUMARIS_PICTURES")) host::gfx::SavePng(half, std::string(dir) + "/loading_17.png");
    for (UINT y = 0; y < 600; y += 7)
        for (UINT x = 0; x < 800; ++x) {
            if (x >= 400) {
                ASSERT_EQ(half.At(x, y), kBlack) << x << "," << y;
            } else if (s_bOwnPicture) {
                ASSERT_NE(half.At(x, y), kBlack) << x << "," << y;
            }
        }

    // The uncovered part is the picture at full window scale: the 34th tick shows the same pixels there.
    for (int i = 17; i < 34; ++i) LoadingTick();
    EXPECT_NEAR(screen.m_fProgress, 1.0f, 1e-6f);
    const host::gfx::Image full = BackBuffer();
    if (const char* dir = std::getenv("LUMARIS_PICTURES")) host::gfx::SavePng(full, std::string(dir) + "/loading_34.png");
    for (UINT y = 0; y < 600; y += 7)
        for (UINT x = 0; x < 800; ++x) {
            if (x < 400) {
                ASSERT_TRUE(gfxtest::Near(full.At(x, y), half.At(x, y))) << x << "," << y;
            } else if (s_bOwnPicture) {
                ASSERT_NE(full.At(x, y), kBlack) << x << "," << y;
            }
        }

    // The 35th goes on past the edge: 35/34 of the window, clipped.
    LoadingTick();
    EXPECT_TRUE(Logged("-- Loading tick: 35"));
    EXPECT_NEAR(screen.m_pImage->m_fWidth, 800.0f * 35.0f / 34.0f, 0.01f);
    EXPECT_NEAR(screen.m_pImage->m_TexCoords[1].u, 35.0f / 34.0f, 1e-5f);
}

// While nothing else has presented, a tick draws only the columns it uncovers (a mark left of the edge
// stays); once another frame came in between, it draws the whole frame again, and either way the frame is
// the one an uninterrupted run shows.
TEST_F(LoadingScreenTest, ATickRedrawsTheWholeFrameOnlyAfterAnotherFrame) {
    constexpr D3DCOLOR kRed = 0xFFFF0000;
    // Ten ticks, then `between`, then the eleventh: the back buffer afterwards.
    auto eleventh = [&](const std::function<void()>& between) {
        CLoadingScreen screen;
        SetLoadingScreen(&screen);
        for (int i = 0; i < 10; ++i) LoadingTick();
        between();
        LoadingTick();
        return BackBuffer();
    };
    const host::gfx::Image expected = eleventh([] {});
    const D3DRECT mark = {10, 10, 20, 20};   // well left of the edge
    const host::gfx::Image marked = eleventh([&] { dev->Clear(1, &mark, D3DCLEAR_TARGET, kRed, 1.0f, 0); });
    const host::gfx::Image redrawn = eleventh([] {
        BeginFrame(kRed);
        EndFrame();
    });
    EXPECT_EQ(marked.At(15, 15), kRed) << "drawn without presenting, the mark left of the edge stays";
    for (UINT y = 0; y < 600; y += 3)
        for (UINT x = 0; x < 800; ++x) {
            ASSERT_NE(redrawn.At(x, y), kRed) << x << "," << y;
            ASSERT_TRUE(gfxtest::Near(redrawn.At(x, y), expected.At(x, y))) << x << "," << y;
            if (x < 10 || x >= 20 || y < 10 || y >= 20) {
                ASSERT_TRUE(gfxtest::Near(marked.At(x, y), expected.At(x, y))) << x << "," << y;
            }
        }
}

TEST_F(LoadingScreenTest, ConstructionLoadsThePictureWithLinearFiltering) {
    CLoadingScreen screen;
    EXPECT_EQ(screen.m_fProgress, 0.0f);
    EXPECT_EQ(screen.m_iTicks, 0);
    ASSERT_TRUE(screen.m_pImage);
    EXPECT_TRUE(screen.m_pImage->m_pTexture);
    EXPECT_EQ(screen.m_pImage->m_vPosition.x, 0.0f);
    SetLoadingScreen(&screen);
    LoadingTick();
    // Sampler states are not put back after a draw: the filtering stays for what is drawn next.
    DWORD v = 0;
    dev->GetSamplerState(0, D3DSAMP_MAGFILTER, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTEXF_LINEAR));
    dev->GetSamplerState(0, D3DSAMP_MINFILTER, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTEXF_LINEAR));
}

TEST_F(LoadingScreenTest, ATickWithNoLoadingScreenDoesNothing) {
    SetLoadingScreen(nullptr);
    LoadingTick();
    EXPECT_FALSE(LoggedStarting("-- Loading tick: "));
}

}  // namespace
