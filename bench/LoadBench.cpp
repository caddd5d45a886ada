// Start-up costs of the loading pieces at 800 × 600: the loading screen's construction and its 35 ticks
// (each presents a frame), compiling a two-technique blur effect through the driver (cold: a text the
// process has not compiled before; warm: one more instance of a compiled text, as the effect objects
// make several), and loading a six-material sky-box mesh with its textures.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "app/DemoWindow.h"
#include "app/LoadingScreen.h"
#include "core/Registry.h"
#include "platform/res/Resource.h"
#include "platform/win/Platform.h"
#include "render/D3DX.h"
#include "render/Effect.h"
#include "render/Mesh.h"
#include "render/TextureImage.h"

namespace {

constexpr UINT kWidth = 800, kHeight = 600;

// Builds an uncompressed bottom-up BMP: a 54-byte header, then rows padded to a multiple of four
// bytes. For w = 5 a row holds 15 bytes of pixels and takes (15 + 3) & ~3 = 16; for w = 800 the
// 2400 bytes need no padding. Header fields not set below stay zero, which for the compression
// field means none.
std::vector<unsigned char> Bmp24(int w, int h) {
    const int row = (w * 3 + 3) & ~3;
    std::vector<unsigned char> b(54 + static_cast<std::size_t>(row) * h, 0);
    // The offsets used are not multiples of four, so the value is copied bytewise. It lands in the
    // host's byte order, and BMP wants little-endian.
    auto put32 = [&b](std::size_t at, std::uint32_t v) { std::memcpy(&b[at], &v, 4); };
    b[0] = 'B', b[1] = 'M';
    put32(2, static_cast<std::uint32_t>(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(w));
    put32(22, static_cast<std::uint32_t>(h));
    b[26] = 1, b[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &b[54 + static_cast<std::size_t>(y) * row + x * 3];
            // Channels are stored blue, green, red. The casts wrap at 256, so x = 300 gives a blue
            // of 44.
            p[0] = static_cast<unsigned char>(x), p[1] = static_cast<unsigned char>(y), p[2] = static_cast<unsigned char>(x ^ y);
        }
    return b;
}

// Writes a text .x mesh of six separate quads, 24 vertices and 12 triangles, one material per
// quad. The counts written before each list must match its loop, and the last entry of a list
// closes with ";;" where the others end in ";,".
std::string SkyBox() {
    std::string x = "xof 0303txt 0032\n";
    for (int i = 0; i < 6; ++i)
        x += "Material M" + std::to_string(i) + " {\n 1;1;1;1;;\n 0;\n 0;0;0;;\n 0;0;0;;\n TextureFilename { \"g_c0" +
             std::to_string(i) + ".png\"; }\n}\n";
    x += "Mesh Box {\n 24;\n";
    // Quad i lies in the plane z = i, with its corners in the order top left, top right, bottom
    // right, bottom left. The texture coordinates further down follow the same order.
    for (int i = 0; i < 6; ++i) {
        const std::string z = std::to_string(i);
        x += " 0;1;" + z + ";,\n 1;1;" + z + ";,\n 1;0;" + z + ";,\n 0;0;" + z + (i == 5 ? ";;\n" : ";,\n");
    }
    x += " 12;\n";
    for (int i = 0; i < 6; ++i) {
        // Quad i owns vertices 4i to 4i + 3. For i = 2 the triangles are 8,9,10 and 8,10,11.
        const int b = 4 * i;
        x += " 3;" + std::to_string(b) + "," + std::to_string(b + 1) + "," + std::to_string(b + 2) + ";,\n";
        x += " 3;" + std::to_string(b) + "," + std::to_string(b + 2) + "," + std::to_string(b + 3) + (i == 5 ? ";;\n" : ";,\n");
    }
    // All faces share a single normal, so every face index here is 0.
    x += " MeshNormals {\n 1;\n 0;0;-1;;\n 12;\n";
    for (int f = 0; f < 12; ++f) x += std::string(" 3;0,0,0;") + (f == 11 ? ";\n" : ",\n");
    x += " }\n MeshTextureCoords {\n 24;\n";
    for (int i = 0; i < 6; ++i) x += std::string(" 0;0;,\n 1;0;,\n 1;1;,\n 0;1;") + (i == 5 ? ";\n" : ",\n");
    x += " }\n MeshMaterialList {\n 6;\n 12;\n";
    // Faces 2i and 2i + 1 form quad i, so f / 2 gives its material: faces 4 and 5 use material 2.
    // The references that follow must keep the order of these indices.
    for (int f = 0; f < 12; ++f) x += " " + std::to_string(f / 2) + (f == 11 ? ";;\n" : ",\n");
    for (int i = 0; i < 6; ++i) x += " { M" + std::to_string(i) + " }\n";
    x += " }\n}\n";
    return x;
}

// The blur text of the blur effect's shape: a 13-tap kernel along each axis and a six-level merge.
std::string BlurEffect(int variant) {
    std::string s = "parameter float blur = 3.0;\nparameter float birghtness = 1.0;\n"
                    "parameter float horizontalStepSize;\nparameter float verticalStepSize;\n";
    const char* names[6] = {"first", "second", "third", "fourth", "fifth", "sixth"};
    for (const char* n : names)
        s += std::string("parameter texture ") + n + "Texture;\nsampler2D " + n + "Sampler { Texture = " + n +
             "Texture; MinFilter = LINEAR; MagFilter = LINEAR; MipFilter = LINEAR; }\n";
    // The weights are the centre and one side of a symmetric kernel, indexed by abs(i). Over the
    // 13 taps they add up to 0.998975, so a blur keeps the brightness almost unchanged.
    s += "common {\nconst float kWeights[7] = float[7](0.199471, 0.176033, 0.120985, 0.064759, 0.026995, 0.008764, "
         "0.002216);\nconst float kVariant = " + std::to_string(variant) + ".0;\n"
         "vec4 Blur(vec2 uv, vec2 step) {\n    vec4 sum = vec4(0.0);\n"
         "    for (int i = -6; i <= 6; ++i) sum += texture(firstSampler, uv + float(i) * step) * kWeights[abs(i)];\n"
         "    return sum;\n}\n}\n";
    // At the default blur of 3 and brightness of 1, Merge yields first + 1.5 * rest, since the
    // division by 4 and the factor 1 + blur cancel.
    s += "pixel Vertical { oColor = Blur(vTexCoord0.xy, vec2(0.0, verticalStepSize)); }\n"
         "pixel Horizontal { oColor = Blur(vTexCoord0.xy, vec2(horizontalStepSize, 0.0)); }\n"
         "pixel Merge { vec2 uv = vTexCoord0.xy;\n"
         "  vec4 rest = texture(secondSampler, uv) + texture(thirdSampler, uv) + texture(fourthSampler, uv)"
         " + texture(fifthSampler, uv) + texture(sixthSampler, uv);\n"
         "  oColor = ((4.0 - blur) * texture(firstSampler, uv) + blur / 2.0 * rest) / 4.0 * (1.0 + blur) * birghtness; }\n"
         "technique blur { pass p0 { pixel = Vertical; } pass p1 { pixel = Horizontal; } }\n"
         "technique merge { pass p0 { pixel = Merge; } }\n";
    return s;
}

struct Setup {
    CD3DX d3dx{nullptr, kWidth, kHeight, 60, false};
    CDemoWindow window{nullptr, D3DDISPLAYMODE{kWidth, kHeight, 60, D3DFMT_X8R8G8B8}};
    // Registrations are given pointers into these buffers. They are declared later and so
    // destroyed first, and a deque leaves existing elements in place as it grows.
    std::deque<std::vector<unsigned char>> bytes;
    std::deque<platform::res::Registration> registrations;
    bool ok = false;

    void Embed(const char* type, int number, std::vector<unsigned char> data) {
        if (platform::res::Find(type, number)) return;   // the production's own resource, when embedded
        // The data must be moved into the deque before its address is taken, as the parameter dies
        // with the call.
        bytes.push_back(std::move(data));
        registrations.emplace_back(type, number, bytes.back().data(), bytes.back().data() + bytes.back().size());
    }

    Setup() {
        platform::win::SetHeadless(true);
        ok = d3dx.Init();
        if (!ok) return;
        SetD3DX(&d3dx);
        SetDemoWindow(&window);
        Embed("RCDATA", 138, Bmp24(800, 600));
        const std::string sky = SkyBox();
        Embed("X", 142, std::vector<unsigned char>(sky.begin(), sky.end()));
        for (int r = 143; r <= 148; ++r) Embed("RCDATA", r, Bmp24(256, 256));
    }
};

// Built on first use, inside a benchmark, and kept until exit. A device that failed to start is
// not tried again, so the benchmarks here then all skip.
Setup& TheSetup() {
    static Setup setup;
    return setup;
}

void BM_LoadingScreenWith35Ticks(benchmark::State& state) {
    if (!TheSetup().ok) return state.SkipWithError("no device");
    for (auto _ : state) {
        CLoadingScreen* screen = new CLoadingScreen;
        for (int i = 0; i < 35; ++i) screen->Tick();
        // The pointer is read from the screen, so the image has to go before the screen. Both
        // deletions are inside the timed loop.
        delete screen->m_pImage;
        delete screen;
    }
}
BENCHMARK(BM_LoadingScreenWith35Ticks)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_EffectCompileCold(benchmark::State& state) {
    if (!TheSetup().ok) return state.SkipWithError("no device");
    // Static, so the count goes on if the benchmark function is entered again and no text repeats.
    // The number only changes a constant in the text, not the work of the shaders.
    static int variant = 0;
    for (auto _ : state) {
        const std::string text = BlurEffect(++variant);
        ID3DXEffect* effect = nullptr;
        D3DXCreateEffect(GetDevice(), text.data(), static_cast<UINT>(text.size()), nullptr, nullptr, 0, nullptr, &effect,
                         nullptr);
        if (!effect) return state.SkipWithError("effect does not compile");
        effect->Release();
    }
}
BENCHMARK(BM_EffectCompileCold)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_EffectCompileWarm(benchmark::State& state) {
    if (!TheSetup().ok) return state.SkipWithError("no device");
    // Variant 0 is never used by the cold benchmark, which starts at 1. The text is built once,
    // outside the timing, and only its first compile in the process is new.
    const std::string text = BlurEffect(0);
    for (auto _ : state) {
        ID3DXEffect* effect = nullptr;
        D3DXCreateEffect(GetDevice(), text.data(), static_cast<UINT>(text.size()), nullptr, nullptr, 0, nullptr, &effect,
                         nullptr);
        if (!effect) return state.SkipWithError("effect does not compile");
        effect->Release();
    }
}
BENCHMARK(BM_EffectCompileWarm)->Unit(benchmark::kMillisecond);

void BM_SkyBoxMeshWithTextures(benchmark::State& state) {
    if (!TheSetup().ok) return state.SkipWithError("no device");
    for (auto _ : state) {
        // The mesh lives for one iteration, so its destruction is timed along with the load.
        CMesh mesh;
        mesh.LoadMeshFromResource(142);
        benchmark::DoNotOptimize(mesh.m_pMesh);
    }
}
BENCHMARK(BM_SkyBoxMeshWithTextures)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
