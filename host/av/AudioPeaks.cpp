#include "host/av/AudioPeaks.h"

#include <fcntl.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace host::av {
namespace {

constexpr int kRate = 8000;   // enough for peaks per pixel column; keeps the decode cheap
constexpr auto kFirstSoundLimit = std::chrono::seconds(5);   // from opening to the first decoded sound

// The file opened for reading when it is a regular file; -1 otherwise. Opened without waiting, so that a
// named pipe without a writer (or a device) is refused instead of blocking.
int OpenRegularFile(const std::string& file) {
    const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool Stopped(const std::atomic<bool>* stop) { return stop && stop->load(std::memory_order_relaxed); }

}  // namespace

std::vector<float> ReadAudioPeaks(const std::string& file, double sliceSeconds, const std::atomic<bool>* stop) {
    std::vector<float> peaks;
    if (sliceSeconds <= 0.0) return peaks;
    const int fd = OpenRegularFile(file);
    if (fd < 0) return peaks;
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    // The source reads the descriptor opened above and leaves it open: it is closed here at the end.
    gchar* description = g_strdup_printf(
        "fdsrc fd=%d ! decodebin caps=audio/x-raw ! audioconvert ! audioresample ! "
        "audio/x-raw,format=F32LE,channels=1,rate=%d,layout=interleaved ! appsink name=sink sync=false",
        fd, kRate);
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description, &error);
    g_free(description);
    if (error) {
        g_error_free(error);
        if (pipeline) gst_object_unref(pipeline);
        close(fd);
        return peaks;
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    const auto perSlice = std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(sliceSeconds * kRate)));
    std::size_t samples = 0;
    float peak = 0.0f;
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
        // Until the end of the stream, or an error (an unreadable file): what was read stays.
        GstBus* bus = gst_element_get_bus(pipeline);
        const auto opened = std::chrono::steady_clock::now();
        while (!Stopped(stop)) {
            GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 100 * GST_MSECOND);
            if (!sample) {
                if (gst_app_sink_is_eos(GST_APP_SINK(sink))) break;
                if (samples == 0 && std::chrono::steady_clock::now() - opened > kFirstSoundLimit) break;
                if (GstMessage* failure = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
                    gst_message_unref(failure);
                    break;
                }
                continue;
            }
            GstBuffer* buffer = gst_sample_get_buffer(sample);
            GstMapInfo map;
            if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                const auto* data = reinterpret_cast<const float*>(map.data);
                for (std::size_t i = 0, n = map.size / sizeof(float); i < n; ++i) {
                    peak = std::max(peak, std::fabs(data[i]));
                    if (++samples % perSlice == 0) {
                        peaks.push_back(std::min(peak, 1.0f));
                        peak = 0.0f;
                    }
                }
                gst_buffer_unmap(buffer, &map);
            }
            gst_sample_unref(sample);
        }
        gst_object_unref(bus);
        if (samples % perSlice != 0) peaks.push_back(std::min(peak, 1.0f));
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    close(fd);
    return peaks;
}

}  // namespace host::av
