// The device's cost: full-screen fill against the same quad in raw GL, and the CPU cost of one
// object's draw with its state push, apply and pop. Blending is on in both fills: llvmpipe skips
// hidden work for opaque overwrites, which would make either side look faster than the demo gets.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <chrono>
#include <cstring>

#include "core/Registry.h"
#include "platform/gfx/D3DXMath.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/FixedFunction.h"
#include "platform/gfx/Texture.h"
#include "platform/win/Platform.h"
#include "render/D3DX.h"
#include "render/StateHolder.h"

namespace {

struct Vertex {
    float x, y, z;
    D3DCOLOR diffuse;
    float u, v;
};
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr int kWidth = 800, kHeight = 600;

// One registered device wrapper and a 256 × 256 managed texture for every benchmark.
struct Scene {
    CD3DX d3dx{nullptr, kWidth, kHeight, 60, false};
    IDirect3DDevice9* dev = nullptr;
    IDirect3DTexture9* texture = nullptr;
    IDirect3DVertexBuffer9* quad = nullptr;

    Scene() {
        platform::win::SetHeadless(true);
        if (!d3dx.Init()) return;
        SetD3DX(&d3dx);
        dev = d3dx.GetDevice();
        dev->CreateTexture(256, 256, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
        D3DLOCKED_RECT r{};
        texture->LockRect(0, &r, nullptr, 0);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                static_cast<D3DCOLOR*>(r.pBits)[y * r.Pitch / 4 + x] = D3DCOLOR_XRGB(x, y, (x ^ y) & 0xFF);
        texture->UnlockRect(0);
        dev->CreateVertexBuffer(4 * sizeof(Vertex), 0, kFvf, D3DPOOL_DEFAULT, &quad, nullptr);
        void* p = nullptr;
        quad->Lock(0, 0, &p, 0);
        const Vertex v[4] = {{-1, 1, 0.5f, 0x40404040, 0, 0}, {1, 1, 0.5f, 0x40404040, 1, 0},
                             {1, -1, 0.5f, 0x40404040, 1, 1}, {-1, -1, 0.5f, 0x40404040, 0, 1}};
        std::memcpy(p, v, sizeof v);
        quad->Unlock();
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

// The device side of the fill: states set once, the quad drawn from its vertex buffer.
void PrepareDeviceFill(Scene& s) {
    auto* device = static_cast<platform::gfx::Device*>(s.dev);
    device->MakeCurrent();
    device->InvalidateGlState();
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    for (auto t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) s.dev->SetTransform(t, &identity);
    s.dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    s.dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    s.dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    s.dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    s.dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    s.dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    s.dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    s.dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    s.dev->SetTexture(0, s.texture);
    s.dev->SetFVF(kFvf);
    s.dev->SetStreamSource(0, s.quad, 0, sizeof(Vertex));
}

void EndDeviceFill(Scene& s) {
    s.dev->SetTexture(0, nullptr);
    s.dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

// The same quad, texture, blend and target, with a hand-written program and no device in between.
struct RawQuad {
    GLuint program = 0, vbo = 0, vao = 0, sampler = 0;

    explicit RawQuad(Scene& s) {
        auto* device = static_cast<platform::gfx::Device*>(s.dev);
        device->MakeCurrent();
        program = platform::gfx::LinkProgram(
            "#version 450 core\n"
            "layout(location = 0) in vec3 p;\nlayout(location = 2) in vec4 c;\nlayout(location = 4) in vec2 t;\n"
            "out vec4 vc;\nout vec2 vt;\n"
            "void main() { vc = c; vt = t; gl_Position = vec4(p, 1.0); }\n",
            "#version 450 core\n"
            "in vec4 vc;\nin vec2 vt;\nlayout(binding = 0) uniform sampler2D tex;\nout vec4 o;\n"
            "void main() { o = texture(tex, vt) * vc; }\n");
        const Vertex v[4] = {{-1, 1, 0.5f, 0x40404040, 0, 0}, {1, 1, 0.5f, 0x40404040, 1, 0},
                             {1, -1, 0.5f, 0x40404040, 1, 1}, {-1, -1, 0.5f, 0x40404040, 0, 1}};
        glCreateBuffers(1, &vbo);
        glNamedBufferStorage(vbo, sizeof v, v, 0);
        glCreateVertexArrays(1, &vao);
        glVertexArrayVertexBuffer(vao, 0, vbo, 0, sizeof(Vertex));
        const GLuint formats[][4] = {{0, 3, GL_FLOAT, 0}, {2, GL_BGRA, GL_UNSIGNED_BYTE, 12}, {4, 2, GL_FLOAT, 16}};
        for (const auto& f : formats) {
            glEnableVertexArrayAttrib(vao, f[0]);
            glVertexArrayAttribFormat(vao, f[0], static_cast<GLint>(f[1]), f[2], f[0] == 2, f[3]);
            glVertexArrayAttribBinding(vao, f[0], 0);
        }
        glCreateSamplers(1, &sampler);
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        m_fbo = device->BackBufferFramebuffer();
        m_texture = platform::gfx::StoreOf(s.texture)->Name();
        m_device = device;
    }
    ~RawQuad() {
        glDeleteSamplers(1, &sampler);
        glDeleteVertexArrays(1, &vao);
        glDeleteBuffers(1, &vbo);
        glDeleteProgram(program);
        m_device->InvalidateGlState();
    }
    // Sets every piece of GL state the draw needs (the device's cache is told afterwards).
    void Bind() const {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_fbo);
        glViewport(0, 0, kWidth, kHeight);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_SCISSOR_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        glBlendEquation(GL_FUNC_ADD);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glUseProgram(program);
        glBindVertexArray(vao);
        glBindTextureUnit(0, m_texture);
        glBindSampler(0, sampler);
    }
    void Draw() const { glDrawArrays(GL_TRIANGLE_FAN, 0, 4); }

private:
    GLuint m_fbo = 0, m_texture = 0;
    platform::gfx::Device* m_device = nullptr;
};

void PixelRate(benchmark::State& state) {
    state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(kWidth) * kHeight * state.iterations() / 1e6,
                                                    benchmark::Counter::kIsRate);
}

void BM_FillThroughDevice(benchmark::State& state) {
    Scene& s = TheScene();
    if (!s.dev) return state.SkipWithError("no device");
    PrepareDeviceFill(s);
    s.dev->BeginScene();
    for (auto _ : state) {
        s.dev->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
        glFinish();
    }
    s.dev->EndScene();
    EndDeviceFill(s);
    PixelRate(state);
}
BENCHMARK(BM_FillThroughDevice)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FillRawGl(benchmark::State& state) {
    Scene& s = TheScene();
    if (!s.dev) return state.SkipWithError("no device");
    RawQuad raw(s);
    raw.Bind();
    for (auto _ : state) {
        raw.Draw();
        glFinish();
    }
    PixelRate(state);
}
BENCHMARK(BM_FillRawGl)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both fills in turn, each timed on its own, so load from elsewhere on the machine hits them alike.
// The counter "device/raw" is the ratio of their total times.
void BM_FillRatioDeviceToRawGl(benchmark::State& state) {
    Scene& s = TheScene();
    if (!s.dev) return state.SkipWithError("no device");
    RawQuad raw(s);
    auto* device = static_cast<platform::gfx::Device*>(s.dev);
    double deviceSeconds = 0, rawSeconds = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        PrepareDeviceFill(s);   // the device finds GL as the raw draw left it and sets its own state again
        s.dev->BeginScene();
        glFinish();
        auto t0 = Clock::now();
        s.dev->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
        glFinish();
        deviceSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        s.dev->EndScene();
        raw.Bind();
        glFinish();
        t0 = Clock::now();
        raw.Draw();
        glFinish();
        rawSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        device->InvalidateGlState();
    }
    EndDeviceFill(s);
    state.counters["device/raw"] = rawSeconds > 0 ? deviceSeconds / rawSeconds : 0;
    state.counters["device_ms"] = deviceSeconds * 1e3 / static_cast<double>(state.iterations());
    state.counters["raw_ms"] = rawSeconds * 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FillRatioDeviceToRawGl)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// An object as the scenes draw one: push, apply its overrides (a blend, no Z, no culling, a sampler
// filter), set its world transform, texture, format and stream, draw a small quad, pop. With two
// alternating override sets every apply and pop really changes device state.
void BM_ObjectDrawWithStateStack(benchmark::State& state) {
    Scene& s = TheScene();
    if (!s.dev) return state.SkipWithError("no device");
    static_cast<platform::gfx::Device*>(s.dev)->InvalidateGlState();
    CStateHolder additive, screen;
    additive.AddRenderState(D3DRS_LIGHTING, FALSE);
    additive.AddRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    additive.AddRenderState(D3DRS_ZENABLE, FALSE);
    additive.SetAlphaBlend(D3DBLEND_ONE, D3DBLEND_ONE);
    additive.AddSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    screen.AddRenderState(D3DRS_LIGHTING, FALSE);
    screen.SetAlphaBlend(D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR);
    screen.AddSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    CStateHolder* holders[2] = {&additive, &screen};
    D3DXMATRIX world;
    D3DXMatrixScaling(&world, 0.004f, 0.004f, 1.0f);   // about 2 × 2 pixels: the cost is the CPU's
    s.dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    s.dev->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    s.dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    s.dev->BeginScene();
    std::size_t i = 0;
    for (auto _ : state) {
        CStateHolder* h = holders[state.range(0) ? (i & 1) : 0];
        ++i;
        h->PushStateStack();
        h->ApplyStates();
        world._41 = static_cast<float>(i % 100) * 0.01f - 0.5f;
        s.dev->SetTransform(D3DTS_WORLD, &world);
        s.dev->SetTexture(0, s.texture);
        s.dev->SetFVF(kFvf);
        s.dev->SetStreamSource(0, s.quad, 0, sizeof(Vertex));
        s.dev->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
        s.dev->SetTexture(0, nullptr);
        h->PopStateStack();
        if ((i & 1023) == 0) glFinish();   // keep llvmpipe's queue from growing without bound
    }
    glFinish();
    s.dev->EndScene();
}
// Argument 1: the objects alternate between the two override sets; 0: every object uses the first.
BENCHMARK(BM_ObjectDrawWithStateStack)->Arg(1)->Arg(0);

// The same object draws in raw GL: the same small quad, transform upload, texture and state changes
// (blend, depth, culling), so the difference to the benchmark above is what the device adds.
void BM_ObjectDrawRawGl(benchmark::State& state) {
    Scene& s = TheScene();
    if (!s.dev) return state.SkipWithError("no device");
    auto* device = static_cast<platform::gfx::Device*>(s.dev);
    device->MakeCurrent();
    const GLuint program = platform::gfx::LinkProgram(
        "#version 450 core\n"
        "layout(location = 0) in vec3 p;\nlayout(location = 2) in vec4 c;\nlayout(location = 4) in vec2 t;\n"
        "uniform mat4 wvp;\nout vec4 vc;\nout vec2 vt;\n"
        "void main() { vc = c; vt = t; gl_Position = wvp * vec4(p, 1.0); }\n",
        "#version 450 core\n"
        "in vec4 vc;\nin vec2 vt;\nlayout(binding = 0) uniform sampler2D tex;\nout vec4 o;\n"
        "void main() { o = texture(tex, vt) * vc; }\n");
    const GLint wvp = glGetUniformLocation(program, "wvp");
    RawQuad raw(s);
    raw.Bind();
    glUseProgram(program);
    glEnable(GL_BLEND);
    glFrontFace(GL_CW);   // the quad is clockwise on screen: a front face, as for the device
    glDepthFunc(GL_LEQUAL);
    D3DXMATRIX world;
    D3DXMatrixScaling(&world, 0.004f, 0.004f, 1.0f);
    std::size_t i = 0;
    for (auto _ : state) {
        const bool additive = !state.range(0) || (i & 1) == 0;
        ++i;
        if (additive) {
            glDisable(GL_DEPTH_TEST);
            glDisable(GL_CULL_FACE);
            glBlendFunc(GL_ONE, GL_ONE);
        } else {
            glEnable(GL_DEPTH_TEST);
            glEnable(GL_CULL_FACE);
            glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
        }
        world._41 = static_cast<float>(i % 100) * 0.01f - 0.5f;
        glProgramUniformMatrix4fv(program, wvp, 1, GL_FALSE, &world._11);
        glBindTextureUnit(0, platform::gfx::StoreOf(s.texture)->Name());
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        if ((i & 1023) == 0) glFinish();
    }
    glFinish();
    glDeleteProgram(program);
}
BENCHMARK(BM_ObjectDrawRawGl)->Arg(1)->Arg(0);

}  // namespace
