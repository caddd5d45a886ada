/*
 * Builds one sound pipeline and converts its volume between hundredths of a decibel and linear
 * gain. Render links the fixed tail, leaves the decoder to be joined when its pad appears, and
 * returns once prerolled. The volume calls use the element Render stored, so they need a Render
 * that succeeded.
 */
#include "platform/av/MusicGraph.h"

#include <algorithm>
#include <cmath>

#include "platform/av/AudioOutput.h"

namespace platform::av {

HRESULT MusicGraph::Render(const std::string& uri) {
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* decoder = gst_element_factory_make("uridecodebin", nullptr);
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* resample = gst_element_factory_make("audioresample", nullptr);
    GstElement* volume = gst_element_factory_make("volume", nullptr);
    GstElement* sink = MakeAudioSink();   // holds a reference of its own
    if (!pipeline || !decoder || !convert || !resample || !volume || !sink) {
        // New elements carry a floating reference; sinking and then dropping it frees them.
        for (GstElement* e : {pipeline, decoder, convert, resample, volume})
            if (e) gst_object_unref(gst_object_ref_sink(e));
        if (sink) gst_object_unref(sink);
        return VFW_E_CANNOT_RENDER;
    }
    // Decoding stops at raw sound: any other stream is left as it is and unlinked.
    GstCaps* sound = gst_caps_from_string("audio/x-raw");
    g_object_set(decoder, "uri", uri.c_str(), "caps", sound, nullptr);
    gst_caps_unref(sound);
    gst_bin_add_many(GST_BIN(pipeline), decoder, convert, resample, volume, sink, nullptr);
    gst_object_unref(sink);
    if (!gst_element_link_many(convert, resample, volume, sink, nullptr)) {
        gst_object_unref(gst_object_ref_sink(pipeline));
        return VFW_E_CANNOT_RENDER;
    }
    m_volume = volume;
    LinkFirstDecodedStream(decoder, convert, "audio/x-raw");
    Attach(static_cast<GstElement*>(gst_object_ref_sink(pipeline)), /*endFromBus=*/true);
    // Events are held back until MarkBuilt, so a failure here shows only in the return value.
    if (FAILED(Preroll())) {
        Shutdown();
        m_volume = nullptr;
        return VFW_E_UNSUPPORTED_STREAM;
    }
    MarkBuilt();
    return S_OK;
}

HRESULT MusicGraph::PutVolume(long volume) {
    // Gain is 10 to the power dB / 20, so -2000 gives 0.1; silence is a true 0 instead of 0.00001.
    const double linear = volume == kVolumeSilence ? 0.0 : std::pow(10.0, volume / 2000.0);
    g_object_set(m_volume, "volume", linear, nullptr);
    return S_OK;
}

// Inverts PutVolume: a gain of 0.5 gives -602. The 0.00001 floor also keeps zero out of the
// logarithm.
HRESULT MusicGraph::GetVolume(long* volume) {
    double linear = 0.0;
    g_object_get(m_volume, "volume", &linear, nullptr);
    *volume = linear <= 1e-5 ? kVolumeSilence : std::max(kVolumeSilence, std::lround(2000.0 * std::log10(linear)));
    return S_OK;
}

}  // namespace platform::av
