// The capture's writer when the file stops taking data: Push holds the caller back instead of piling raw
// frames up in memory, and every frame pushed reaches the file once the file takes data again. The slow
// file is a named pipe that nobody reads until the test says so. Frames the caller keeps are encoded
// where they lie and let go of.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/av/VideoEncoder.h"
#include "support/MediaFiles.h"

namespace {

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Video frames in a Matroska file, counted without decoding them.
int FramesIn(const std::string& path) {
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(
        ("filesrc location=" + path + " ! matroskademux ! appsink name=out sync=false").c_str(), &error);
    if (error) {
        g_error_free(error);
        if (pipeline) gst_object_unref(pipeline);
        return -1;
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    int frames = 0;
    while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND)) {
        ++frames;
        gst_sample_unref(sample);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return frames;
}

// The red byte of each decoded frame's centre pixel.
std::vector<int> CentreReds(const std::string& path) {
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(("filesrc location=" + path +
                                             " ! decodebin ! videoconvert ! video/x-raw,format=BGRx ! appsink "
                                             "name=out sync=false")
                                                .c_str(),
                                            &error);
    std::vector<int> reds;
    if (error) {
        g_error_free(error);
        if (pipeline) gst_object_unref(pipeline);
        return reds;
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND)) {
        GstVideoInfo info;
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            const std::size_t at = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0) * (GST_VIDEO_INFO_HEIGHT(&info) / 2) +
                                   GST_VIDEO_INFO_WIDTH(&info) / 2 * 4;
            reds.push_back(map.data[at + 2]);
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return reds;
}

TEST(VideoEncoder, KeptFramesAreEncodedWhereTheyLieAndLetGo) {
    gst_init(nullptr, nullptr);
    testmedia::TempDir dir;
    host::av::VideoEncoderSettings settings;
    settings.path = dir / "kept.mkv";
    settings.width = 160;
    settings.height = 120;
    settings.fps = 25;
    std::string error;
    auto encoder = host::av::VideoEncoder::Open(settings, &error);
    ASSERT_NE(encoder, nullptr) << error;
    std::vector<std::weak_ptr<const void>> frames;
    for (int i = 0; i < 10; ++i) {
        auto bgrx = std::make_shared<std::vector<std::uint8_t>>(160 * 120 * 4);
        for (std::size_t p = 0; p < bgrx->size(); p += 4) (*bgrx)[p + 1] = 100, (*bgrx)[p + 2] = static_cast<std::uint8_t>(i * 25);
        frames.push_back(bgrx);
        ASSERT_TRUE(encoder->Push(bgrx->data(), 160 * 4, bgrx)) << encoder->Error();
    }
    ASSERT_TRUE(encoder->Finish()) << encoder->Error();
    for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_TRUE(frames[i].expired()) << "frame " << i << " still kept";
    encoder.reset();

    const std::vector<int> reds = CentreReds(settings.path);
    ASSERT_EQ(reds.size(), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(reds[i], i * 25, 6) << "frame " << i;
}

// A file is under its name only once finished whole: until then it is NAME.part, which a second writer
// cannot take; one abandoned (by call or by destruction) or stopped by the pipeline leaves neither name.
TEST(VideoEncoder, AFileAppearsUnderItsNameOnlyWhenFinishedAndASecondWriterIsRefused) {
    gst_init(nullptr, nullptr);
    testmedia::TempDir dir;
    const std::vector<std::uint8_t> grey(64 * 48 * 4, 128);
    auto open = [&](const std::string& name, std::string* error) {
        host::av::VideoEncoderSettings settings;
        settings.path = dir / name;
        settings.width = 64;
        settings.height = 48;
        settings.fps = 25;
        return host::av::VideoEncoder::Open(settings, error);
    };
    enum class End { Finish, Abandon, Destroy };
    struct Case {
        const char* file;
        End end;
        bool kept;
    };
    for (const Case& c : {Case{"finished.mkv", End::Finish, true}, Case{"abandoned.mkv", End::Abandon, false},
                          Case{"destroyed.mp4", End::Destroy, false}}) {
        const std::string path = dir / c.file;
        std::string error;
        auto encoder = open(c.file, &error);
        ASSERT_NE(encoder, nullptr) << error;
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(encoder->Push(grey.data(), 64 * 4)) << encoder->Error();
        EXPECT_FALSE(std::filesystem::exists(path)) << c.file << " under its name before it is whole";
        EXPECT_TRUE(std::filesystem::exists(path + ".part")) << c.file;
        std::string refused;
        EXPECT_EQ(open(c.file, &refused), nullptr) << c.file << ": a second writer was let in";
        EXPECT_EQ(refused, "another process is writing it (" + path + ".part is locked)");
        if (c.end == End::Finish) {
            EXPECT_TRUE(encoder->Finish()) << encoder->Error();
        }
        if (c.end == End::Abandon) encoder->Abandon();
        encoder.reset();
        EXPECT_EQ(std::filesystem::exists(path), c.kept) << c.file;
        EXPECT_FALSE(std::filesystem::exists(path + ".part")) << c.file;
        if (c.kept) {
            EXPECT_EQ(FramesIn(path), 5);
        }
    }
}

// The quality is the quantiser's alone: a second of noise, which keeps its bits at any quality, fills far
// more than x264enc's default 2 Mbit/s (about 410 kB with its buffer) would let through.
TEST(VideoEncoder, NoiseKeepsItsQualityRatherThanABitrate) {
    gst_init(nullptr, nullptr);
    testmedia::TempDir dir;
    host::av::VideoEncoderSettings settings;
    settings.path = dir / "noise.mkv";
    settings.width = 320;
    settings.height = 240;
    settings.fps = 25;
    std::string error;
    auto encoder = host::av::VideoEncoder::Open(settings, &error);
    ASSERT_NE(encoder, nullptr) << error;
    std::uint32_t state = 12345;
    std::vector<std::uint8_t> bgrx(320 * 240 * 4);
    for (int i = 0; i < 25; ++i) {
        for (std::uint8_t& b : bgrx) b = static_cast<std::uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
        ASSERT_TRUE(encoder->Push(bgrx.data(), 320 * 4)) << encoder->Error();
    }
    ASSERT_TRUE(encoder->Finish()) << encoder->Error();
    encoder.reset();
    struct stat st {};
    ASSERT_EQ(stat(settings.path.c_str(), &st), 0);
    EXPECT_GT(st.st_size, 1000000) << "bytes for a second of noise";
    EXPECT_EQ(FramesIn(settings.path), 25);
}

TEST(VideoEncoder, AFileThatTakesNoDataHoldsPushBackWithinABoundAndGetsEveryFrameLater) {
    gst_init(nullptr, nullptr);
    testmedia::TempDir dir;
    const std::string pipe = dir / "slow.mkv", copy = dir / "copy.mkv";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);

    // The reader opens the pipe at once (the writer's open waits for it) and reads only once released.
    std::atomic<bool> release{false};
    std::thread reader([&] {
        const int fd = open(pipe.c_str(), O_RDONLY);
        std::FILE* out = std::fopen(copy.c_str(), "wb");
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        char block[65536];
        for (ssize_t n; fd >= 0 && out && (n = read(fd, block, sizeof block)) > 0;) std::fwrite(block, 1, n, out);
        if (out) std::fclose(out);
        if (fd >= 0) close(fd);
    });

    constexpr unsigned kWidth = 640, kHeight = 480;
    constexpr int kFrames = 300;   // 350 MB of raw frames, were they all kept
    // Noise, so that encoded frames are large and the pipe fills; frame i starts i pixels further on.
    std::vector<std::uint8_t> noise((kWidth * kHeight + kFrames) * 4);
    std::uint32_t x = 2463534242u;
    for (std::uint8_t& b : noise) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
    }
    const long before = ResidentKb();
    host::av::VideoEncoderSettings settings;
    settings.path = pipe;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.fps = 60;
    std::string error;
    auto encoder = host::av::VideoEncoder::Open(settings, &error);
    if (!encoder) {
        release = true;
        reader.join();
        FAIL() << error;
    }

    std::atomic<int> pushed{0};
    std::thread pusher([&] {
        for (int i = 0; i < kFrames; ++i) {
            if (!encoder->Push(noise.data() + i * 4, kWidth * 4)) return;
            ++pushed;
        }
    });
    // Until Push stops coming back.
    for (int seen = -1; seen != pushed && pushed < kFrames;) {
        seen = pushed;
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }
    const int held = pushed;
    const long grownKb = ResidentKb() - before;
    release = true;
    pusher.join();

    EXPECT_LT(held, kFrames) << "Push never waited for the file";
    EXPECT_LT(grownKb, 64 * 1024) << held << " frames pushed while the file took nothing";
    EXPECT_EQ(pushed, kFrames) << encoder->Error();
    ASSERT_TRUE(encoder->Finish()) << encoder->Error();
    reader.join();
    EXPECT_EQ(FramesIn(copy), kFrames);
}

}  // namespace
