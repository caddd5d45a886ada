// The media beside the program, decoded the way the players decode them (GStreamer): the music lasts
// past the end of the production and never clips; each video gives 24-bit BGR frames of a television-
// sized picture for 8 to 15 seconds and carries a sound stream.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace {

// Each test describes a GStreamer pipeline around the URI of one file and hands it to Drain, which
// runs it to the end and passes each decoded sample to the test's lambda. The lambdas gather
// figures in the test's local variables, and the checks follow once Drain has returned, so a
// failed decode is reported with its error text before its figures are judged. GStreamer must be
// initialised before its other calls, which the suite setup does once for both tests.
class MediaFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gst_init(nullptr, nullptr); }
};

// GStreamer takes only absolute paths here, so a relative name is first resolved against the
// working directory. On failure the call returns null and sets the error; a std::string may not be
// built from null, hence the test before the copy.
std::string Uri(const char* file) {
    GError* error = nullptr;
    gchar* uri = gst_filename_to_uri(std::filesystem::absolute(file).c_str(), &error);
    std::string out = uri ? uri : "";
    g_free(uri);
    if (error) g_error_free(error);
    return out;
}

// Runs a pipeline whose appsink is named "sink" as fast as it decodes, handing each sample to `take`.
template <typename Take>
bool Drain(const std::string& description, Take take, std::string& error) {
    GError* parseError = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &parseError);
    if (!pipeline) {
        error = parseError ? parseError->message : "no pipeline";
        if (parseError) g_error_free(parseError);
        return false;
    }
    // The lookup returns a reference of its own, which is why the sink is released separately from
    // the pipeline at the end.
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    bool ok = true;
    // Timed pulls: an error upstream never reaches the sink as end of stream, so watch the bus as well.
    for (;;) {
        // Null means that 100 ms went by without a sample or that the stream is over; the checks
        // below tell which. Pulling first and looping straight back hands over what is already
        // decoded before an error can end the run.
        if (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 100 * GST_MSECOND)) {
            // The sample is only lent to the callback. It is released on return, so whatever is to
            // be kept must be copied out.
            take(sample);
            gst_sample_unref(sample);
            continue;
        }
        if (gst_app_sink_is_eos(GST_APP_SINK(sink))) break;
        if (GstMessage* msg = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
            GError* e = nullptr;
            gst_message_parse_error(msg, &e, nullptr);
            error = e ? e->message : "error";
            if (e) g_error_free(e);
            gst_message_unref(msg);
            ok = false;
            break;
        }
    }
    gst_object_unref(bus);
    // An element has to be back in the NULL state before its last reference goes, or its threads
    // and resources are not shut down properly.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return ok;
}

TEST_F(MediaFiles, MusicLastsPastTheEndAndNeverClips) {
    ASSERT_TRUE(std::filesystem::exists("Lumaris.mp3")) << "run from the program's folder";
    std::uint64_t frames = 0, clipped = 0;
    int rate = 0, channels = 0;
    std::int32_t peak = 0;
    std::string error;
    // The caps fix the sample format but not the rate or channel count, so the values read below
    // are those of the file and not of a conversion.
    const bool ok = Drain("uridecodebin uri=" + Uri("Lumaris.mp3") +
                              " ! audioconvert ! audio/x-raw,format=S16LE ! appsink name=sink sync=false",
                          [&](GstSample* sample) {
                              GstStructure* s = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
                              gst_structure_get_int(s, "rate", &rate);
                              gst_structure_get_int(s, "channels", &channels);
                              GstMapInfo map;
                              GstBuffer* buffer = gst_sample_get_buffer(sample);
                              gst_buffer_map(buffer, &map, GST_MAP_READ);
                              const auto* pcm = reinterpret_cast<const std::int16_t*>(map.data);
                              const std::size_t n = map.size / 2;
                              for (std::size_t i = 0; i < n; ++i) {
                                  // Widening comes before abs because -32768 has no positive
                                  // counterpart in 16 bits. As 32-bit values both ends of the
                                  // range, 32767 and -32768, count as clipped.
                                  const std::int32_t v = std::abs(static_cast<std::int32_t>(pcm[i]));
                                  peak = std::max(peak, v);
                                  if (v >= 32767) ++clipped;
                              }
                              // A frame is one value per channel: 4608 bytes are 2304 values, or
                              // 1152 stereo frames. The guard prevents a division by zero when no
                              // channel count is known.
                              if (channels > 0) frames += n / static_cast<std::size_t>(channels);
                              gst_buffer_unmap(buffer, &map);
                          },
                          error);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(channels, 2);
    // 186 seconds at 44100 Hz need at least 8,202,600 frames.
    EXPECT_GE(static_cast<double>(frames) / 44100, 186.0);
    EXPECT_EQ(clipped, 0u);
    EXPECT_GT(peak, 16000) << "music this quiet is missing its parts";
}

TEST_F(MediaFiles, VideosDecodeToBgrFramesAndCarrySound) {
    for (const char* file : {"fight1.avi", "fight2.avi"}) {
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        int frames = 0, width = 0, height = 0, stride = 0;
        double fps = 0;
        std::string format;
        // The starting values are the opposite ends of the byte range, so the first frame replaces
        // both.
        double brightest = 0, darkest = 255;
        std::string error;
        // The program's own video chain: any raw video, converted to 24-bit BGR.
        const bool ok = Drain(
            "uridecodebin uri=" + Uri(file) + " caps=video/x-raw(ANY) ! videoconvert ! video/x-raw,format=BGR ! appsink name=sink sync=false",
            [&](GstSample* sample) {
                GstVideoInfo info;
                gst_video_info_from_caps(&info, gst_sample_get_caps(sample));
                width = GST_VIDEO_INFO_WIDTH(&info);
                height = GST_VIDEO_INFO_HEIGHT(&info);
                stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
                fps = static_cast<double>(GST_VIDEO_INFO_FPS_N(&info)) / GST_VIDEO_INFO_FPS_D(&info);
                format = gst_video_format_to_string(GST_VIDEO_INFO_FORMAT(&info));
                GstMapInfo map;
                GstBuffer* buffer = gst_sample_get_buffer(sample);
                gst_buffer_map(buffer, &map, GST_MAP_READ);
                double sum = 0;
                // Takes the first byte, blue, of every fourth pixel in every fourth row. Here x
                // counts bytes, so a step of 12 is four pixels, and rows begin at multiples of the
                // stride, which can be larger than width * 3.
                for (int y = 0; y < height; y += 4)
                    for (int x = 0; x < width * 3; x += 12) sum += map.data[static_cast<std::size_t>(y) * stride + x];
                // At 320 by 240 the loops visit 60 rows of 80 pixels, so the sum is divided by
                // 4800.
                const double mean = sum / ((height / 4) * (width / 4));
                brightest = std::max(brightest, mean);
                darkest = std::min(darkest, mean);
                gst_buffer_unmap(buffer, &map);
                ++frames;
            },
            error);
        ASSERT_TRUE(ok) << file << ": " << error;
        EXPECT_EQ(format, "BGR") << file;
        EXPECT_EQ(width, 320) << file;
        EXPECT_EQ(height, 240) << file;
        EXPECT_EQ(fps, 25.0) << file;
        // At 25 frames a second the allowed length is 200 to 375 frames.
        EXPECT_GE(frames, 8 * 25) << file;
        EXPECT_LE(frames, 15 * 25) << file;
        EXPECT_GT(brightest - darkest, 20) << file << ": the picture should change";

        // The sound stream, decoded on its own.
        std::uint64_t samples = 0;
        const bool sound = Drain("uridecodebin uri=" + Uri(file) + " caps=audio/x-raw ! audioconvert ! audio/x-raw,format=S16LE ! appsink name=sink sync=false",
                                 [&](GstSample* sample) { samples += gst_buffer_get_size(gst_sample_get_buffer(sample)) / 2; }, error);
        ASSERT_TRUE(sound) << file << ": " << error;
        // The divisor is the number of 16-bit values per second over all channels. A video of 200
        // frames lasts 8 seconds and needs about 176,400 values, give or take 2205.
        EXPECT_NEAR(static_cast<double>(samples) / 22050, frames / 25.0, 0.1) << file << ": sound as long as the picture";
    }
}

}  // namespace
