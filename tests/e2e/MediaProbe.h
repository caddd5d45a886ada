// What a written video holds, read back through GStreamer: its streams (the discoverer), its decoded
// frames and its decoded sound.
#pragma once
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace probe {

// Reads a media file back through GStreamer so that tests can check it. Discover reports on the
// streams without handing out any content, while Pull runs a pipeline given as text and copies out
// what reaches its sink. VideoFrames and Sound are Pull with a fixed raw format at the end, and
// BestLag compares two results of Sound. Failures show as ok == false or as empty results, so
// callers must check the flag or the sizes.
struct Streams {
    bool ok = false;
    int video = 0, audio = 0;
    double durationSeconds = 0;   // of the whole file
    int width = 0, height = 0;
};

// Width and height come from the first video stream listed. A file that is not fully understood
// within 30 seconds leaves ok false and all numbers at zero.
inline Streams Discover(const std::string& path) {
    gst_init(nullptr, nullptr);
    Streams s;
    GstDiscoverer* discoverer = gst_discoverer_new(30 * GST_SECOND, nullptr);
    if (!discoverer) return s;
    gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
    GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri, nullptr);
    g_free(uri);
    if (info && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK) {
        s.ok = true;
        // The duration is in nanoseconds; the cast before the division keeps the fraction, so
        // 1600000000 gives 1.6.
        s.durationSeconds = static_cast<double>(gst_discoverer_info_get_duration(info)) / GST_SECOND;
        GList* videos = gst_discoverer_info_get_video_streams(info);
        GList* audios = gst_discoverer_info_get_audio_streams(info);
        s.video = static_cast<int>(g_list_length(videos));
        s.audio = static_cast<int>(g_list_length(audios));
        if (videos) {
            auto* v = GST_DISCOVERER_VIDEO_INFO(videos->data);
            s.width = static_cast<int>(gst_discoverer_video_info_get_width(v));
            s.height = static_cast<int>(gst_discoverer_video_info_get_height(v));
        }
        gst_discoverer_stream_info_list_free(videos);
        gst_discoverer_stream_info_list_free(audios);
    }
    if (info) gst_discoverer_info_unref(info);
    g_object_unref(discoverer);
    return s;
}

// Every buffer an appsink at the end of `description` (a pipeline with "appsink name=out") receives.
inline std::vector<std::vector<std::uint8_t>> Pull(const std::string& description) {
    gst_init(nullptr, nullptr);
    std::vector<std::vector<std::uint8_t>> buffers;
    GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
    if (!pipeline) return buffers;
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    // A null sample ends the loop: the stream has ended, or 30 seconds passed without a new
    // buffer. What arrived until then is still returned.
    while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(out), 30 * GST_SECOND)) {
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            buffers.emplace_back(map.data, map.data + map.size);
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }
    // A pipeline must be back in the NULL state before its last reference goes. The lookup by name
    // returned a reference of its own, hence the separate unref of the sink.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(out);
    gst_object_unref(pipeline);
    return buffers;
}

// The decoded video frames as tightly packed RGB rows.
inline std::vector<std::vector<std::uint8_t>> VideoFrames(const std::string& path) {
    return Pull("filesrc location=\"" + path + "\" ! decodebin ! videoconvert ! video/x-raw,format=RGB ! "
                "appsink name=out sync=false");
}

// The decoded sound as 48 kHz mono 16-bit samples, from `fromSeconds` on.
inline std::vector<std::int16_t> Sound(const std::string& path, double fromSeconds = 0) {
    std::vector<std::int16_t> samples;
    for (const auto& b : Pull("filesrc location=\"" + path + "\" ! decodebin ! audioconvert ! audioresample ! "
                              "audio/x-raw,format=S16LE,rate=48000,channels=1 ! appsink name=out sync=false"))
        samples.insert(samples.end(), reinterpret_cast<const std::int16_t*>(b.data()),
                       reinterpret_cast<const std::int16_t*>(b.data() + b.size()));
    const auto skip = static_cast<std::size_t>(fromSeconds * 48000 + 0.5);
    // A start beyond the end of the sound gives an empty result, as the skip is cut to the number
    // of samples.
    samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(std::min(skip, samples.size())));
    return samples;
}

// The shift (in samples, within ±maxLag) that best lines `b` up with `a`: a[i] ~ b[i + lag].
inline int BestLag(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b, int window, int maxLag) {
    double best = -1e300;
    int bestLag = 0;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        // The tiny starting energy keeps the division below defined when `b` is silent.
        double dot = 0, energy = 1e-9;
        // Starting at maxLag keeps j from going negative: with window and maxLag both 4800, i runs
        // from 4800 to 9599 and j stays within 0 to 14399.
        for (int i = maxLag; i < maxLag + window; ++i) {
            const int j = i + lag;
            if (i >= static_cast<int>(a.size()) || j >= static_cast<int>(b.size())) break;
            dot += static_cast<double>(a[i]) * b[j];
            energy += static_cast<double>(b[j]) * b[j];
        }
        const double score = dot / std::sqrt(energy);
        // On a tie the lowest lag stays, so silent or empty input returns -maxLag rather than 0.
        if (score > best) {
            best = score;
            bestLag = lag;
        }
    }
    return bestLag;
}

}  // namespace probe
