/*
 * Adds an audio sink to GStreamer that discards sound and counts the buffers rendered.
 * Constructing the device registers the element, raises its rank and zeroes the count; destroying
 * it lowers the rank but leaves the element registered. The count is shared by the whole process,
 * not kept per object.
 */
#include "StandInSoundDevice.h"

#include <gst/base/gstbasesink.h>
#include <gst/gst.h>

#include <atomic>

namespace {

// Atomic because buffers are rendered on a GStreamer streaming thread while the test reads the
// count from its own.
std::atomic<int> g_played{0};

struct StandInSink {
    GstBaseSink parent;
};
struct StandInSinkClass {
    GstBaseSinkClass parent;
};

G_DEFINE_TYPE(StandInSink, stand_in_sink, GST_TYPE_BASE_SINK)

GstFlowReturn Render(GstBaseSink*, GstBuffer*) {
    ++g_played;
    return GST_FLOW_OK;
}

void stand_in_sink_class_init(StandInSinkClass* k) {
    static GstStaticPadTemplate pad =
        GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/x-raw"));
    gst_element_class_add_static_pad_template(GST_ELEMENT_CLASS(k), &pad);
    // The class string matters: GStreamer's automatic audio output picks its candidates by it.
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(k), "Stand-in sound device", "Sink/Audio",
                                          "Counts what it plays", "Lumaris tests");
    GST_BASE_SINK_CLASS(k)->render = Render;
}

void stand_in_sink_init(StandInSink*) {}

constexpr const char* kName = "lumarisstandinsink";

}  // namespace

namespace soundtest {

StandInSoundDevice::StandInSoundDevice() {
    gst_init(nullptr, nullptr);
    m_offered = gst_element_register(nullptr, kName, GST_RANK_PRIMARY + 100, stand_in_sink_get_type());
    if (GstElementFactory* f = gst_element_factory_find(kName)) {   // offered again after a withdrawal
        gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(f), GST_RANK_PRIMARY + 100);
        gst_object_unref(f);
    }
    g_played = 0;
}

StandInSoundDevice::~StandInSoundDevice() {
    if (GstElementFactory* f = gst_element_factory_find(kName)) {
        gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(f), GST_RANK_NONE);
        gst_object_unref(f);
    }
}

int StandInSoundDevice::Played() const { return g_played; }

void StandInSoundDevice::ResetPlayed() { g_played = 0; }

}  // namespace soundtest
