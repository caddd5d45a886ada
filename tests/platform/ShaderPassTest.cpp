// An effect pass's pixel function linked with the device's fixed-function vertex stage.
#include <gtest/gtest.h>

#include "GfxTestDevice.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/FixedFunction.h"

namespace {

// Paints the inverse of the vertex colour, scaled by uScale. The program is linked on the first
// request, with that request's vertex key, and the same one is returned afterwards.
class InvertPass : public platform::gfx::ShaderPass {
public:
    GLuint Program(std::uint64_t fixedVertexKey, const platform::gfx::VertexLayout&) override {
        ++programCalls;
        if (!m_program) {
            m_program = platform::gfx::LinkProgram(platform::gfx::FixedVertexSource(fixedVertexKey),
                                                   "#version 450 core\n"
                                                   "in vec4 vColor0;\nin vec4 vTexCoord0;\n"
                                                   "uniform float uScale;\n"
                                                   "out vec4 oColor;\n"
                                                   "void main() { oColor = vec4((1.0 - vColor0.rgb) * uScale, 1.0); }\n");
        }
        return m_program;
    }
    // Sets the uniform on the named program without needing it bound. A uniform starts at zero
    // after linking, so without this call the quad would come out black.
    void BeforeDraw(GLuint program) override { glProgramUniform1f(program, glGetUniformLocation(program, "uScale"), 0.5f); }

    int programCalls = 0;

private:
    GLuint m_program = 0;
};

TEST(ShaderPass, PixelFunctionRunsOnTheFixedVertexStageAndTheDeviceMatrices) {
    gfxtest::TestDevice t;
    auto* device = static_cast<platform::gfx::Device*>(t.dev);
    D3DXMATRIX world;
    D3DXMatrixScaling(&world, 0.5f, 0.5f, 1.0f);   // the quad covers the middle only
    t.dev->SetTransform(D3DTS_WORLD, &world);
    InvertPass pass;
    device->SetShaderPass(&pass);
    t.dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    t.dev->BeginScene();
    gfxtest::FullScreenQuad(t.dev, 0xFF2060A0);
    t.dev->EndScene();
    // The device was given a pointer to a local object, so it is detached before `pass` goes out
    // of scope.
    device->SetShaderPass(nullptr);
    const auto f = t.Frame();
    EXPECT_EQ(pass.programCalls, 1);
    // Red 0x20 is 32, and (255 - 32) / 2 = 111.5, close to 0x6F; green and blue also land on
    // halves, so the comparison allows for rounding.
    EXPECT_TRUE(gfxtest::Near(f.At(32, 24), 0xFF6F4F2F));   // (1 − c) / 2
    // Still the clear colour: the world scaling reached the vertex stage although the pixel
    // function was replaced.
    EXPECT_EQ(f.At(2, 2), 0xFF000000u);
    // Without the pass the fixed function draws again.
    t.dev->BeginScene();
    gfxtest::FullScreenQuad(t.dev, 0xFF2060A0);
    t.dev->EndScene();
    EXPECT_EQ(t.Frame().At(32, 24), 0xFF2060A0u);
}

}  // namespace
