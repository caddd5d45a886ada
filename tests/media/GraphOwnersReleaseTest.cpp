// The music player and the video texture let go of their graphs whole, as F1's teardown needs: after the
// owner is deleted no pipeline of its graph is left, however far it got.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "media/DShowTextureRenderer.h"
#include "media/Sound.h"
#include "platform/av/FilterGraph.h"
#include "support/ErrorOf.h"
#include "support/MediaFiles.h"
#include "tests/render/RenderTestSupport.h"

namespace {

using namespace std::chrono_literals;

class GraphOwnersReleaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        ASSERT_TRUE(m_device.Ok());
        ASSERT_TRUE(testmedia::MakeMp3(m_dir / "tone.mp3", 1.0));
        ASSERT_TRUE(testmedia::MakeMjpegAvi(m_dir / "picture.avi", 32, 24, 10, 10, 0xC08040));
    }

    rendertest::LogCapture m_log;
    rendertest::RegisteredDevice m_device;
    testmedia::TempDir m_dir;
};

TEST_F(GraphOwnersReleaseTest, TearingDownMusicAndVideosAsF1DoesLeavesNoPipeline) {
    const int before = platform::av::LivePipelines();
    for (int rebuild = 0; rebuild < 3; ++rebuild) {
        auto* sound = new CSound();
        sound->LoadMP3(m_dir / "tone.mp3");
        auto* video = new CDShowTextureRenderer();
        video->InitDShowTextureRenderer(m_dir.Path(), "picture.avi");
        EXPECT_EQ(platform::av::LivePipelines(), before + 2);
        sound->Play();
        video->Start();
        video->SetPosition(0.5);
        for (int i = 0; i < 10; ++i) {
            video->PollEvents();
            std::this_thread::sleep_for(20ms);
        }
        sound->Stop();
        delete sound;
        delete video;
        EXPECT_EQ(platform::av::LivePipelines(), before) << "after teardown " << rebuild + 1;
    }
}

TEST_F(GraphOwnersReleaseTest, GraphsWhoseBuildFailedLeaveNoPipeline) {
    const std::string notMedia = m_dir / "notes.mp3";
    std::ofstream(notMedia) << "not a sound at all\n";
    const int before = platform::av::LivePipelines();
    {
        // An MP3 has no picture: the pipeline is built, then refused at the connection.
        CDShowTextureRenderer video;
        EXPECT_NE(ErrorOf([&] { video.InitDShowTextureRenderer(m_dir.Path(), "tone.mp3"); }), "");
    }
    EXPECT_EQ(platform::av::LivePipelines(), before) << "video";
    {
        // The player's pipeline is built, then fails to preroll.
        CSound sound;
        sound.LoadMP3(notMedia);
    }
    EXPECT_EQ(platform::av::LivePipelines(), before) << "music";
}

}  // namespace
