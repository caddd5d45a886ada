// The GLSL each path is given, and what each path may rely on: the 4.5 path's sources keep their bindings
// and need no fold; the 3.3 and ES paths bind samplers after link, fold the clip conventions into the
// position where clip control is missing and swap D3DCOLOR inputs where GL_BGRA sizes are.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/gfx/FixedFunction.h"
#include "platform/gfx/GlCaps.h"
#include "platform/gfx/ShaderDialect.h"

using namespace platform::gfx;

namespace {

// The lambda answers each extension query from the given set, so caps can be worked out without a
// device. An empty set leaves only what the path's version brings by itself.
GlCaps CapsWith(GlPath path, std::set<std::string> extensions) {
    return CapsFor(path, [&](const char* name) { return extensions.count(name) > 0; });
}

TEST(GlCaps, EachPathReliesOnItsVersionAndTheExtensionsItFinds) {
    const GlCaps gl45 = CapsWith(GlPath::Gl45, {});
    EXPECT_TRUE(gl45.dsa && gl45.clipControl && gl45.bgra && gl45.baseVertex && gl45.samplerBinding);
    const GlCaps es = CapsWith(GlPath::Es3, {});
    EXPECT_TRUE(es.es);
    // Joined with ||, so a single cap turned on without its extension fails the check.
    EXPECT_FALSE(es.dsa || es.clipControl || es.bgra || es.baseVertex || es.provokingVertex || es.polygonMode ||
                 es.mirrorClamp || es.borderClamp || es.samplerBinding || es.colorMaskIndexed);
    EXPECT_TRUE(es.texStorage);
    const GlCaps esExt = CapsWith(GlPath::Es3, {"GL_EXT_clip_control", "GL_OES_draw_elements_base_vertex",
                                                "GL_EXT_provoking_vertex", "GL_OES_draw_buffers_indexed"});
    EXPECT_TRUE(esExt.clipControl && esExt.baseVertex && esExt.provokingVertex && esExt.colorMaskIndexed);
    // The EXT spelling alone is enough, as the OES one was above.
    EXPECT_TRUE(CapsWith(GlPath::Es3, {"GL_EXT_draw_buffers_indexed"}).colorMaskIndexed);
    const GlCaps gl33 = CapsWith(GlPath::Gl33, {});
    EXPECT_TRUE(gl33.bgra && gl33.baseVertex && gl33.provokingVertex && gl33.borderClamp && gl33.colorMaskIndexed);
    EXPECT_FALSE(gl33.dsa || gl33.clipControl || gl33.texStorage || gl33.mirrorClamp || gl33.es);
    // Clip control goes by its ARB name here and by its EXT name on ES.
    EXPECT_TRUE(CapsWith(GlPath::Gl33, {"GL_ARB_clip_control"}).clipControl);
}

TEST(ShaderDialect, TheFixedStageIsWrittenForEachPath) {
    // The 2ull makes the shift happen in 64 bits, the width of the key.
    const std::uint64_t vs = kVsDiffuse | kVsDiffuseBgra | (2ull << kVsTexSizeShift);
    const std::uint64_t ps = 1ull << kPsTextureShift;
    struct Case {
        GlPath path;
        const char* version;
        // With no extensions, fold is the opposite of the path's clipControl and swap the opposite
        // of its bgra: 3.3 lacks the first but has the second, so it folds without swapping.
        bool fold, binding, swap;
    } const cases[] = {
        {GlPath::Gl45, "#version 450 core\n", false, true, false},
        {GlPath::Gl33, "#version 330 core\n", true, false, false},
        {GlPath::Es3, "#version 300 es\nprecision highp float;\nprecision highp int;\n", true, false, true},
    };
    for (const Case& c : cases) {
        const GlCaps caps = CapsWith(c.path, {});
        const std::string v = FixedVertexSource(vs, caps), p = FixedPixelSource(ps, caps);
        SCOPED_TRACE(GlPathName(c.path));
        // With a start position of 0, rfind can only match at the very beginning, so nothing may
        // come before the version line.
        EXPECT_EQ(v.rfind(c.version, 0), 0u);
        EXPECT_EQ(p.rfind(c.version, 0), 0u);
        // The fold flips y and stretches depth from 0..w to -w..w: with w = 1, z = 0 becomes -1
        // and z = 1 stays 1.
        EXPECT_EQ(v.find("-gl_Position.y, 2.0 * gl_Position.z - gl_Position.w") != std::string::npos, c.fold);
        EXPECT_EQ(p.find("layout(binding = 0) uniform sampler2D uTexture0;") != std::string::npos, c.binding);
        // A D3DCOLOR lies in memory as B, G, R, A. Red, 0xFFFF0000, read as plain RGBA gives (0,
        // 0, 1, 1), and .bgra turns that into (1, 0, 0, 1).
        EXPECT_EQ(v.find("#define inColor0 (inColor0Stored.bgra)") != std::string::npos, c.swap);
        EXPECT_EQ(SamplersInUnitOrder(p), std::vector<std::string>{"uTexture0"});
    }
}

TEST(ShaderDialect, SamplersAreListedInTheOrderOfTheirUnits) {
    const GlCaps es = CapsWith(GlPath::Es3, {});
    // The float uniform comes first to show that a uniform of another type takes no place in the
    // list.
    const std::string source = "uniform float x;\n" + SamplerDeclaration(es, 0, false, "first") +
                               SamplerDeclaration(es, 1, true, "second") + SamplerDeclaration(es, 2, false, "third");
    EXPECT_EQ(SamplersInUnitOrder(source), (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_TRUE(SamplersInUnitOrder("void main() {}\n").empty());
}

}  // namespace
