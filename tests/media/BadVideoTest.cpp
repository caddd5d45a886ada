// The video graph on bad and odd files: what cannot be played raises the graph's message (the program
// shows it as a critical error); what can be played, however small or wide, fills a texture of its
// exact size. Nothing crashes or hangs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "media/DShowTextureRenderer.h"
#include "support/ErrorOf.h"
#include "support/MediaFiles.h"
#include "tests/render/RenderTestSupport.h"

namespace {

using namespace std::chrono_literals;

std::string Thrown(CDShowTextureRenderer& video, const std::string& dir, const std::string& file) {
    return ErrorOf([&] { video.InitDShowTextureRenderer(dir, file); });
}

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::uint32_t TexelAt(IDirect3DTexture9* texture, int x, int y) {
    D3DLOCKED_RECT r{};
    if (FAILED(texture->LockRect(0, &r, nullptr, 0))) return 0;
    std::uint32_t t;
    std::memcpy(&t, static_cast<const BYTE*>(r.pBits) + y * r.Pitch + x * 4, 4);
    texture->UnlockRect(0);
    return t;
}

// A picture where every pixel tells its place: blue the low byte of x, green y, red 1 + the high byte of x.
std::uint32_t PixelAt(int x, int y) {
    return 0xFF000000u | static_cast<std::uint32_t>(1 + (x >> 8)) << 16 | static_cast<std::uint32_t>(y & 0xFF) << 8 |
           static_cast<std::uint32_t>(x & 0xFF);
}

class BadVideoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        ASSERT_TRUE(m_device.Ok());
    }

    rendertest::LogCapture m_log;
    rendertest::RegisteredDevice m_device;
    testmedia::TempDir m_dir;
};

TEST_F(BadVideoTest, FilesThatHoldNoPlayablePictureRaiseTheGraphsMessage) {
    const std::string fight = Bytes("fight1.avi");   // beside the test binary, as beside the program
    ASSERT_GT(fight.size(), 100000u);
    Write(m_dir / "empty.avi", "");
    std::string garbage(32 * 1024, '\0');
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 2654435761u) >> 11);
    Write(m_dir / "garbage.avi", garbage);
    std::string badHeader = fight.substr(0, 64 * 1024);
    std::memset(badHeader.data() + 8, 'x', 200);   // the RIFF type and the header list overwritten
    Write(m_dir / "bad-header.avi", badHeader);
    Write(m_dir / "header-only.avi", fight.substr(0, 12));
    ASSERT_TRUE(testmedia::Run("gst-launch-1.0 -q audiotestsrc num-buffers=10 ! audio/x-raw,rate=22050,channels=1,"
                               "format=S16LE ! avimux ! filesink location='" + m_dir / "sound-only.avi" + "'"));
    struct Case {
        const char* file;
        const char* message;   // the start of the raised text
    };
    const Case cases[] = {
        {"missing.avi", "Could not add source filter to graph! hr=0x80070002"},
        {"empty.avi", "Could not connect pins! hr=0x"},
        {"garbage.avi", "Could not connect pins! hr=0x"},
        {"bad-header.avi", "Could not connect pins! hr=0x"},
        {"header-only.avi", "Could not connect pins! hr=0x"},
        {"sound-only.avi", "Could not connect pins! hr=0x"},
    };
    for (const Case& c : cases) {
        CDShowTextureRenderer video;
        const std::string thrown = Thrown(video, m_dir.Path(), c.file);
        EXPECT_EQ(thrown.rfind(c.message, 0), 0u) << c.file << ": " << thrown;
    }
}

TEST_F(BadVideoTest, AVideoCutShortPlaysWhatItHasAndLoops) {
    const std::string fight = Bytes("fight1.avi");
    ASSERT_GT(fight.size(), 100000u);
    Write(m_dir / "cut.avi", fight.substr(0, fight.size() / 3));
    CDShowTextureRenderer video;
    ASSERT_EQ(Thrown(video, m_dir.Path(), "cut.avi"), "");
    video.Start();
    video.SetPosition(1.0);
    bool drawn = false;
    for (auto end = std::chrono::steady_clock::now() + 4s; std::chrono::steady_clock::now() < end;) {
        video.PollEvents();
        drawn |= (TexelAt(video.m_pTextureRenderer->m_pTexture, 160, 120) & 0xFFFFFFu) != 0;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(drawn);
}

TEST_F(BadVideoTest, TinyAndVeryWideVideosFillATextureOfTheirExactSize) {
    struct Size {
        int width, height;
    };
    for (const Size s : {Size{1, 1}, Size{5, 3}, Size{4100, 16}}) {
        SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
        std::vector<std::uint8_t> frame;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                for (int k = 0; k < 3; ++k) frame.push_back(static_cast<std::uint8_t>(PixelAt(x, y) >> (8 * k)));
        const std::string name = std::to_string(s.width) + "x" + std::to_string(s.height) + ".avi";
        ASSERT_TRUE(testmedia::WriteRawAvi(m_dir / name, s.width, s.height, 4, std::vector(8, frame)));

        CDShowTextureRenderer video;
        ASSERT_EQ(Thrown(video, m_dir.Path(), name), "");
        IDirect3DTexture9* texture = video.m_pTextureRenderer->m_pTexture;
        D3DSURFACE_DESC d{};
        ASSERT_EQ(texture->GetLevelDesc(0, &d), D3D_OK);
        EXPECT_EQ(d.Width, static_cast<UINT>(s.width));
        EXPECT_EQ(d.Height, static_cast<UINT>(s.height));
        video.Start();
        // Frames come at their presentation time; on a slow (instrumented) run the first ones may be
        // dropped as late, so the video loops until one arrives.
        const int w = s.width - 1, h = s.height - 1;
        for (auto end = std::chrono::steady_clock::now() + 30s;
             TexelAt(texture, w, h) != PixelAt(w, h) && std::chrono::steady_clock::now() < end;) {
            video.PollEvents();
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_EQ(TexelAt(texture, 0, 0), PixelAt(0, 0));
        EXPECT_EQ(TexelAt(texture, w, 0), PixelAt(w, 0));
        EXPECT_EQ(TexelAt(texture, 0, h), PixelAt(0, h));
        EXPECT_EQ(TexelAt(texture, w, h), PixelAt(w, h));
    }
}

}  // namespace
