// CEffect: loading an effect resource with its log lines, selecting a technique, and the error paths with
// their texts, letter for letter.
#include <gtest/gtest.h>

#include <string>

#include "DrawingTestSupport.h"
#include "render/Effect.h"
#include "support/ErrorOf.h"
#include "tests/support/Fixtures.h"

namespace {

// SetUp embeds the first two numbers. The third gets no resource, which is what makes its load
// fail.
constexpr int kGood = 9401, kBroken = 9402, kMissing = 9499;

// The technique merge stands second, so finding it current after the selection shows that it was
// chosen by name and not by position.
const char* const kGoodText = R"(
parameter texture firstTexture;
sampler2D firstSampler { Texture = firstTexture; }
pixel Copy { oColor = texture(firstSampler, vTexCoord0.xy); }
technique vertical_blur { pass p0 { pixel = Copy; } }
technique merge { pass p0 { pixel = Copy; } }
)";

// The GLSL does not compile: `missingValue` is declared nowhere.
const char* const kBrokenText = "pixel Broken { oColor = vec4(missingValue); }\ntechnique merge { pass p0 { pixel = Broken; } }\n";

class CEffectTest : public drawtest::DrawingTest {
protected:
    // GoogleTest runs this before each test. It overrides the base version, so it has to call that
    // itself.
    void SetUp() override {
        DrawingTest::SetUp();
        fixtures::Embed("RCDATA", kGood, std::string(kGoodText));
        fixtures::Embed("RCDATA", kBroken, std::string(kBrokenText));
    }

};

TEST_F(CEffectTest, LoadsLogsAndSelectsATechnique) {
    CEffect effect;
    EXPECT_EQ(effect.m_pEffect, nullptr);
    EXPECT_EQ(effect.m_uPasses, 0u);
    effect.LoadEffectFromResource(kGood);
    ASSERT_TRUE(effect.m_pEffect);
    EXPECT_EQ(effect.InitiateTechniceInEffect("merge"), D3D_OK);
    EXPECT_STREQ(effect.m_pEffect->GetCurrentTechnique(), "merge");
    EXPECT_TRUE(Logged("Start: CEffect::LoadEffectFromResource"));
    EXPECT_TRUE(Logged("- Loading effect resouce: 9401"));
    EXPECT_TRUE(Logged("End: CEffect::LoadEffectFromResource"));
    EXPECT_TRUE(Logged("Start: CEffect::InitiateTechniceInEffect"));
    EXPECT_TRUE(Logged("- Initiate technice: merge"));
    EXPECT_TRUE(Logged("End: CEffect::InitiateTechniceInEffect"));

    UINT* passes = &effect.m_uPasses;
    // Begin writes the number of passes through the pointer into the effect's own field. The
    // technique merge has the single pass p0, so m_uPasses goes from 0 to 1. End closes what Begin
    // opened.
    ASSERT_EQ(effect.m_pEffect->Begin(passes, 0), D3D_OK);
    EXPECT_EQ(effect.m_uPasses, 1u);
    effect.m_pEffect->End();
}

TEST_F(CEffectTest, UnknownTechniqueThrows) {
    CEffect effect;
    effect.LoadEffectFromResource(kGood);
    EXPECT_EQ(ErrorOf([&] { effect.InitiateTechniceInEffect("Dof"); }), "Effect Techique not found!");
    EXPECT_TRUE(Logged("- Initiate technice: Dof"));
    // The technique's name is logged before the lookup and the End line after it, so a throw
    // leaves the first without the second.
    EXPECT_FALSE(Logged("End: CEffect::InitiateTechniceInEffect"));
}

TEST_F(CEffectTest, CompileErrorTextIsLoggedAndThrown) {
    CEffect effect;
    const std::string thrown = ErrorOf([&] { effect.LoadEffectFromResource(kBroken); });
    const std::string prefix = "Effect complie error: ";
    // rfind with position 0 can match only at the start, which makes this a test for the prefix.
    // It is an ASSERT because substr throws if the text is shorter than the prefix.
    ASSERT_EQ(thrown.rfind(prefix, 0), 0u) << thrown;
    const std::string text = thrown.substr(prefix.size());
    EXPECT_NE(text.find("missingValue"), std::string::npos) << text;   // the driver's own message
    // The log and the exception carry the same message behind different prefixes, so the text cut
    // from one is looked up in the other.
    EXPECT_NE(LogText().find("EFFECT COMPILE ERROR: " + text), std::string::npos) << LogText();
    EXPECT_EQ(effect.m_pEffect, nullptr);
}

TEST_F(CEffectTest, MissingResourceIsReportedLikeACompileError) {
    CEffect effect;
    const std::string thrown = ErrorOf([&] { effect.LoadEffectFromResource(kMissing); });
    // No compiler ran, so the resource number and the result code stand where the compiler's
    // message would be, behind both prefixes.
    EXPECT_EQ(thrown, "Effect complie error: no effect made from resource 9499, hr=0x88760b59");
    EXPECT_TRUE(Logged("EFFECT COMPILE ERROR: no effect made from resource 9499, hr=0x88760b59"));
}

}  // namespace
