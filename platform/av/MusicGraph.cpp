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
    {
        std::lock_guard<std::mutex> lock(m_linkMutex);
        m_convert = convert;
    }
    g_signal_connect(decoder, "pad-added", G_CALLBACK(&MusicGraph::OnPadAdded), this);
    g_signal_connect(decoder, "no-more-pads", G_CALLBACK(&MusicGraph::OnNoMorePads), this);
    Attach(static_cast<GstElement*>(gst_object_ref_sink(pipeline)), /*endFromBus=*/true);
    if (FAILED(Preroll())) {
        Shutdown();
        m_volume = nullptr;
        return VFW_E_UNSUPPORTED_STREAM;
    }
    MarkBuilt();
    return S_OK;
}

void MusicGraph::OnPadAdded(GstElement*, GstPad* pad, gpointer self) {
    auto* graph = static_cast<MusicGraph*>(self);
    GstElement* convert = nullptr;
    {
        std::lock_guard<std::mutex> lock(graph->m_linkMutex);
        convert = graph->m_convert;
    }
    if (!convert) return;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps) caps = gst_pad_query_caps(pad, nullptr);
    const bool sound = caps && !gst_caps_is_empty(caps) &&
                       g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "audio/x-raw");
    if (caps) gst_caps_unref(caps);
    // The first sound stream only, as a player takes the first track.
    if (!sound || graph->m_bSoundLinked.exchange(true)) return;
    GstPad* sinkPad = gst_element_get_static_pad(convert, "sink");
    if (gst_pad_link(pad, sinkPad) != GST_PAD_LINK_OK) graph->Fail();
    gst_object_unref(sinkPad);
}

void MusicGraph::OnNoMorePads(GstElement*, gpointer self) {
    auto* graph = static_cast<MusicGraph*>(self);
    if (!graph->m_bSoundLinked) graph->Fail();   // no sound in the file: nothing would ever preroll
}

HRESULT MusicGraph::PutVolume(long volume) {
    const double linear = volume == kVolumeSilence ? 0.0 : std::pow(10.0, volume / 2000.0);
    g_object_set(m_volume, "volume", linear, nullptr);
    return S_OK;
}

HRESULT MusicGraph::GetVolume(long* volume) {
    double linear = 0.0;
    g_object_get(m_volume, "volume", &linear, nullptr);
    *volume = linear <= 1e-5 ? kVolumeSilence : std::max(kVolumeSilence, std::lround(2000.0 * std::log10(linear)));
    return S_OK;
}

}  // namespace platform::av
