// The stripe overlay: corner texture coordinates from type, speed and time, the error for an unknown type,
// and the bands it adds onto the frame, wrapping around the picture.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "FxTestSupport.h"
#include "fx/StripeFX.h"
#include "tests/support/Fixtures.h"

namespace {

using fxtest::NearRgb;
using fxtest::Rgb;

class StripeFXTest : public fxtest::FxTest {
protected:
    void SetUp() override {
        FxTest::SetUp();
        m_dir = ::testing::TempDir() + "stripe_" + std::to_string(getpid());
        mkdir(m_dir.c_str(), 0755);
        // 8 columns of reds, 96 rows of greens: screen row y of a 96-row window samples row y exactly.
        ASSERT_TRUE(fixtures::WriteFile(m_dir + "/bands.bmp", fixtures::Bmp(8, 96, [](int x, int y) {
                                            return static_cast<fixtures::Argb>(Texel(x, y));
                                        })));
    }
    void TearDown() override {
        std::remove((m_dir + "/bands.bmp").c_str());
        rmdir(m_dir.c_str());
        FxTest::TearDown();
    }

    static D3DCOLOR Texel(int x, int y) { return Rgb(32 * x + 16, 2 * y + 40, 0); }

    // The stripe drawn at time t over a frame of `below`.
    platform::gfx::Image Frame(CStripeFX& stripe, float t, D3DCOLOR below) {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, below, 1.0f, 0);
        dev->BeginScene();
        static_cast<CSchedulerObject&>(stripe).Update(t);
        dev->EndScene();
        return BackBuffer();
    }

    std::string m_dir;
};

struct CornerCase {
    int type;
    float speed, time;
    float corners[4][2];   // top-left, top-right, bottom-right, bottom-left
};

TEST_F(StripeFXTest, CornersFollowTypeSpeedAndTime) {
    const CornerCase cases[] = {
        {1, 0.5f, 0.0f, {{0, 0}, {0, 0}, {0, 1}, {0, 1}}},
        {1, 0.1f, 12.5f, {{1.25f, 0}, {1.25f, 0}, {1.25f, 1}, {1.25f, 1}}},
        {0, 0.5f, 3.0f, {{0, 1.5f}, {1, 1.5f}, {1, 1.5f}, {0, 1.5f}}},
        {0, 0.5f, 0.0f, {{0, 0}, {1, 0}, {1, 0}, {0, 0}}},
    };
    for (const CornerCase& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " at " + std::to_string(c.time));
        CStripeFX stripe;
        stripe.m_iType = c.type;
        stripe.m_fSpeed = c.speed;
        Frame(stripe, c.time, 0xFF000000);
        EXPECT_FLOAT_EQ(stripe.m_fOffset, c.speed * c.time);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(stripe.m_TexCoords[i].u, c.corners[i][0]) << "corner " << i;
            EXPECT_FLOAT_EQ(stripe.m_TexCoords[i].v, c.corners[i][1]) << "corner " << i;
        }
    }
}

TEST_F(StripeFXTest, ConstructionSetsTheDefaultsAndOverrides) {
    CStripeFX stripe;
    EXPECT_FLOAT_EQ(stripe.m_fOffset, 0.0f);
    EXPECT_FLOAT_EQ(stripe.m_fSpan, 0.0f);
    EXPECT_FLOAT_EQ(stripe.m_fSpeed, 0.5f);
    EXPECT_EQ(stripe.m_iType, 1);
    EXPECT_FLOAT_EQ(stripe.m_TexCoords[1].u, 0.0f) << "texture coordinates are computed at construction";
}

TEST_F(StripeFXTest, UnknownTypeRaisesTheDesignError) {
    CStripeFX stripe;
    stripe.m_iType = 2;
    dev->BeginScene();
    EXPECT_EQ(ErrorOf([&] { static_cast<CSchedulerObject&>(stripe).Update(1.0f); }), "Design Error! Unknow stripe type.");
    dev->EndScene();
}

// Type 1 samples one column of the picture for the whole screen: every row y shows texel (o × 8, y), added
// as source × source onto the frame. At 13.125 s with speed 0.1 the offset 1.3125 wraps to 0.3125 (column 2).
TEST_F(StripeFXTest, BandsAreAddedAndWrapAroundThePicture) {
    CStripeFX stripe;
    stripe.LoadStripeTexture(m_dir, "bands.bmp");
    EXPECT_FLOAT_EQ(stripe.m_fWidth, 128.0f);
    EXPECT_FLOAT_EQ(stripe.m_fHeight, 96.0f);
    stripe.m_fSpeed = 0.1f;
    const D3DCOLOR below = Rgb(30, 20, 10);
    const auto early = Frame(stripe, 3.125f, below);
    const auto late = Frame(stripe, 13.125f, below);
    for (int y : {0, 10, 50, 95}) {
        const D3DCOLOR t = Texel(2, y);
        auto added = [](int texel, int under) {
            const float s = static_cast<float>(texel) / 255.0f;
            return std::min(255, static_cast<int>(s * s * 255.0f + 0.5f) + under);
        };
        const D3DCOLOR expected =
            Rgb(added(fxtest::Red(t), 30), added(fxtest::Green(t), 20), added(fxtest::Blue(t), 10));
        for (int x : {0, 64, 127}) {
            EXPECT_TRUE(NearRgb(early.At(static_cast<UINT>(x), static_cast<UINT>(y)), expected)) << x << ", " << y;
            EXPECT_TRUE(NearRgb(late.At(static_cast<UINT>(x), static_cast<UINT>(y)), expected)) << x << ", " << y;
        }
    }
    DWORD arg = 0xFFFF;
    dev->GetTextureStageState(0, D3DTSS_ALPHAARG1, &arg);
    EXPECT_EQ(arg, static_cast<DWORD>(D3DTA_DIFFUSE));
}

// A black picture adds nothing; a white one with a white image colour adds full white.
TEST_F(StripeFXTest, BlackAddsNothingAndWhiteAddsWhite) {
    for (D3DCOLOR texel : {0xFF000000u, 0xFFFFFFFFu}) {
        ASSERT_TRUE(fixtures::WriteFile(m_dir + "/flat.bmp", fixtures::Bmp(4, 4, [&](int, int) { return texel; })));
        CStripeFX stripe;
        stripe.LoadStripeTexture(m_dir, "flat.bmp");
        const auto f = Frame(stripe, 1.0f, Rgb(30, 20, 10));
        EXPECT_TRUE(NearRgb(f.At(64, 48), texel == 0xFF000000u ? Rgb(30, 20, 10) : Rgb(255, 255, 255), 1));
        std::remove((m_dir + "/flat.bmp").c_str());
    }
}

}  // namespace
