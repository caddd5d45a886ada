// Effects: the text format, compilation through the driver with its errors, parameters reaching the
// pixels, passes on the fixed vertex stage and with their own, and the states Begin saves and End restores.
#include <gtest/gtest.h>

#include <string>

#include "GfxTestDevice.h"
#include "platform/gfx/Effect.h"
#include "tests/support/Fixtures.h"

using gfxtest::DrawQuad;
using gfxtest::FullScreenQuad;
using gfxtest::Near;
using gfxtest::TestDevice;

namespace {

// D3DCOLOR packs alpha, red, green and blue from the high byte down, so 0xFFFF0000 is opaque red
// and 0xFF0000FF opaque blue.
constexpr D3DCOLOR kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kBlack = 0xFF000000;

// The tests lean on the details of this text. The defaults of "tint" and "gain" make an untouched
// "solid" draw red, no technique is called "merge", and every technique has exactly one pass,
// which DrawWith asserts. "sample" takes its filters from the sampler block but its addressing
// from the pass, so both sources of sampler state get used.
const char* const kEffect = R"(
// A test effect: flat colours, a sampled texture, and a pass with its own vertex function.
parameter float gain = 1.0;
parameter vec4 tint = 1, 0, 0, 1;
parameter float Luminance = 0.08;
parameter mat4 placement;
parameter texture firstTexture;

sampler2D firstSampler {
    Texture = firstTexture;
    MinFilter = POINT; MagFilter = POINT;
}

varying { vec4 vColor; }

pixel Solid { oColor = tint * gain; }
pixel Sample { oColor = texture(firstSampler, vTexCoord0.xy); }
vertex Moved { gl_Position = placement * inPosition; vColor = inColor0; }
pixel Interpolated { oColor = vColor; }

technique solid {
    pass p0 { pixel = Solid; ZEnable = FALSE; CullMode = NONE; }
}
technique sample {
    pass p0 { pixel = Sample; AddressU[0] = CLAMP; }
}
technique moved {
    pass p0 { vertex = Moved; pixel = Interpolated; }
}
)";

// Compiles `text` and returns an effect the caller must Release, or null on failure. If `errors`
// is given it receives the error text, or an empty string when there was no buffer. The check
// inside ties the result code to the pointer: success must deliver an effect and failure must
// leave null.
ID3DXEffect* Create(IDirect3DDevice9* dev, const std::string& text, std::string* errors = nullptr) {
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* buffer = nullptr;
    const HRESULT hr = D3DXCreateEffect(dev, text.data(), static_cast<UINT>(text.size()), nullptr, nullptr, 0, nullptr,
                                        &effect, &buffer);
    // The string is copied before the Release below, because the buffer owns the characters.
    if (errors) *errors = buffer ? static_cast<const char*>(buffer->GetBufferPointer()) : "";
    if (buffer) buffer->Release();
    EXPECT_EQ(SUCCEEDED(hr), effect != nullptr);
    return effect;
}

// Draws one quad through pass 0 of `technique`.
void DrawWith(IDirect3DDevice9* dev, ID3DXEffect* effect, const char* technique, float x0 = -1, float y0 = -1,
              float x1 = 1, float y1 = 1, D3DCOLOR diffuse = 0xFFFFFFFF) {
    // Fatal assertions need a function that returns void, and they leave this helper, not the test
    // that called it.
    ASSERT_EQ(effect->SetTechnique(effect->GetTechniqueByName(technique)), D3D_OK);
    UINT passes = 0;
    // The order is fixed: Begin, BeginPass, the draw, EndPass, End. The quad has to be drawn while
    // the pass is open, since the pass's functions and states apply there.
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    ASSERT_EQ(passes, 1u);
    ASSERT_EQ(effect->BeginPass(0), D3D_OK);
    EXPECT_EQ(DrawQuad(dev, x0, y0, x1, y1, 0.5f, diffuse), D3D_OK);
    EXPECT_EQ(effect->EndPass(), D3D_OK);
    EXPECT_EQ(effect->End(), D3D_OK);
}

// Makes a 2 × 1 texture with one level and hands its reference to the caller. Stretched over a
// quad with point filtering, the left half shows `left` and the right half `right`; two equal
// colours give a flat texture.
IDirect3DTexture9* TwoTexels(IDirect3DDevice9* dev, D3DCOLOR left, D3DCOLOR right) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(dev->CreateTexture(2, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT r{};
    EXPECT_EQ(t->LockRect(0, &r, nullptr, 0), D3D_OK);
    // There is a single row, so the two texels are written side by side and the pitch is not
    // needed.
    static_cast<D3DCOLOR*>(r.pBits)[0] = left;
    static_cast<D3DCOLOR*>(r.pBits)[1] = right;
    t->UnlockRect(0);
    return t;
}

TEST(Effect, ParametersSetByNameReachThePixels) {
    TestDevice t;
    ID3DXEffect* e = Create(t.dev, kEffect);
    ASSERT_TRUE(e);
    t.dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
    DrawWith(t.dev, e, "solid");
    EXPECT_TRUE(Near(t.Frame().At(10, 10), kRed));   // the default of "tint"

    const float green[4] = {0, 1, 0, 1};
    // These sets come after a first draw with the same effect, so the second draw fails if the old
    // values are still in use.
    ASSERT_EQ(e->SetFloatArray("tint", green, 4), D3D_OK);
    ASSERT_EQ(e->SetFloat("gain", 0.5f), D3D_OK);
    DrawWith(t.dev, e, "solid");
    // Green 1 times gain 0.5 is 127.5 of 255, which may round to 0x7F or 0x80, hence Near instead
    // of an exact match.
    EXPECT_TRUE(Near(t.Frame().At(10, 10), 0xFF008000));
    e->Release();
}

TEST(Effect, DefaultsAndHandlesByName) {
    TestDevice t;
    ID3DXEffect* e = Create(t.dev, kEffect);
    ASSERT_TRUE(e);
    float f = 0;
    ASSERT_EQ(e->GetFloat("Luminance", &f), D3D_OK);
    EXPECT_FLOAT_EQ(f, 0.08f);
    // An unknown technique gives a null handle when looked up, and an error when its name is
    // passed directly as the handle.
    EXPECT_EQ(e->GetTechniqueByName("merge"), nullptr);
    EXPECT_EQ(e->SetTechnique("merge"), D3DERR_INVALIDCALL);
    EXPECT_STREQ(e->GetTechniqueByName("sample"), "sample");
    EXPECT_EQ(e->SetTechnique("sample"), D3D_OK);   // the name itself is a handle too
    EXPECT_STREQ(e->GetCurrentTechnique(), "sample");
    // An unknown name and a known parameter of the wrong type ("gain" is a float, not a texture)
    // are refused with the same code.
    EXPECT_EQ(e->SetFloat("nothing", 1.0f), D3DERR_INVALIDCALL);
    EXPECT_EQ(e->SetTexture("gain", nullptr), D3DERR_INVALIDCALL);
    e->Release();
}

TEST(Effect, SamplerReadsTheTextureParameter) {
    TestDevice t;
    ID3DXEffect* e = Create(t.dev, kEffect);
    ASSERT_TRUE(e);
    IDirect3DTexture9* tex = TwoTexels(t.dev, kRed, kBlue);
    ASSERT_EQ(e->SetTexture("firstTexture", tex), D3D_OK);
    t.dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
    DrawWith(t.dev, e, "sample");
    const auto f = t.Frame();
    // Point filtering picks one texel and never mixes the two, so the colours can be compared
    // exactly.
    EXPECT_EQ(f.At(5, 20), kRed);
    EXPECT_EQ(f.At(58, 20), kBlue);
    tex->Release();
    e->Release();
}

TEST(Effect, SamplerWithoutTextureSamplesBlackNotTheUnitsOldTexture) {
    TestDevice t;
    ID3DXEffect* e = Create(t.dev, kEffect);
    ASSERT_TRUE(e);
    IDirect3DTexture9* tex = TwoTexels(t.dev, kRed, kRed);
    ASSERT_EQ(e->SetTexture("firstTexture", tex), D3D_OK);
    t.dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlue, 1.0f, 0);
    DrawWith(t.dev, e, "sample");
    // Makes sure the red texture really was sampled; otherwise the black result below would prove
    // nothing about a leftover binding.
    ASSERT_EQ(t.Frame().At(10, 10), kRed);
    ASSERT_EQ(e->SetTexture("firstTexture", nullptr), D3D_OK);
    // The target is not cleared in between. A stale texture would paint red again, and a draw that
    // did nothing would leave the red of the first one, so both cases fail the check.
    DrawWith(t.dev, e, "sample");
    // The mask drops alpha: black is required, whatever the opacity.
    EXPECT_EQ(t.Frame().At(10, 10) & 0xFFFFFF, 0u);
    tex->Release();
    e->Release();
}

TEST(Effect, PassOwnVertexFunctionUsesMatricesAsRowVectorsTimesMatrix) {
    TestDevice t(64, 64);
    ID3DXEffect* e = Create(t.dev, kEffect);
    ASSERT_TRUE(e);
    // A quad of half the screen moved right by half the screen: D3D's v × M with the translation in row 4.
    D3DXMATRIX m;
    // The quad spans -0.5 to 0.5 and moves to 0 to 1 in x, which on 64 pixels is columns 32 to 64;
    // in y it stays on rows 16 to 48. With the matrix taken the other way round, the 0.5 would go
    // into w instead, and the quad would be distorted but still cover column 20.
    D3DXMatrixTranslation(&m, 0.5f, 0.0f, 0.0f);
    ASSERT_EQ(e->SetMatrix("placement", &m), D3D_OK);
    t.dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
    DrawWith(t.dev, e, "moved", -0.5f, -0.5f, 0.5f, 0.5f, kGreen);
    const auto f = t.Frame();
    EXPECT_EQ(f.At(20, 32), kBlack);   // where the quad would be without the move
    // Columns 29 and 34 lie close on either side of the moved left edge at 32, with a little room
    // for rounding.
    EXPECT_EQ(f.At(29, 32), kBlack);
    EXPECT_EQ(f.At(34, 32), kGreen);
    EXPECT_EQ(f.At(60, 32), kGreen);
    EXPECT_EQ(f.At(40, 10), kBlack);
    e->Release();
}

TEST(Effect, BeginSavesWhatThePassesChangeAndEndRestoresIt) {
    TestDevice t;
    ID3DXEffect* e = Create(t.dev, kEffect);
    ASSERT_TRUE(e);
    IDirect3DTexture9* before = TwoTexels(t.dev, kGreen, kGreen);
    IDirect3DTexture9* tex = TwoTexels(t.dev, kRed, kBlue);
    // A texture of the test's own sits on stage 0 first, so that restoring it differs from merely
    // unbinding the effect's texture.
    t.dev->SetTexture(0, before);
    e->SetTexture("firstTexture", tex);
    DWORD v = 0;

    e->SetTechnique("solid");
    UINT passes = 0;
    e->Begin(&passes, 0);
    e->BeginPass(0);
    t.dev->GetRenderState(D3DRS_ZENABLE, &v);
    EXPECT_EQ(v, static_cast<DWORD>(FALSE));
    t.dev->GetRenderState(D3DRS_CULLMODE, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DCULL_NONE));
    e->EndPass();
    e->End();
    // The test never sets these two states itself, so the expected values are the ones the device
    // started with.
    t.dev->GetRenderState(D3DRS_ZENABLE, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DZB_TRUE));
    t.dev->GetRenderState(D3DRS_CULLMODE, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DCULL_CCW));

    // The sampler block asks for POINT, which is also Direct3D's default for this filter. Setting
    // LINEAR first makes both the change and the restore visible.
    t.dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    e->SetTechnique("sample");
    e->Begin(&passes, 0);
    e->BeginPass(0);
    t.dev->GetSamplerState(0, D3DSAMP_ADDRESSU, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTADDRESS_CLAMP));
    t.dev->GetSamplerState(0, D3DSAMP_MAGFILTER, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTEXF_POINT));   // the sampler's own state
    IDirect3DBaseTexture9* bound = nullptr;
    t.dev->GetTexture(0, &bound);
    EXPECT_EQ(bound, tex);
    // GetTexture adds a reference, so each successful query is paired with a Release.
    if (bound) bound->Release();
    e->EndPass();
    e->End();
    t.dev->GetSamplerState(0, D3DSAMP_ADDRESSU, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTADDRESS_WRAP));
    t.dev->GetSamplerState(0, D3DSAMP_MAGFILTER, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTEXF_LINEAR));
    t.dev->GetTexture(0, &bound);
    EXPECT_EQ(bound, before);
    if (bound) bound->Release();

    // After End the device draws with its fixed function again: the texture on stage 0, untinted.
    t.dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
    FullScreenQuad(t.dev, 0xFFFFFFFF);
    EXPECT_EQ(t.Frame().At(10, 10), kGreen);
    tex->Release();
    before->Release();
    e->Release();
}

// Checks both that a misplaced call fails and that it does no harm: after the refused BeginPass
// and End, a regular Begin must still succeed.
TEST(Effect, CallsOutOfOrderAreRefused) {
    TestDevice t;
    ID3DXEffect* e = Create(t.dev, kEffect);
    ASSERT_TRUE(e);
    UINT passes = 0;
    EXPECT_EQ(e->BeginPass(0), D3DERR_INVALIDCALL);
    EXPECT_EQ(e->End(), D3DERR_INVALIDCALL);
    // No technique was chosen, so Begin has to work with a default one. Whichever that is, it has
    // one pass, and index 1 is out of range.
    ASSERT_EQ(e->Begin(&passes, 0), D3D_OK);
    EXPECT_EQ(e->Begin(&passes, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(e->BeginPass(1), D3DERR_INVALIDCALL);
    // The refused BeginPass opened nothing, so there is no pass to end, yet End still closes the
    // Begin.
    EXPECT_EQ(e->EndPass(), D3DERR_INVALIDCALL);
    EXPECT_EQ(e->End(), D3D_OK);
    e->Release();
}

TEST(Effect, ErrorTextsNameWhatIsWrong) {
    TestDevice t;
    struct Case {
        const char* text;
        const char* expected;   // a piece of the error text
    } cases[] = {
        {"pixel P { oColor = vec4(undeclaredThing); }\ntechnique t { pass p { pixel = P; } }", "undeclaredThing"},
        {"pixel P { oColor = vec4(1); }\ntechnique t {\n pass p { pixel = P; ZEnabel = FALSE; } }",
         "effect text line 3: unknown render state 'ZEnabel'"},
        {"pixel P { oColor = vec4(1); }\ntechnique t { pass p { pixel = Q; } }", "no pixel function 'Q'"},
        {"parameter float f = 1 2;\n", "effect text line 1: ';' expected"},
        {"pixel P { oColor = vec4(1); }\n", "the effect has no technique"},
        {"parameter texture t;\nsampler2D s { Texture = u; }", "'u' is not a texture parameter"},
        {"pixel P { oColor = vec4(1); \ntechnique t { pass p { pixel = P; } }", "unterminated block"},
    };
    for (const Case& c : cases) {
        std::string errors;
        ID3DXEffect* e = Create(t.dev, c.text, &errors);
        EXPECT_EQ(e, nullptr) << c.text;
        if (e) e->Release();
        // A piece of the message is searched for instead of comparing the whole, as the wording
        // around it is not what is tested.
        EXPECT_NE(errors.find(c.expected), std::string::npos) << errors;
    }
}

TEST(Effect, DriverErrorsSayWhichPassAndFunction) {
    TestDevice t;
    std::string errors;
    // The structure of the text is well formed and the mistake sits inside the function's body, so
    // the error arises when the pass's function is compiled. The message must then add the
    // technique, pass and function.
    ID3DXEffect* e = Create(t.dev, "pixel Broken { oColor = 1.0 +; }\ntechnique merge { pass p0 { pixel = Broken; } }",
                            &errors);
    EXPECT_EQ(e, nullptr);
    EXPECT_NE(errors.find("technique merge, pass p0: pixel function Broken"), std::string::npos) << errors;
    EXPECT_NE(errors.find("error"), std::string::npos) << errors;
    EXPECT_NE(errors.find("1("), std::string::npos) << errors;   // the driver's line: the effect text's line 1
}

TEST(Effect, FromResourceAndMissingResource) {
    TestDevice t;
    fixtures::Embed("RCDATA", 9101, std::string(kEffect));
    ID3DXEffect* e = nullptr;
    // A non-null junk value, never dereferenced: finding null afterwards proves that the call
    // wrote to the pointer.
    ID3DXBuffer* errors = reinterpret_cast<ID3DXBuffer*>(1);
    EXPECT_EQ(D3DXCreateEffectFromResourceA(t.dev, nullptr, MAKEINTRESOURCE(9101), nullptr, nullptr, 0, nullptr, &e,
                                            &errors),
              D3D_OK);
    ASSERT_TRUE(e);
    EXPECT_EQ(errors, nullptr);
    e->Release();
    // `e` still holds the address of the released effect here, so the null expected below shows
    // that a failing call clears its output.
    EXPECT_EQ(D3DXCreateEffectFromResourceA(t.dev, nullptr, MAKEINTRESOURCE(9102), nullptr, nullptr, 0, nullptr, &e,
                                            &errors),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(errors, nullptr);
}

TEST(Effect, MacrosAreDefinedInEveryFunction) {
    TestDevice t;
    // The macro list has no count; a pair of null pointers ends it.
    const D3DXMACRO macros[] = {{"LEVEL", "0.5"}, {nullptr, nullptr}};
    const std::string text = "pixel P { oColor = vec4(LEVEL, 0, 0, 1); }\ntechnique t { pass p { pixel = P; } }";
    ID3DXEffect* e = nullptr;
    ASSERT_EQ(D3DXCreateEffect(t.dev, text.data(), static_cast<UINT>(text.size()), macros, nullptr, 0, nullptr, &e,
                               nullptr),
              D3D_OK);
    t.dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
    DrawWith(t.dev, e, "t");
    // LEVEL stands for 0.5 in the red channel, which is 127.5 of 255 and so about 0x80.
    EXPECT_TRUE(Near(t.Frame().At(3, 3), 0xFF800000));
    e->Release();
}

}  // namespace

namespace {

// A freed effect's parameters must not stand for a new one, even one made at the same address.
TEST(Effect, ANewEffectNeverDrawsWithAFreedOnesParameters) {
    TestDevice t;
    // The effect is released at the end of each round, so the next one may well get the same
    // address. Anything remembered by address and number of sets would then look unchanged.
    for (int round = 0; round < 8; ++round) {
        ID3DXEffect* e = Create(t.dev, kEffect);
        ASSERT_TRUE(e);
        // Even rounds are blue {0, 0, 1, 1} and odd rounds green {0, 1, 0, 1}. Parameters left
        // from the round before therefore show the wrong colour, and so does the red default.
        const float colour[4] = {0, round % 2 ? 1.0f : 0.0f, round % 2 ? 0.0f : 1.0f, 1};
        ASSERT_EQ(e->SetFloatArray("tint", colour, 4), D3D_OK);   // the same number of sets in every round
        t.dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
        DrawWith(t.dev, e, "solid");
        EXPECT_TRUE(Near(t.Frame().At(10, 10), round % 2 ? 0xFF00FF00 : 0xFF0000FF)) << "round " << round;
        e->Release();
    }
}

}  // namespace
