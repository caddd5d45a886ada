/*
 * Plays a file through one playbin and converts between its linear gain and hundredths of a
 * decibel. Render marks the graph built only after the preroll, so a failure to open is returned
 * and not queued as an event. The volume calls need a rendered graph.
 */
#include "platform/av/MusicGraph.h"

#include <algorithm>
#include <cmath>

#include "platform/av/AudioOutput.h"

namespace platform::av {
namespace {

constexpr guint kPlayFlagAudio = 1u << 1;       // playbin's GstPlayFlags
constexpr guint kPlayFlagSoftVolume = 1u << 4;

}  // namespace

HRESULT MusicGraph::Render(const std::string& uri) {
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    GstElement* audioSink = MakeAudioSink();
    if (!playbin || !audioSink) {
        if (playbin) gst_object_unref(playbin);
        if (audioSink) gst_object_unref(audioSink);
        return VFW_E_CANNOT_RENDER;
    }
    g_object_set(playbin, "uri", uri.c_str(), "flags", kPlayFlagAudio | kPlayFlagSoftVolume, "audio-sink", audioSink,
                 nullptr);
    gst_object_unref(audioSink);
    // Sinking turns the floating reference into the owned one that Attach takes over.
    Attach(static_cast<GstElement*>(gst_object_ref_sink(playbin)), /*endFromBus=*/true);
    if (FAILED(Preroll())) {
        Shutdown();
        return VFW_E_UNSUPPORTED_STREAM;
    }
    MarkBuilt();
    return S_OK;
}

HRESULT MusicGraph::PutVolume(long volume) {
    // -2000 gives 0.1. Silence is a separate case because the formula would still leave a gain of
    // 0.00001.
    const double linear = volume == kVolumeSilence ? 0.0 : std::pow(10.0, volume / 2000.0);
    g_object_set(Element(), "volume", linear, nullptr);
    return S_OK;
}

// A gain of 0.5 reads as -602; tiny gains become silence before log10 could meet zero.
HRESULT MusicGraph::GetVolume(long* volume) {
    double linear = 0.0;
    g_object_get(Element(), "volume", &linear, nullptr);
    *volume = linear <= 1e-5 ? kVolumeSilence : std::max(kVolumeSilence, std::lround(2000.0 * std::log10(linear)));
    return S_OK;
}

}  // namespace platform::av
