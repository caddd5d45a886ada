// The texture renderer filter: which media types it takes, the texture it makes for the agreed type, and
// the copy of bottom-up 24-bit frames with padded rows into top-down 32-bit texels.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "media/TextureRenderer.h"
#include "tests/render/RenderTestSupport.h"

namespace {

// A frame of the graph: the bytes as given, nothing else.
class CFakeSample : public IMediaSample {
public:
    explicit CFakeSample(std::vector<BYTE> bytes) : m_bytes(std::move(bytes)) {}
    HRESULT QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The counts stay at 1 and nothing is deleted, because the tests keep their samples on the
    // stack and a reference call must not end their life.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    // The pointer leads straight into m_bytes, so it holds only while this sample lives.
    HRESULT GetPointer(BYTE** buffer) override {
        *buffer = m_bytes.data();
        return S_OK;
    }
    long GetSize() override { return static_cast<long>(m_bytes.size()); }
    HRESULT GetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return VFW_E_SAMPLE_TIME_NOT_SET; }
    long GetActualDataLength() override { return GetSize(); }

private:
    std::vector<BYTE> m_bytes;
};

// Builds a media type around a VIDEOINFOHEADER. The bit count stays 24 and the block keeps this
// layout whatever GUIDs are passed, so the RGB32 and VideoInfo2 cases differ from the accepted
// type by their GUID alone. A negative height marks a top-down picture.
CMediaType VideoType(const GUID& subtype, const GUID& format, LONG width, LONG height) {
    CMediaType mt(&MEDIATYPE_Video);
    mt.SetSubtype(&subtype);
    mt.SetFormatType(&format);
    VIDEOINFOHEADER vih{};
    vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih.bmiHeader.biWidth = width;
    vih.bmiHeader.biHeight = height;
    vih.bmiHeader.biPlanes = 1;
    vih.bmiHeader.biBitCount = 24;
    mt.SetFormat(reinterpret_cast<const BYTE*>(&vih), sizeof vih);
    return mt;
}

// The texel the picture shows at (x, y): distinct for every pixel, blue, green and red all different.
std::uint32_t Expected(int x, int y) { return 0xFF000000u | (0x30u + y) << 16 | (0x20u + x) << 8 | (0x10u + x + 16 * y); }

// A bottom-up frame of `Expected` pixels; each row's padding bytes are 0xEE, which no texel may show.
std::vector<BYTE> Frame(int width, int height, int pitch) {
    // Every byte starts as padding and the loop overwrites width * 3 bytes per row. With width 5
    // and pitch 16, one 0xEE byte remains at the end of each row.
    std::vector<BYTE> bytes(static_cast<std::size_t>(pitch) * height, 0xEE);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Picture row 0 is stored last: with height 3 and pitch 16 it begins at byte 32, and
            // row 2 begins at byte 0.
            BYTE* p = &bytes[static_cast<std::size_t>(height - 1 - y) * pitch + x * 3];
            const std::uint32_t c = Expected(x, y);
            // The bytes lie in memory as blue, green, red, while the texel holds blue in its
            // lowest byte.
            p[0] = c & 0xFF, p[1] = (c >> 8) & 0xFF, p[2] = (c >> 16) & 0xFF;
        }
    return bytes;
}

// Reads level 0 back as texels, top row first. With no texture, or when the description or the
// lock fails, the result is empty and width and height keep the caller's values.
std::vector<std::uint32_t> Texels(IDirect3DTexture9* texture, UINT* width, UINT* height) {
    std::vector<std::uint32_t> texels;
    D3DSURFACE_DESC d{};
    D3DLOCKED_RECT r{};
    if (!texture || FAILED(texture->GetLevelDesc(0, &d)) || FAILED(texture->LockRect(0, &r, nullptr, 0))) return texels;
    *width = d.Width, *height = d.Height;
    for (UINT y = 0; y < d.Height; ++y)
        for (UINT x = 0; x < d.Width; ++x) {
            std::uint32_t t;
            // Rows are found through the locked pitch, which may be larger than width * 4, and
            // memcpy reads the texel without relying on alignment.
            std::memcpy(&t, static_cast<const BYTE*>(r.pBits) + y * r.Pitch + x * 4, 4);
            texels.push_back(t);
        }
    // The lock has to be given back here, since the renderer writes its next frame into the same
    // level.
    texture->UnlockRect(0);
    return texels;
}

// Owns what each test needs. TearDown runs before the members are destroyed, so the renderers are
// released while the device and the log still exist; the log is declared first and therefore
// outlives the device.
class TextureRendererTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_device.Ok()); }

    // A renderer as the graph makes it: one reference, released at the end.
    CTextureRenderer* NewRenderer() {
        // Starts as a failure, so the check below passes only if the constructor stored S_OK.
        HRESULT hr = E_FAIL;
        auto* r = new CTextureRenderer(nullptr, &hr);
        EXPECT_EQ(hr, S_OK);
        // Takes the one reference that TearDown gives back.
        r->AddRef();
        m_renderers.push_back(r);
        return r;
    }
    void TearDown() override {
        for (CTextureRenderer* r : m_renderers) r->Release();
    }

    // Compares whole lines, so a line that merely contains the text does not count.
    bool Logged(const std::string& line) const {
        for (const std::string& l : m_log.Lines())
            if (l == line) return true;
        return false;
    }

    rendertest::LogCapture m_log;
    rendertest::RegisteredDevice m_device;
    std::vector<CTextureRenderer*> m_renderers;
};

// Each refused type differs from the accepted one in a single respect. The wrong format block has
// an error code of its own, E_INVALIDARG, while a wrong subtype or major type gives E_FAIL.
TEST_F(TextureRendererTest, TakesOnlyRgb24VideoWithAVideoInfoHeader) {
    CTextureRenderer* r = NewRenderer();
    EXPECT_EQ(r->CheckMediaType(nullptr), E_POINTER);
    const CMediaType info2 = VideoType(MEDIASUBTYPE_RGB24, FORMAT_VideoInfo2, 4, 4);
    EXPECT_EQ(r->CheckMediaType(&info2), E_INVALIDARG);
    const CMediaType rgb32 = VideoType(MEDIASUBTYPE_RGB32, FORMAT_VideoInfo, 4, 4);
    EXPECT_EQ(r->CheckMediaType(&rgb32), E_FAIL);
    CMediaType notVideo = VideoType(MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 4, 4);
    // A format GUID serves here as a major type that is not video; subtype and format stay
    // acceptable.
    notVideo.SetType(&FORMAT_VideoInfo);
    EXPECT_EQ(r->CheckMediaType(&notVideo), E_FAIL);
    const CMediaType rgb24 = VideoType(MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 4, 4);
    EXPECT_EQ(r->CheckMediaType(&rgb24), S_OK);
}

TEST_F(TextureRendererTest, AgreedTypeMakesATextureOfTheVideosExactSize) {
    for (LONG height : {3L, -3L}) {   // a top-down header gives the same texture
        CTextureRenderer* r = NewRenderer();
        const CMediaType mt = VideoType(MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 5, height);
        ASSERT_EQ(r->SetMediaType(&mt), S_OK);
        ASSERT_TRUE(r->m_pTexture);
        D3DSURFACE_DESC d{};
        ASSERT_EQ(r->m_pTexture->GetLevelDesc(0, &d), D3D_OK);
        EXPECT_EQ(d.Width, 5u);
        EXPECT_EQ(d.Height, 3u);
        EXPECT_EQ(r->m_pTexture->GetLevelCount(), 1u);
        EXPECT_EQ(r->m_TextureFormat, D3DFMT_X8R8G8B8);
        EXPECT_EQ(r->m_VideoWidth, 5);
        EXPECT_EQ(r->m_VideoHeight, 3);
        // Five pixels take 15 bytes, and rows are padded to a multiple of four, which gives 16.
        EXPECT_EQ(r->m_VideoPitch, 16);
    }
    // The log gathers the lines of both renderers, so these checks look for each line at least
    // once.
    EXPECT_TRUE(Logged("Start: CTextureRenderer::SetMediaType"));
    EXPECT_TRUE(Logged("- Creating normal texture"));
    EXPECT_TRUE(Logged("End: CTextureRenderer::SetMediaType"));
}

TEST_F(TextureRendererTest, CopiesBottomUpRowsIntoTopDownTexels) {
    struct Case {
        LONG width, height, pitch;
    };
    // Groups of four and a single pixel; groups only; a single pixel only.
    for (const Case c : {Case{5, 3, 16}, Case{4, 2, 12}, Case{1, 3, 4}, Case{9, 2, 28}}) {
        SCOPED_TRACE(c.width);
        // Frame gets the positive height both times, so the bytes are bottom-up under either
        // header, and the same texels are expected: the sign of the height must not flip the copy.
        for (LONG height : {c.height, -c.height}) {
            CTextureRenderer* r = NewRenderer();
            const CMediaType mt = VideoType(MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, c.width, height);
            ASSERT_EQ(r->SetMediaType(&mt), S_OK);
            EXPECT_EQ(r->m_VideoPitch, c.pitch);
            CFakeSample sample(Frame(c.width, c.height, c.pitch));
            ASSERT_EQ(r->DoRenderSample(&sample), S_OK);
            UINT w = 0, h = 0;
            const auto texels = Texels(r->m_pTexture, &w, &h);
            // Must hold before the loops below index into the vector.
            ASSERT_EQ(texels.size(), static_cast<std::size_t>(c.width * c.height));
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x)
                    EXPECT_EQ(texels[static_cast<std::size_t>(y * c.width + x)], Expected(x, y)) << x << "," << y;
        }
    }
}

// Every pixel has the bytes 0x10, 0x20, 0x30, which must read as 0xFF302010: red on top of green
// and blue, with alpha filled in. The fifth pixel falls outside the group of four, and the 16th
// byte is padding.
TEST_F(TextureRendererTest, BlueGreenRedBytesBecomeOpaqueArgbInGroupsAndSingly) {
    CTextureRenderer* r = NewRenderer();
    const CMediaType mt = VideoType(MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 5, 1);
    ASSERT_EQ(r->SetMediaType(&mt), S_OK);
    std::vector<BYTE> row(16, 0xEE);
    for (int x = 0; x < 5; ++x) row[x * 3] = 0x10, row[x * 3 + 1] = 0x20, row[x * 3 + 2] = 0x30;
    CFakeSample sample(row);
    ASSERT_EQ(r->DoRenderSample(&sample), S_OK);
    UINT w = 0, h = 0;
    EXPECT_EQ(Texels(r->m_pTexture, &w, &h), std::vector<std::uint32_t>(5, 0xFF302010u));
}

// SetMediaType is not called, so there is no texture in either call. The E_POINTER therefore also
// shows that a null sample is noticed before the lacking texture.
TEST_F(TextureRendererTest, SampleWithoutTextureOrWithoutDataIsRefused) {
    CTextureRenderer* r = NewRenderer();
    CFakeSample sample(std::vector<BYTE>(16, 0));
    EXPECT_EQ(r->DoRenderSample(&sample), E_UNEXPECTED);
    EXPECT_EQ(r->DoRenderSample(nullptr), E_POINTER);
}

TEST_F(TextureRendererTest, UnconvertibleFormatLeavesTheTextureUnlockedAndReportsOnTheMainThread) {
    CTextureRenderer* r = NewRenderer();
    const CMediaType mt = VideoType(MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 4, 1);
    ASSERT_EQ(r->SetMediaType(&mt), S_OK);
    // Only the renderer's note of the format changes. The texture itself was made as 32-bit, so
    // Texels can still read it four bytes at a time.
    r->m_TextureFormat = D3DFMT_A1R5G5B5;
    CFakeSample sample(std::vector<BYTE>(12, 0x55));
    EXPECT_EQ(r->DoRenderSample(&sample), S_OK);
    EXPECT_FALSE(Logged("Invalid texture format: D3DFMT_A1R5G5B5 (not supperted yet)"));   // not from the streaming side

    UINT w = 0, h = 0;
    const auto texels = Texels(r->m_pTexture, &w, &h);   // a second lock succeeds only if the first was undone
    ASSERT_EQ(texels.size(), 4u);
    // A converted pixel of three 0x55 bytes would be exactly 0xFF555555.
    for (std::uint32_t t : texels) EXPECT_NE(t, 0xFF555555u);   // nothing was converted

    // The failed render only leaves its message pending; this call, made on the main thread,
    // writes it to the log.
    r->LogRenderErrors();
    EXPECT_TRUE(Logged("Invalid texture format: D3DFMT_A1R5G5B5 (not supperted yet)"));
}

// One thread renders frames of a single colour, alternately dark and light, while this one locks
// and reads the texture. Two different texels in one reading would mean that the lock was granted
// in the middle of a copy.
TEST_F(TextureRendererTest, MainThreadNeverSeesAHalfWrittenFrame) {
    CTextureRenderer* r = NewRenderer();
    // 64 pixels take 192 bytes, already a multiple of four, so the rows have no padding.
    constexpr LONG kW = 64, kH = 48, kPitch = kW * 3;
    const CMediaType mt = VideoType(MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, kW, kH);
    ASSERT_EQ(r->SetMediaType(&mt), S_OK);
    CFakeSample dark(std::vector<BYTE>(kPitch * kH, 0x11)), light(std::vector<BYTE>(kPitch * kH, 0xEE));
    // Rendered before the thread starts, so that the first reading already finds a picture of one
    // colour.
    CFakeSample warmUp(std::vector<BYTE>(kPitch * kH, 0x11));
    ASSERT_EQ(r->DoRenderSample(&warmUp), S_OK);
    std::thread streaming([&] {
        for (int i = 0; i < 400; ++i) r->DoRenderSample(i % 2 ? &light : &dark);
    });
    int mixed = 0;
    for (int i = 0; i < 400; ++i) {
        UINT w = 0, h = 0;
        const auto texels = Texels(r->m_pTexture, &w, &h);
        for (std::uint32_t t : texels)
            if (t != texels.front()) {
                // Counts readings, not texels, hence the break after the first difference.
                ++mixed;
                break;
            }
    }
    // The thread uses the renderer and both samples by reference, so it must end before they go
    // away.
    streaming.join();
    EXPECT_EQ(mixed, 0);
}

}  // namespace
