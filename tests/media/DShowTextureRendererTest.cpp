// The video graph: built around the texture renderer for one file, its log, its texture, playing from a
// position, looping at the end of the stream, and the errors of a graph that cannot be built.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "media/DShowTextureRenderer.h"
#include "support/ErrorOf.h"
#include "support/Eventually.h"
#include "support/MediaFiles.h"
#include "tests/render/RenderTestSupport.h"

namespace {

using namespace std::chrono_literals;

constexpr int kWidth = 6, kHeight = 5, kFps = 4;
// One colour per second of the test video (blue, green, red bytes of the frame).
constexpr std::uint32_t kSecondColour[] = {0xFF102030u, 0xFF405060u, 0xFF708090u};

std::uint32_t TexelAt(IDirect3DTexture9* texture, int x, int y) {
    D3DLOCKED_RECT r{};
    if (FAILED(texture->LockRect(0, &r, nullptr, 0))) return 0;
    std::uint32_t t;
    std::memcpy(&t, static_cast<const BYTE*>(r.pBits) + y * r.Pitch + x * 4, 4);
    texture->UnlockRect(0);
    return t;
}

// The system's error, counting its deletions.
struct CCountedError : CErrorException {
    CCountedError(const std::string& strText, std::atomic<int>* pDeleted) : CErrorException(strText), m_pDeleted(pDeleted) {}
    ~CCountedError() override { ++*m_pDeleted; }
    std::atomic<int>* m_pDeleted;
};

// A texture whose every lock throws, as a failing device call on the streaming thread would.
class CThrowingTexture final : public IDirect3DTexture9 {
public:
    explicit CThrowingTexture(std::atomic<int>* pDeleted) : m_pDeleted(pDeleted) {}
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }   // lives on the test's stack
    HRESULT GetDevice(IDirect3DDevice9**) override { return E_NOTIMPL; }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return 1; }
    void GenerateMipSubLevels() override {}
    HRESULT GetLevelDesc(UINT, D3DSURFACE_DESC*) override { return E_NOTIMPL; }
    HRESULT GetSurfaceLevel(UINT, IDirect3DSurface9**) override { return E_NOTIMPL; }
    HRESULT LockRect(UINT, D3DLOCKED_RECT*, const RECT*, DWORD) override {
        ++m_locks;
        throw new CCountedError("Texture lost!", m_pDeleted);
    }
    HRESULT UnlockRect(UINT) override { return D3D_OK; }

    std::atomic<int> m_locks{0};

private:
    std::atomic<int>* m_pDeleted;
};

class DShowTextureRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        ASSERT_TRUE(m_device.Ok());
    }

    // A 3 s uncompressed video, each second one colour over the whole frame.
    std::string WriteVideo() {
        std::vector<std::vector<std::uint8_t>> frames;
        for (int s = 0; s < 3; ++s)
            for (int f = 0; f < kFps; ++f) {
                std::vector<std::uint8_t> frame;
                for (int i = 0; i < kWidth * kHeight; ++i)
                    for (int k = 0; k < 3; ++k) frame.push_back(static_cast<std::uint8_t>(kSecondColour[s] >> (8 * k)));
                frames.push_back(frame);
            }
        const std::string path = m_dir / "seconds.avi";
        EXPECT_TRUE(testmedia::WriteRawAvi(path, kWidth, kHeight, kFps, frames));
        return path;
    }

    bool Logged(const std::string& line) const {
        for (const std::string& l : m_log.Lines())
            if (l == line) return true;
        return false;
    }

    rendertest::LogCapture m_log;
    rendertest::RegisteredDevice m_device;
    testmedia::TempDir m_dir;
};

TEST_F(DShowTextureRendererTest, BuildsTheGraphAndTheTextureOfTheVideosSize) {
    WriteVideo();
    CDShowTextureRenderer video;
    video.InitDShowTextureRenderer(m_dir.Path(), "seconds.avi");
    ASSERT_TRUE(video.m_pTextureRenderer);
    EXPECT_EQ(static_cast<IBaseFilter*>(video.m_pTextureRenderer), video.m_pRendererFilter);
    EXPECT_TRUE(video.m_pMediaControl && video.m_pMediaPosition && video.m_pMediaEvent);
    ASSERT_TRUE(video.m_pTextureRenderer->m_pTexture);
    D3DSURFACE_DESC d{};
    ASSERT_EQ(video.m_pTextureRenderer->m_pTexture->GetLevelDesc(0, &d), D3D_OK);
    EXPECT_EQ(d.Width, static_cast<UINT>(kWidth));
    EXPECT_EQ(d.Height, static_cast<UINT>(kHeight));
    EXPECT_EQ(TexelAt(video.m_pTextureRenderer->m_pTexture, 0, 0) & 0x00FFFFFFu, 0u);   // no frame before the start
    EXPECT_TRUE(Logged("Start: CDShowTextureRenderer::InitDShowTextureRenderer"));
    EXPECT_TRUE(Logged("- Loading file: " + m_dir.Path() + "/seconds.avi"));
    // The log keeps one scope name: the closing line names the renderer's scope opened inside.
    const std::vector<std::string> lines = m_log.Lines();
    EXPECT_EQ(lines.back(), "End: CTextureRenderer::SetMediaType");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "End: CTextureRenderer::SetMediaType"), 2);
}

TEST_F(DShowTextureRendererTest, PlaysFromOneSecondThenLoopsFromTheStart) {
    WriteVideo();
    CDShowTextureRenderer video;
    video.InitDShowTextureRenderer(m_dir.Path(), "seconds.avi");
    ASSERT_TRUE(video.m_pTextureRenderer && video.m_pTextureRenderer->m_pTexture);
    video.Start();
    EXPECT_EQ(video.SetPosition(1.0), S_OK);
    EXPECT_TRUE(testclock::SkipsItsFirstSecond(video.m_pMediaPosition)) << "seeked, not played from 0 s";
    EXPECT_TRUE(Logged("Start: CDShowTextureRenderer::Start"));
    EXPECT_TRUE(Logged("- Starting the DirectShow graph!"));
    EXPECT_TRUE(Logged("End: CDShowTextureRenderer::Start"));

    // The colours shown, each change once, as a drawing owner polls.
    std::vector<std::uint32_t> shown;
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < deadline && shown.size() < 6) {
        video.PollEvents();
        const std::uint32_t t = TexelAt(video.m_pTextureRenderer->m_pTexture, kWidth - 1, kHeight - 1);
        if ((t & 0x00FFFFFFu) && (shown.empty() || shown.back() != t)) shown.push_back(t);
        std::this_thread::sleep_for(10ms);
    }
    // A first frame from 0 s may show before the seek lands; from the seek on: 1 s, 2 s, then 0 s again.
    auto it = shown.begin();
    if (it != shown.end() && *it == kSecondColour[0]) ++it;
    const std::vector<std::uint32_t> expected = {kSecondColour[1], kSecondColour[2], kSecondColour[0],
                                                 kSecondColour[1], kSecondColour[2]};
    ASSERT_GE(shown.end() - it, 5) << "colours shown: " << shown.size();
    EXPECT_EQ(std::vector<std::uint32_t>(it, it + 5), expected);
}

TEST_F(DShowTextureRendererTest, GeneratedVideosPlayIntoTheirTextures) {
    for (const char* file : {"fight1.avi", "fight2.avi"}) {
        SCOPED_TRACE(file);
        CDShowTextureRenderer video;
        video.InitDShowTextureRenderer("./", file);
        ASSERT_TRUE(video.m_pTextureRenderer && video.m_pTextureRenderer->m_pTexture);
        D3DSURFACE_DESC d{};
        ASSERT_EQ(video.m_pTextureRenderer->m_pTexture->GetLevelDesc(0, &d), D3D_OK);
        EXPECT_EQ(d.Width, 320u);
        EXPECT_EQ(d.Height, 240u);
        video.Start();
        video.SetPosition(1.0);
        bool lit = false;
        for (auto deadline = std::chrono::steady_clock::now() + 10s; !lit && std::chrono::steady_clock::now() < deadline;) {
            video.PollEvents();
            for (int y = 0; y < 240 && !lit; y += 8)
                for (int x = 0; x < 320 && !lit; x += 8)
                    lit = (TexelAt(video.m_pTextureRenderer->m_pTexture, x, y) & 0x00FFFFFFu) != 0;
            std::this_thread::sleep_for(20ms);
        }
        EXPECT_TRUE(lit);
        EXPECT_TRUE(Logged("- Loading file: .//" + std::string(file)));
    }
}

TEST_F(DShowTextureRendererTest, MissingFileRaisesWithTheFileNotFoundCode) {
    CDShowTextureRenderer video;
    EXPECT_EQ(ErrorOf([&] { video.InitDShowTextureRenderer(m_dir.Path(), "missing.avi"); }),
              "Could not add source filter to graph! hr=0x80070002");
    EXPECT_EQ(m_log.Lines().back(), "- Loading file: " + m_dir.Path() + "/missing.avi");   // the scope stays open
    EXPECT_TRUE(video.m_pRendererFilter);   // kept until the destructor
}

TEST_F(DShowTextureRendererTest, FileWithoutPictureCannotConnect) {
    const std::string path = m_dir / "tone.mp3";
    ASSERT_TRUE(testmedia::MakeMp3(path, 0.5));
    CDShowTextureRenderer video;
    const std::string thrown = ErrorOf([&] { video.InitDShowTextureRenderer(m_dir.Path(), "tone.mp3"); });
    EXPECT_EQ(thrown.rfind("Could not connect pins! hr=0x", 0), 0u) << thrown;
}

TEST_F(DShowTextureRendererTest, UnconvertibleTextureFormatIsLoggedByThePoll) {
    WriteVideo();
    CDShowTextureRenderer video;
    video.InitDShowTextureRenderer(m_dir.Path(), "seconds.avi");
    ASSERT_TRUE(video.m_pTextureRenderer);
    video.m_pTextureRenderer->m_TextureFormat = D3DFMT_A1R5G5B5;
    video.Start();
    const std::string line = "Invalid texture format: D3DFMT_A1R5G5B5 (not supperted yet)";
    for (auto deadline = std::chrono::steady_clock::now() + 10s; !Logged(line) && std::chrono::steady_clock::now() < deadline;) {
        video.PollEvents();
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(Logged(line));
    // Streaming went on and left the texture free: the main thread can still lock it.
    D3DLOCKED_RECT r{};
    ASSERT_EQ(video.m_pTextureRenderer->m_pTexture->LockRect(0, &r, nullptr, 0), D3D_OK);
    video.m_pTextureRenderer->m_pTexture->UnlockRect(0);
}

TEST_F(DShowTextureRendererTest, AnErrorThrownWhileRenderingAFrameIsLoggedByThePollAndFreed) {
    WriteVideo();
    std::atomic<int> deleted{0};
    CThrowingTexture texture(&deleted);
    {
        CDShowTextureRenderer video;
        video.InitDShowTextureRenderer(m_dir.Path(), "seconds.avi");
        ASSERT_TRUE(video.m_pTextureRenderer && video.m_pTextureRenderer->m_pTexture);
        video.m_pTextureRenderer->m_pTexture->Release();
        video.m_pTextureRenderer->m_pTexture = &texture;   // before the graph runs: no frame has reached it
        video.Start();
        const std::string line = "Video frame not shown: Texture lost!";
        for (auto deadline = std::chrono::steady_clock::now() + 10s; !Logged(line) && std::chrono::steady_clock::now() < deadline;) {
            video.PollEvents();
            std::this_thread::sleep_for(20ms);
        }
        EXPECT_TRUE(Logged(line));
    }
    // Every frame threw a new error: logged, dropped while another waited, or freed with the graph, none leaks.
    EXPECT_GE(texture.m_locks, 1);
    EXPECT_EQ(deleted, texture.m_locks);
}

TEST_F(DShowTextureRendererTest, StartWithoutAGraphRaises) {
    CDShowTextureRenderer video;
    EXPECT_EQ(ErrorOf([&] { video.Start(); }), "Could not run the DirectShow graph! hr=0x80004003");
    video.PollEvents();   // nothing to poll: no effect
    EXPECT_EQ(video.SetPosition(2.0), E_POINTER);
}

}  // namespace
