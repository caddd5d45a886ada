// The image effects at 800 × 600, each against a raw-GL reference that draws the same passes, with the
// same blending, into targets of the same sizes (each cleared as the device clears a begun target). The
// blurs time Update; the glow times Process and Update together (its per-frame work); the stripe its
// Update. Both sides run in turn in every iteration; the counter "fx/raw" is the ratio of their totals.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/DemoWindow.h"
#include "core/Registry.h"
#include "fx/Blur2FX.h"
#include "fx/BlurFX.h"
#include "fx/GlowFX.h"
#include "fx/StripeFX.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/FixedFunction.h"
#include "platform/gfx/Texture.h"
#include "platform/win/Platform.h"
#include "render/D3DX.h"

namespace {

constexpr UINT kWidth = 800, kHeight = 600;

struct FxSetup {
    CD3DX d3dx{nullptr, kWidth, kHeight, 60, false};
    CDemoWindow window{nullptr, D3DDISPLAYMODE{kWidth, kHeight, 60, D3DFMT_X8R8G8B8}};
    bool ok = false;

    FxSetup() {
        platform::win::SetHeadless(true);
        ok = d3dx.Init();
    }
    // Other benchmark files register devices of their own: this one is made current for each benchmark.
    platform::gfx::Device* Use() {
        // Call this only when ok is true, and before making GL objects or effects. The globals are
        // pointed at this setup first, then its context is made current and the device is told
        // that its view of the GL state may be stale.
        SetD3DX(&d3dx);
        SetDemoWindow(&window);
        auto* device = static_cast<platform::gfx::Device*>(d3dx.GetDevice());
        device->MakeCurrent();
        device->InvalidateGlState();
        return device;
    }
};

FxSetup& TheFxSetup() {
    static FxSetup setup;
    return setup;
}

// Makes a full-screen quad without a vertex buffer: vertex ids 0 to 3 become the corners (0,0),
// (1,0), (1,1), (0,1), drawn as a fan. The same corner serves as texture coordinate and, scaled by
// 2 and shifted by -1, as position.
const char* const kQuadVertex =
    "#version 450 core\nout vec2 uv;\n"
    "void main() { vec2 c = vec2(gl_VertexID == 1 || gl_VertexID == 2 ? 1.0 : 0.0, gl_VertexID >= 2 ? 1.0 : 0.0);\n"
    "  uv = c; gl_Position = vec4(c.x * 2.0 - 1.0, c.y * 2.0 - 1.0, 0.0, 1.0); }\n";

// Declarations shared by the raw fragment shaders. The bindings 0 to 5 are the indices of
// RawPass::inputs, and Run sets the three uniforms by these names, so a rename has to be made in
// both places.
const std::string kKernel =
    "const float w[7] = float[7](0.199471, 0.176033, 0.120985, 0.064759, 0.026995, 0.008764, 0.002216);\n"
    "layout(binding = 0) uniform sampler2D t0;\nlayout(binding = 1) uniform sampler2D t1;\n"
    "layout(binding = 2) uniform sampler2D t2;\nlayout(binding = 3) uniform sampler2D t3;\n"
    "layout(binding = 4) uniform sampler2D t4;\nlayout(binding = 5) uniform sampler2D t5;\n"
    "uniform vec2 stepSize;\nuniform float blur;\nuniform float brightness;\nin vec2 uv;\nout vec4 o;\n";

// An image's quad as the device draws it: positions, diffuse colour and texture coordinates from a vertex
// buffer, the colour handed on to the pixel stage as the fixed-function stage does.
const char* const kImageVertex =
    "#version 450 core\nlayout(location = 0) in vec2 position;\nlayout(location = 1) in vec2 texCoord;\n"
    "out vec2 uv;\nout vec4 colour;\nuniform vec4 diffuse;\n"
    "void main() { uv = texCoord; colour = diffuse; gl_Position = vec4(position, 0.0, 1.0); }\n";

// The version line must come first in the shader, and extra is placed at global scope because
// stage inputs cannot be declared inside main.
std::string Fragment(const std::string& body, const char* extra = "") {
    return std::string("#version 450 core\n") + kKernel + extra + "void main() {\n" + body + "\n}\n";
}

// Thirteen taps along stepSize, centred on the pixel. The direction comes from the pass alone, so
// one body serves both vertical and horizontal blurs.
const std::string kBlurBody =
    "vec4 s = vec4(0.0);\nfor (int i = -6; i <= 6; ++i) s += texture(t0, uv + float(i) * stepSize) * w[abs(i)];\no = s;";
// Sums units 1 to 5 and leaves unit 0 to the merge body that is appended to it.
const std::string kRest = "vec4 r = texture(t1, uv) + texture(t2, uv) + texture(t3, uv) + texture(t4, uv) + texture(t5, uv);\n";

// A raw pass: program, target (0: the back buffer), viewport size, input textures, blending.
struct RawPass {
    GLuint program;
    // Zero stands for the device's own back-buffer framebuffer, not for GL's framebuffer 0, and
    // such a pass is not cleared first.
    GLuint fbo;
    int width, height;
    // Entry i is bound to texture unit i, so the order decides which of t0 to t5 sees it.
    std::vector<GLuint> inputs;
    GLenum src, dst;   // GL_ONE, GL_ZERO: no blending
    // The steps are distances in texture coordinates between neighbouring taps, not pixels.
    float stepX, stepY, blur;
};

// Targets, programs and a shared depth-stencil buffer for one effect's raw passes.
class RawChain {
public:
    // Makes GL calls at once, so the device's context must already be current. The device is only
    // borrowed and has to outlive the chain.
    explicit RawChain(platform::gfx::Device* device) : m_device(device) {
        // This vertex array stays empty, but a core profile does not draw without one bound.
        glCreateVertexArrays(1, &m_vao);
        glCreateRenderbuffers(1, &m_depth);
        // One full-size buffer serves every target. GL allows attachments of different sizes and
        // draws to their common area, so a 25 × 18 target works with it as long as no target is
        // larger than 800 × 600.
        glNamedRenderbufferStorage(m_depth, GL_DEPTH24_STENCIL8, kWidth, kHeight);
        glCreateSamplers(1, &m_sampler);
        Filters(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);   // as the effects' samplers ask: linear min, mag and mip
    }
    ~RawChain() {
        for (GLuint p : m_programs) glDeleteProgram(p);
        glDeleteFramebuffers(static_cast<GLsizei>(m_fbos.size()), m_fbos.data());
        glDeleteTextures(static_cast<GLsizei>(m_textures.size()), m_textures.data());
        glDeleteRenderbuffers(1, &m_depth);
        glDeleteSamplers(1, &m_sampler);
        glDeleteVertexArrays(1, &m_vao);
        // Deleting a bound object resets its binding behind the device's back, so the device is
        // told afterwards.
        m_device->InvalidateGlState();
    }
    void Filters(GLenum min, GLenum mag) {
        glSamplerParameteri(m_sampler, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(min));
        glSamplerParameteri(m_sampler, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(mag));
    }
    // With GL_REPEAT, taps beyond an edge read from the opposite side; with GL_CLAMP_TO_EDGE they
    // repeat the border texel. The mode holds for all passes of the chain.
    void Addressing(GLenum mode) {
        glSamplerParameteri(m_sampler, GL_TEXTURE_WRAP_S, static_cast<GLint>(mode));
        glSamplerParameteri(m_sampler, GL_TEXTURE_WRAP_T, static_cast<GLint>(mode));
    }
    GLuint Program(const std::string& body) {
        // Each call links a program of its own, even for a body already used, so passes with equal
        // shaders still switch programs.
        m_programs.push_back(platform::gfx::LinkProgram(kQuadVertex, Fragment(body)));
        return m_programs.back();
    }
    // A textured image's program: the texel times the interpolated diffuse colour.
    GLuint ImageProgram(const std::string& body) {
        m_programs.push_back(platform::gfx::LinkProgram(kImageVertex, Fragment(body, "in vec4 colour;\n")));
        // Uniform values stay with the program, so white is set once here and Run does not touch
        // it. White leaves the texel as it is.
        glProgramUniform4f(m_programs.back(), glGetUniformLocation(m_programs.back(), "diffuse"), 1.0f, 1.0f, 1.0f, 1.0f);
        return m_programs.back();
    }
    // A target of w × h: its framebuffer and texture.
    std::pair<GLuint, GLuint> Target(int w, int h) {
        GLuint texture = 0, fbo = 0;
        glCreateTextures(GL_TEXTURE_2D, 1, &texture);
        // Storage with exactly one level keeps the texture complete under the mipmapped
        // minification filter of the sampler.
        glTextureStorage2D(texture, 1, GL_RGBA8, w, h);
        glCreateFramebuffers(1, &fbo);
        glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, texture, 0);
        glNamedFramebufferRenderbuffer(fbo, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depth);
        m_textures.push_back(texture);
        m_fbos.push_back(fbo);
        return {fbo, texture};
    }
    // Draws the passes in order, so a pass may read what an earlier one drew. It leaves bindings,
    // blending and viewport changed; the caller must invalidate the device's state before the
    // device draws again.
    void Run(const std::vector<RawPass>& passes) const {
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_SCISSOR_TEST);
        // glClear obeys the write masks and the scissor test, so these must be open for the clears
        // below to reach the whole target.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glStencilMask(0xFF);
        glBindVertexArray(m_vao);
        for (const RawPass& p : passes) {
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, p.fbo ? p.fbo : m_device->BackBufferFramebuffer());
            glViewport(0, 0, p.width, p.height);
            if (p.fbo) {
                glClearColor(0, 0, 0, 1);
                glClearDepthf(1.0f);
                glClearStencil(0);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            }
            // One and zero would simply replace the target, so blending is switched off instead
            // with the same result.
            if (p.src == GL_ONE && p.dst == GL_ZERO) {
                glDisable(GL_BLEND);
            } else {
                glEnable(GL_BLEND);
                glBlendFunc(p.src, p.dst);
            }
            glUseProgram(p.program);
            // A shader that does not use a uniform has no location for it. The lookup then gives
            // -1, which GL ignores, so all three can be set for every program.
            glProgramUniform2f(p.program, glGetUniformLocation(p.program, "stepSize"), p.stepX, p.stepY);
            glProgramUniform1f(p.program, glGetUniformLocation(p.program, "blur"), p.blur);
            glProgramUniform1f(p.program, glGetUniformLocation(p.program, "brightness"), 1.0f);
            for (std::size_t i = 0; i < p.inputs.size(); ++i) {
                glBindTextureUnit(static_cast<GLuint>(i), p.inputs[i]);
                glBindSampler(static_cast<GLuint>(i), m_sampler);
            }
            glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        }
    }

private:
    platform::gfx::Device* m_device;
    GLuint m_vao = 0, m_depth = 0, m_sampler = 0;
    std::vector<GLuint> m_programs, m_fbos, m_textures;
};

// The pyramid's raw passes: six levels of two passes each (a = 2^i), then the merge into the back buffer.
std::vector<RawPass> PyramidPasses(RawChain& raw, const std::string& mergeBody, float blur, bool truncatedSteps) {
    const GLuint vertical = raw.Program(kBlurBody), horizontal = raw.Program(kBlurBody), merge = raw.Program(mergeBody);
    std::vector<RawPass> passes;
    // Only the texture is needed, as input to the first pass. The chain keeps the framebuffer for
    // its destructor.
    const GLuint capture = raw.Target(kWidth, kHeight).second;
    GLuint source = capture;
    std::vector<GLuint> levels;
    for (int i = 0; i < 6; ++i) {
        // Integer division gives 800 × 600, 400 × 300, 200 × 150, 100 × 75, 50 × 37 and 25 × 18.
        const int a = 1 << i, w = static_cast<int>(kWidth) / a, h = static_cast<int>(kHeight) / a;
        // The two forms differ only where the size was rounded down. At i = 4 the height is 37, so
        // the vertical step is blur / 37 when truncated and blur / 37.5 otherwise; the widths all
        // divide evenly.
        const float sx = truncatedSteps ? blur / static_cast<float>(w) : blur * static_cast<float>(a) / kWidth;
        const float sy = truncatedSteps ? blur / static_cast<float>(h) : blur * static_cast<float>(a) / kHeight;
        // Two targets per level, because a pass must not read the texture it draws into: source
        // goes to temp, then temp to level.
        const auto temp = raw.Target(w, h), level = raw.Target(w, h);
        passes.push_back({vertical, temp.first, w, h, {source}, GL_ONE, GL_ZERO, 0.0f, sy, blur});
        passes.push_back({horizontal, level.first, w, h, {temp.second}, GL_ONE, GL_ZERO, sx, 0.0f, blur});
        // The next level blurs this one's result, so the blur widens from level to level and the
        // passes cannot be reordered.
        source = level.second;
        levels.push_back(level.second);
    }
    // The full-size level lands on unit 0 and the five smaller ones on units 1 to 5, as kRest
    // expects.
    passes.push_back({merge, 0, static_cast<int>(kWidth), static_cast<int>(kHeight), levels, GL_ONE, GL_ZERO, 0, 0, blur});
    return passes;
}

// Times `device` and `raw` in turn each iteration and reports their mean milliseconds and ratio.
void Compare(benchmark::State& state, platform::gfx::Device* device, const std::function<void()>& beforeDevice,
             const std::function<void()>& timedDevice, const std::function<void()>& afterDevice, const RawChain& raw,
             const std::vector<RawPass>& passes) {
    using Clock = std::chrono::steady_clock;
    // The sums are kept by hand because the benchmark's own time covers both sides and the untimed
    // steps of an iteration.
    double deviceSeconds = 0, rawSeconds = 0;
    for (auto _ : state) {
        device->InvalidateGlState();
        beforeDevice();
        // Waits for pending GPU work so that it is not charged to the device. The glFinish before
        // the clock is read again makes the GPU's share of the timed work count.
        glFinish();
        auto t0 = Clock::now();
        timedDevice();
        glFinish();
        deviceSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        afterDevice();
        glFinish();
        t0 = Clock::now();
        raw.Run(passes);
        glFinish();
        rawSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        // The raw passes changed GL state directly, which the device cannot have seen.
        device->InvalidateGlState();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["fx/raw"] = rawSeconds > 0 ? deviceSeconds / rawSeconds : 0;
    state.counters["fx_ms"] = deviceSeconds * 1e3 / n;
    state.counters["raw_ms"] = rawSeconds * 1e3 / n;
}

template <class FX>
void BlurBenchmark(benchmark::State& state, const std::string& mergeBody, bool truncatedSteps, GLenum addressing) {
    FxSetup& s = TheFxSetup();
    if (!s.ok) return state.SkipWithError("no device");
    // Must precede the effect and the chain, since the chain's constructor already calls GL on the
    // current context.
    platform::gfx::Device* device = s.Use();
    IDirect3DDevice9* dev = s.d3dx.GetDevice();
    FX fx;
    RawChain raw(device);
    raw.Addressing(addressing);
    // The blur is read once after construction, and the raw steps are fixed from it for the whole
    // run.
    const auto passes = PyramidPasses(raw, mergeBody, fx.m_fBlur, truncatedSteps);
    Compare(
        state, device,
        [&] {
            // The scene and an empty capture are opened and closed outside the timing. Only Update
            // is measured, and the scene is ended after the clock has stopped.
            dev->BeginScene();
            fx.BeginCapture();
            fx.EndCapture();
        },
        [&] { static_cast<CSchedulerObject&>(fx).Update(1.0f); }, [&] { dev->EndScene(); }, raw, passes);
}

void BM_BlurFXUpdate(benchmark::State& state) {
    BlurBenchmark<CBlurFX>(state, kRest + "o = ((4.0 - blur) * texture(t0, uv) + blur / 2.0 * r) / 4.0 * (1.0 + blur) * brightness;",
                           false, GL_REPEAT);
}
// Real time is used because waiting in glFinish need not show up as CPU time. The run lasts at
// least two seconds.
BENCHMARK(BM_BlurFXUpdate)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_Blur2FXUpdate(benchmark::State& state) {
    // From a blur of 1 upwards p stays at 1 and the merge gives r / 6; at a blur of 0 it gives the
    // first level unchanged.
    BlurBenchmark<CBlur2FX>(
        state, kRest + "float p = min(1.0, blur);\no = ((1.0 - p) * texture(t0, uv) + p * r) * brightness / (1.0 + 5.0 * p);",
        true, GL_CLAMP_TO_EDGE);
}
BENCHMARK(BM_Blur2FXUpdate)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_GlowFXProcessAndUpdate(benchmark::State& state) {
    FxSetup& s = TheFxSetup();
    if (!s.ok) return state.SkipWithError("no device");
    platform::gfx::Device* device = s.Use();
    IDirect3DDevice9* dev = s.d3dx.GetDevice();
    CGlowFX glow;
    RawChain raw(device);
    raw.Addressing(GL_REPEAT);
    const float blur = glow.m_fBlur;
    // Scales the colour by 0.18 / 0.081, about 2.22, lifts the bright end, subtracts 5 and
    // compresses the rest. An input of 1 becomes 9.94, then 4.94, then 4.94 / 14.94 = 0.33; inputs
    // below about 0.67 come out black.
    const GLuint bright = raw.Program(
        "vec3 c = texture(t0, uv).rgb * (0.18 / (0.08 + 0.001));\nc *= 1.0 + c / (0.8 * 0.8);\nc = max(c - 5.0, 0.0);\n"
        "c /= 10.0 + c;\no = vec4(c, 1.0);");
    const GLuint vertical = raw.Program(kBlurBody), horizontal = raw.Program(kBlurBody);
    const GLuint merge = raw.Program(
        "vec3 c = texture(t0, uv).rgb * (4.0 - blur) + (texture(t1, uv).rgb + texture(t2, uv).rgb + texture(t3, uv).rgb) * blur;\n"
        "o = vec4(c / 4.0 * (1.0 + blur), 1.0);");
    const GLuint capture = raw.Target(kWidth, kHeight).second;
    const auto brightTarget = raw.Target(kWidth, kHeight);
    // Additive blending onto a target just cleared to black gives the same colour as replacing it,
    // but includes the cost of blending. In the final merge it adds the glow to the back buffer's
    // picture.
    std::vector<RawPass> passes = {{bright, brightTarget.first, kWidth, kHeight, {capture}, GL_ONE, GL_ONE, 0, 0, blur}};
    GLuint source = brightTarget.second;
    std::vector<GLuint> levels;
    for (int k = 0; k < 4; ++k) {
        // Starts at half size, unlike the pyramid: 400 × 300, 200 × 150, 100 × 75 and 50 × 37. The
        // steps below use the unrounded sizes.
        const int a = 2 << k, w = static_cast<int>(kWidth) / a, h = static_cast<int>(kHeight) / a;
        const float sx = blur * static_cast<float>(a) / kWidth, sy = blur * static_cast<float>(a) / kHeight;
        const auto temp = raw.Target(w, h), level = raw.Target(w, h);
        // Both passes get both steps, so each one samples along a diagonal rather than a single
        // axis.
        passes.push_back({vertical, temp.first, w, h, {source}, GL_ONE, GL_ONE, sx, sy, blur});
        passes.push_back({horizontal, level.first, w, h, {temp.second}, GL_ONE, GL_ONE, sx, sy, blur});
        source = level.second;
        levels.push_back(level.second);
    }
    passes.push_back({merge, 0, kWidth, kHeight, levels, GL_ONE, GL_ONE, 0, 0, blur});
    Compare(
        state, device,
        [&] {
            // The capture is begun outside the timing and is still open when the timed part starts
            // with Process.
            dev->BeginScene();
            glow.BeginCapture();
        },
        [&] {
            glow.Process();
            static_cast<CSchedulerObject&>(glow).Update(1.0f);
        },
        [&] { dev->EndScene(); }, raw, passes);
}
BENCHMARK(BM_GlowFXProcessAndUpdate)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_StripeFXUpdate(benchmark::State& state) {
    FxSetup& s = TheFxSetup();
    if (!s.ok) return state.SkipWithError("no device");
    platform::gfx::Device* device = s.Use();
    IDirect3DDevice9* dev = s.d3dx.GetDevice();
    CStripeFX stripe;
    // The path is relative to the working directory; without the picture the benchmark is skipped
    // below.
    stripe.LoadStripeTexture("./data", "stripe.jpg");
    stripe.m_fSpeed = 0.1f;
    if (!stripe.m_pTexture) return state.SkipWithError("no stripe picture");
    RawChain raw(device);
    raw.Addressing(GL_REPEAT);
    raw.Filters(GL_NEAREST, GL_NEAREST);   // the stripe sets no filter: the device's default point sampling
    const GLuint program = raw.ImageProgram("o = texture(t0, uv) * colour;");
    // Both sides sample the very same texture. It is borrowed from the stripe, so it is not
    // deleted here.
    const GLuint texture = platform::gfx::StoreOf(stripe.m_pTexture)->Name();
    // The moving line is in the quad's texture coordinates, so like the stripe the reference rewrites its
    // four vertices in every frame.
    GLuint vbo = 0, vao = 0;
    glCreateBuffers(1, &vbo);
    // Room for four vertices of four floats. The storage is immutable, and the dynamic flag is
    // what permits glNamedBufferSubData to rewrite it.
    glNamedBufferStorage(vbo, 16 * sizeof(float), nullptr, GL_DYNAMIC_STORAGE_BIT);
    glCreateVertexArrays(1, &vao);
    glVertexArrayVertexBuffer(vao, 0, vbo, 0, 4 * sizeof(float));
    // Attribute 0 is the position at byte 0 and attribute 1 the texture coordinate at byte 8 of
    // each 16-byte vertex, matching the locations in kImageVertex.
    for (GLuint a : {0u, 1u}) {
        glEnableVertexArrayAttrib(vao, a);
        glVertexArrayAttribFormat(vao, a, 2, GL_FLOAT, GL_FALSE, a * 2 * sizeof(float));
        glVertexArrayAttribBinding(vao, a, 0);
    }
    GLuint sampler = 0;
    glCreateSamplers(1, &sampler);
    // Repeat is needed because the offset keeps growing and passes 1 after about 250 frames.
    for (GLenum p : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T}) glSamplerParameteri(sampler, p, GL_REPEAT);
    for (GLenum p : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER}) glSamplerParameteri(sampler, p, GL_NEAREST);
    // Each side has its own clock with the same step of 0.04, so both draw the same offset: at
    // speed 0.1, 0.004 in the first frame and 0.008 in the second.
    float t = 0.0f, rawTime = 0.0f;
    using Clock = std::chrono::steady_clock;
    double deviceSeconds = 0, rawSeconds = 0;
    for (auto _ : state) {
        device->InvalidateGlState();
        dev->BeginScene();
        glFinish();
        auto t0 = Clock::now();
        static_cast<CSchedulerObject&>(stripe).Update(t += 0.04f);
        glFinish();
        deviceSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        dev->EndScene();
        glFinish();
        // The clock starts before the vertices are computed and uploaded, so the rewrite counts as
        // part of the reference's frame.
        t0 = Clock::now();
        const float o = stripe.m_fSpeed * (rawTime += 0.04f);
        // Each vertex is x, y, u, v. All four share u = o, so a single texture column is stretched
        // across the screen, with v running from 0 at the top to 1 at the bottom.
        const float quad[16] = {-1, 1, o, 0, 1, 1, o, 0, 1, -1, o, 1, -1, -1, o, 1};
        glNamedBufferSubData(vbo, 0, sizeof quad, quad);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, device->BackBufferFramebuffer());
        glViewport(0, 0, kWidth, kHeight);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        // Adds the square of the source to the picture: a channel of 0.5 adds 0.25, and black adds
        // nothing.
        glBlendFunc(GL_SRC_COLOR, GL_ONE);
        glUseProgram(program);
        glBindVertexArray(vao);
        glBindTextureUnit(0, texture);
        glBindSampler(0, sampler);
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        glFinish();
        rawSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        device->InvalidateGlState();
    }
    glDeleteSamplers(1, &sampler);
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &vbo);
    const double n = static_cast<double>(state.iterations());
    // The counters have the names and units that Compare uses, so the stripe's results can be read
    // beside the others.
    state.counters["fx/raw"] = rawSeconds > 0 ? deviceSeconds / rawSeconds : 0;
    state.counters["fx_ms"] = deviceSeconds * 1e3 / n;
    state.counters["raw_ms"] = rawSeconds * 1e3 / n;
}
BENCHMARK(BM_StripeFXUpdate)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
