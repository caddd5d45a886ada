// The stripe overlay: corner texture coordinates from type, speed and time, the error for an unknown type,
// and the bands it adds onto the frame, wrapping around the picture.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <string>
#include <vector>

#include "FxTestSupport.h"
#include "fx/StripeFX.h"
#include "fx/StripeLight.h"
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
    host::gfx::Image Frame(CStripeFX& stripe, float t, D3DCOLOR below) {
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

// A stripe that records the bands it draws through, or is drawn whole when told to.
class RecordingStripe : public CStripeFX {
public:
    bool BandsThatChange(bool bMagnified, std::vector<RECT>* pBands) const override {
        m_bWhole = m_bDrawWhole || !CStripeFX::BandsThatChange(bMagnified, pBands);
        m_bands = m_bWhole ? std::vector<RECT>{} : *pBands;
        return !m_bWhole;
    }
    bool m_bDrawWhole = false;
    mutable bool m_bWhole = true;
    mutable std::vector<RECT> m_bands;
};

// Runs of greys around what a colour of 205 or 255 lifts to a step once squared (15 and 12: each adds one
// step at one of them), and one bright texel in column 2 so that the line's place matters. Every third
// screen row reads a texel row at its centre.
TEST_F(StripeFXTest, RowsLeftOutAddNothing) {
    const int runs[] = {12, 15, 13};   // three rows each, then the ground, 8
    ASSERT_TRUE(fixtures::WriteFile(m_dir + "/greys.bmp", fixtures::Bmp(8, 32, [&](int x, int y) {
                                        const int g = y < 9 ? runs[y / 3] : x == 2 && y == 22 ? 200 : 8;
                                        return static_cast<fixtures::Argb>(Rgb(g, g, g));
                                    })));
    for (float fColor : {205.0f, 255.0f}) {
        for (float t : {0.625f, 3.125f, 5.625f, 7.1f}) {   // the line on columns 0, 2 and 4, then between two
            SCOPED_TRACE("colour " + std::to_string(fColor) + " at " + std::to_string(t));
            RecordingStripe stripe;
            stripe.LoadStripeTexture(m_dir, "greys.bmp");
            stripe.m_fSpeed = 0.1f;
            stripe.m_vColor = D3DXVECTOR4(fColor, fColor, fColor, fColor);
            const auto banded = Frame(stripe, t, Rgb(100, 90, 80));
            ASSERT_FALSE(stripe.m_bWhole);
            int iRows = 0;
            for (const RECT& r : stripe.m_bands) {
                EXPECT_EQ(r.left, 0);
                EXPECT_EQ(r.right, m_iWidth);
                iRows += r.bottom - r.top;
            }
            EXPECT_GT(iRows, 0);
            EXPECT_LT(iRows, m_iHeight) << "some rows are left out";
            stripe.m_bDrawWhole = true;
            const auto whole = Frame(stripe, t, Rgb(100, 90, 80));
            for (UINT y = 0; y < whole.height; ++y)
                for (UINT x = 0; x < whole.width; ++x)
                    ASSERT_EQ(banded.At(x, y) & 0xFFFFFFu, whole.At(x, y) & 0xFFFFFFu) << x << ", " << y;
        }
    }
    std::remove((m_dir + "/greys.bmp").c_str());
}

// Where it cannot tell, the stripe is drawn whole: another blend, a target of another format, the lines
// along u.
TEST_F(StripeFXTest, DrawnWholeWhereTheRowsCannotBeTold) {
    ASSERT_TRUE(fixtures::WriteFile(m_dir + "/dark.bmp", fixtures::SolidBmp(8, 8, 0xFF080808u)));
    struct Case {
        const char* name;
        std::function<void(RecordingStripe&)> change;
        bool bWhole;
    };
    const Case cases[] = {
        {"as the scenes draw it", [](RecordingStripe&) {}, false},
        {"added as is", [](RecordingStripe& s) { s.SetAlphaBlend(D3DBLEND_ONE, D3DBLEND_ONE); }, true},
        {"lines along u", [](RecordingStripe& s) { s.m_iType = 0; }, true},
        {"pushed back", [](RecordingStripe& s) { s.m_vPosition.z = 1.0f; }, true},
        {"clamped", [](RecordingStripe& s) { s.AddSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingStripe stripe;
        stripe.LoadStripeTexture(m_dir, "dark.bmp");
        c.change(stripe);
        Frame(stripe, 1.0f, Rgb(30, 20, 10));
        EXPECT_EQ(stripe.m_bWhole, c.bWhole);
        if (!c.bWhole) {
            EXPECT_TRUE(stripe.m_bands.empty()) << "a dark picture adds nothing anywhere";
        }
    }
    std::remove((m_dir + "/dark.bmp").c_str());
}

struct RowsCase {
    const char* name;
    int brightRow;          // the one bright row of an 8 × 8 picture, -1 for none
    int brightColumn;       // its one bright texel, -1 for the whole row
    unsigned ground;        // the other texels
    unsigned colorByte;
    float u0, u1;
    int join;
    std::vector<RowRange> rows;
};

// An 8 × 8 picture over 80 rows: texel row j is read by pixel rows whose coordinate (p + 0.5) / 10 − 0.5
// reaches j − 1 to j + 2 away, one texel of margin each side.
TEST(StripeLightTest, RowsThatCanAddLight) {
    const RowsCase cases[] = {
        {"one bright row", 4, -1, 8, 205, 0.0f, 0.0f, 1, {{25, 65}}},
        {"wrapping around", 0, -1, 8, 205, 0.0f, 0.0f, 1, {{0, 25}, {65, 80}}},
        {"joined across a short gap", 0, -1, 8, 205, 0.0f, 0.0f, 41, {{0, 80}}},
        {"the darkest lit ground at 205", -1, -1, 14, 205, 0.0f, 0.0f, 1, {{0, 80}}},
        {"the brightest dark ground at 205", -1, -1, 13, 205, 0.0f, 0.0f, 1, {}},
        {"the darkest lit ground at 255", -1, -1, 11, 255, 0.0f, 0.0f, 1, {{0, 80}}},
        {"the brightest dark ground at 255", -1, -1, 10, 255, 0.0f, 0.0f, 1, {}},
        {"black colour", 4, -1, 8, 0, 0.0f, 0.0f, 1, {}},
        {"bright texel outside the line", 4, 5, 8, 205, 0.5f / 8, 0.5f / 8, 1, {}},
        {"bright texel on the line", 4, 5, 8, 205, 5.5f / 8, 5.5f / 8, 1, {{25, 65}}},
        {"bright texel next to the line", 4, 5, 8, 205, 3.5f / 8, 3.5f / 8, 1, {{25, 65}}},
        {"bright texel within a span", 4, 5, 8, 205, 0.5f / 8, 7.5f / 8, 1, {{25, 65}}},
        {"the line far along", 4, 5, 8, 205, 13.0f + 5.5f / 8, 13.0f + 5.5f / 8, 1, {{25, 65}}},
    };
    for (const RowsCase& c : cases) {
        SCOPED_TRACE(c.name);
        TexelBrightness texels;
        texels.uWidth = texels.uHeight = 8;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                texels.brightest.push_back(
                    static_cast<unsigned char>(y == c.brightRow && (c.brightColumn < 0 || x == c.brightColumn) ? 200 : c.ground));
        const std::vector<RowRange> rows = RowsAddingLight(texels, 0.0f, 80.0f, 80, c.u0, c.u1, c.colorByte, c.join);
        ASSERT_EQ(rows.size(), c.rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].first, c.rows[i].first) << i;
            EXPECT_EQ(rows[i].last, c.rows[i].last) << i;
        }
    }
    EXPECT_EQ(RowsAddingLight(TexelBrightness{}, 0.0f, 80.0f, 80, 0.0f, 0.0f, 205, 1).size(), 1u) << "unread: all rows";
}

}  // namespace
