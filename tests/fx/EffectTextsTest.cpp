// The effect texts of the image effects, pass by pass: each merge and the bright pass on flat input
// textures, the 13-tap kernel on a one-texel line, and the border addressing of the blur passes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FxTestSupport.h"
#include "render/Effect.h"

namespace {

using fxtest::Grey;
using fxtest::NearRgb;
using fxtest::Rgb;

const char* const kTextures[6] = {"firstTexture", "secondTexture", "thirdTexture",
                                  "fourthTexture", "fifthTexture", "sixthTexture"};

class EffectTextsTest : public fxtest::FxTest {
protected:
    // Draws pass `pass` of `technique` of effect `resource` on a full-target quad over opaque black, and
    // returns the back buffer.
    host::gfx::Image RunPass(int resource, const char* technique, UINT pass,
                                 const std::vector<std::pair<const char*, float>>& floats,
                                 const std::vector<IDirect3DTexture9*>& textures) {
        // Every effect lives to the end of the test: the device keys its uniform uploads by the effect's
        // address, so an effect made where a freed one was could draw with the freed one's values.
        CEffect& effect = *m_effects.emplace_back(std::make_unique<CEffect>());
        effect.LoadEffectFromResource(resource);
        effect.InitiateTechniceInEffect(technique);
        for (const auto& [name, value] : floats) EXPECT_EQ(effect.m_pEffect->SetFloat(name, value), D3D_OK) << name;
        for (std::size_t i = 0; i < textures.size(); ++i)
            EXPECT_EQ(effect.m_pEffect->SetTexture(kTextures[i], textures[i]), D3D_OK) << kTextures[i];
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
        CTextureImage quad;
        quad.m_fWidth = static_cast<float>(m_iWidth);
        quad.m_fHeight = static_cast<float>(m_iHeight);
        effect.m_pEffect->Begin(&effect.m_uPasses, 0);
        effect.m_pEffect->BeginPass(pass);
        quad.CTextureImage::Update(0.0f);
        effect.m_pEffect->EndPass();
        effect.m_pEffect->End();
        dev->EndScene();
        return BackBuffer();
    }

    std::vector<std::unique_ptr<CEffect>> m_effects;
};

struct FlatCase {
    const char* name;
    int resource;
    const char* technique;
    UINT pass;
    std::vector<std::pair<const char*, float>> floats;
    std::vector<D3DCOLOR> textures;   // first, second, ...
    D3DCOLOR expected;
};

TEST_F(EffectTextsTest, MergesAndBrightPassFollowTheirFormulas) {
    const D3DCOLOR t1 = Rgb(200, 100, 50), rest = Grey(10);
    const std::vector<FlatCase> cases = {
        // ((4 - b) T1 + b/2 (T2 + ... + T6)) / 4 (1 + b) k
        {"129 at blur 0 is T1 times brightness", 129, "merge", 0, {{"blur", 0.0f}, {"birghtness", 0.5f}},
         {t1, rest, rest, rest, rest, rest}, Rgb(100, 50, 25)},
        {"129 at blur 8 weighs T1 -4, the others 4, times 9/4", 129, "merge", 0, {{"blur", 8.0f}, {"birghtness", 0.5f}},
         {Grey(20), Grey(10), Grey(10), Grey(10), Grey(10), Grey(10)}, Grey(135)},
        {"129 at blur 1", 129, "merge", 0, {{"blur", 1.0f}, {"birghtness", 1.0f}},
         {Grey(40), Grey(4), Grey(8), Grey(12), Grey(16), Grey(20)}, Grey(75)},
        // ((1 - p) T1 + p (T2 + ... + T6)) k / (1 + 5p), p = min(1, b)
        {"130 at blur 0.5", 130, "Dof", 2, {{"blur", 0.5f}, {"birghtness", 1.0f}},
         {Grey(200), Grey(40), Grey(40), Grey(40), Grey(40), Grey(40)}, Grey(57)},
        {"130 at blur 2 averages the smaller levels", 130, "Dof", 2, {{"blur", 2.0f}, {"birghtness", 0.6f}},
         {Grey(200), Rgb(30, 60, 90), Rgb(30, 60, 90), Rgb(30, 60, 90), Rgb(30, 60, 90), Rgb(30, 60, 90)},
         Rgb(15, 30, 45)},
        {"130 at blur 0 is T1 times brightness", 130, "Dof", 2, {{"blur", 0.0f}, {"birghtness", 0.5f}},
         {t1, rest, rest, rest, rest, rest}, Rgb(100, 50, 25)},
        // (T1 (4 - b) + (T2 + T3 + T4) b) / 4 (1 + b); the fifth and sixth textures are unused
        {"128 merge at blur 2", 128, "merge", 0, {{"blur", 2.0f}},
         {Grey(40), Grey(20), Grey(20), Grey(20), Grey(255), Grey(255)}, Grey(150)},
        {"128 merge at blur 0 is T1", 128, "merge", 0, {{"blur", 0.0f}},
         {Rgb(100, 60, 20), Grey(90), Grey(90), Grey(90)}, Rgb(100, 60, 20)},
        // Bright pass: full intensity gives 0.3306, 0.8 gives 0.1455, 0.6 gives nothing.
        {"bright pass of white", 128, "bright_pass", 0, {}, {Grey(255)}, Grey(84)},
        {"bright pass of 0.8 grey", 128, "bright_pass", 0, {}, {Grey(204)}, Grey(37)},
        {"bright pass of 0.6 grey", 128, "bright_pass", 0, {}, {Grey(153)}, Grey(0)},
        {"bright pass channel by channel", 128, "bright_pass", 0, {}, {Rgb(255, 153, 204)}, Rgb(84, 0, 37)},
    };
    for (const FlatCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<IDirect3DTexture9*> textures;
        for (D3DCOLOR color : c.textures) textures.push_back(Flat(color));
        const auto frame = RunPass(c.resource, c.technique, c.pass, c.floats, textures);
        EXPECT_TRUE(NearRgb(frame.At(64, 48), c.expected));
        EXPECT_TRUE(NearRgb(frame.At(0, 0), c.expected));
        EXPECT_TRUE(NearRgb(frame.At(127, 95), c.expected));
    }
}

struct KernelCase {
    int resource;
    const char* technique;
    UINT pass;
    bool horizontal;
};

// A one-texel white line across the blur direction, blurred with a step of one texel: the texels beside
// it get the kernel's weights; blurred along the line it keeps 0.998975 of its value.
TEST_F(EffectTextsTest, BlurPassesSpreadALineByTheKernelWeights) {
    const KernelCase cases[] = {
        {129, "blur", 0, false}, {129, "blur", 1, true},           {130, "Dof", 0, false},
        {130, "Dof", 1, true},   {128, "vertical_blur", 0, false}, {128, "horizontal_blur", 0, true},
    };
    const int cx = 64, cy = 48;
    for (const KernelCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.resource) + " " + c.technique + " pass " + std::to_string(c.pass));
        // The line runs along the blur for the one test, across it for the other.
        for (bool across : {true, false}) {
            const bool verticalLine = c.horizontal == across;
            IDirect3DTexture9* line = Picture(m_iWidth, m_iHeight, [&](int x, int y) {
                return (verticalLine ? x == cx : y == cy) ? 0xFFFFFFFFu : 0xFF000000u;
            });
            const auto frame = RunPass(c.resource, c.technique, c.pass,
                                       {{"horizontalStepSize", 1.0f / static_cast<float>(m_iWidth)},
                                        {"verticalStepSize", 1.0f / static_cast<float>(m_iHeight)}},
                                       {line});
            // Across: the texels beside the line along the blur; along: the texels beside the line across it.
            const bool stepX = c.horizontal == across;
            for (int d = -8; d <= 8; ++d) {
                const int x = stepX ? cx + d : cx, y = stepX ? cy : cy + d;
                const int expected =
                    across ? static_cast<int>(255.0f * fxtest::KernelWeight(d) + 0.5f) : (d == 0 ? 255 : 0);
                EXPECT_TRUE(NearRgb(frame.At(static_cast<UINT>(x), static_cast<UINT>(y)), Grey(expected), 1))
                    << "offset " << d << (across ? " across" : " along");
            }
        }
    }
}

// A white column at the left edge, blurred horizontally: 129 samples beyond the right edge with the
// device's wrap addressing, so the right edge picks up the column; 130 clamps: the right edge stays black
// and the column's left neighbour gets the column six times over.
TEST_F(EffectTextsTest, BlurPassesWrapIn129AndClampIn130) {
    struct Case {
        int resource;
        const char* technique;
        UINT pass;
        int expectedRightEdge, expectedBesideColumn;
    };
    // Wrapping, the texel left of column 1 is the white column; clamping, so are the five beyond it.
    const int wrapped = static_cast<int>(255.0f * fxtest::KernelWeight(1) + 0.5f);
    float clampedSum = 0;
    for (int d = 1; d <= 6; ++d) clampedSum += fxtest::KernelWeight(d);
    const int clamped = static_cast<int>(255.0f * clampedSum + 0.5f);
    for (const Case& c : {Case{129, "blur", 1, wrapped, wrapped}, Case{130, "Dof", 1, 0, clamped}}) {
        SCOPED_TRACE(c.resource);
        IDirect3DTexture9* edge = Picture(m_iWidth, m_iHeight, [](int x, int) { return x == 0 ? 0xFFFFFFFFu : 0xFF000000u; });
        const auto frame = RunPass(c.resource, c.technique, c.pass,
                                   {{"horizontalStepSize", 1.0f / static_cast<float>(m_iWidth)}, {"verticalStepSize", 0.0f}},
                                   {edge});
        EXPECT_TRUE(NearRgb(frame.At(static_cast<UINT>(m_iWidth - 1), 10), Grey(c.expectedRightEdge), 1));
        EXPECT_TRUE(NearRgb(frame.At(1, 10), Grey(c.expectedBesideColumn), 1));
        DWORD address = 0;
        dev->GetSamplerState(0, D3DSAMP_ADDRESSU, &address);
        EXPECT_EQ(address, static_cast<DWORD>(D3DTADDRESS_WRAP)) << "the pass's addressing is put back by End";
    }
}

}  // namespace
