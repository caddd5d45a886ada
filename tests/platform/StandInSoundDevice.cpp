#include "StandInSoundDevice.h"

#include <gst/base/gstbasesink.h>
#include <gst/gst.h>

#include <atomic>

namespace {

// Atomic because buffers are rendered on a GStreamer streaming thread while the test reads the
// count from its own.
std::atomic<int> g_played{0};
std::atomic<int> g_videoMade{0};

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
    // The "Sink/Audio" class string is what factory lists filter on, so NoSoundOutputs finds this
    // sink as well while it has a rank.
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(k), "Stand-in sound device", "Sink/Audio",
                                          "Counts what it plays", "Lumaris tests");
    GST_BASE_SINK_CLASS(k)->render = Render;
}

void stand_in_sink_init(StandInSink*) {}

// Fails to open, as a sound device that is not there does, with a message on the bus.
struct RefusingSink {
    GstBaseSink parent;
};
struct RefusingSinkClass {
    GstBaseSinkClass parent;
};

// The macro also defines refusing_sink_parent_class, which RefusingChangeState needs to chain up.
G_DEFINE_TYPE(RefusingSink, refusing_sink, GST_TYPE_BASE_SINK)

GstStateChangeReturn RefusingChangeState(GstElement* element, GstStateChange transition) {
    // NULL to READY is the step where a sink opens its device. The error is posted before the
    // failure is returned, so a listener on the bus gets the text as well as the failed state
    // change.
    if (transition == GST_STATE_CHANGE_NULL_TO_READY) {
        GST_ELEMENT_ERROR(element, RESOURCE, OPEN_WRITE, ("%s", soundtest::RefusingSoundDevice::kRefusal), (nullptr));
        return GST_STATE_CHANGE_FAILURE;
    }
    return GST_ELEMENT_CLASS(refusing_sink_parent_class)->change_state(element, transition);
}

void refusing_sink_class_init(RefusingSinkClass* k) {
    static GstStaticPadTemplate pad =
        GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/x-raw"));
    gst_element_class_add_static_pad_template(GST_ELEMENT_CLASS(k), &pad);
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(k), "Refusing sound device", "Sink/Audio",
                                          "Never opens", "Lumaris tests");
    GST_ELEMENT_CLASS(k)->change_state = RefusingChangeState;
}

void refusing_sink_init(RefusingSink*) {}

// Takes any picture and shows it nowhere; counts how many were made.
struct CountingVideoSink {
    GstBaseSink parent;
};
struct CountingVideoSinkClass {
    GstBaseSinkClass parent;
};

G_DEFINE_TYPE(CountingVideoSink, counting_video_sink, GST_TYPE_BASE_SINK)

void counting_video_sink_class_init(CountingVideoSinkClass* k) {
    static GstStaticPadTemplate pad =
        GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
    gst_element_class_add_static_pad_template(GST_ELEMENT_CLASS(k), &pad);
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(k), "Counting video output", "Sink/Video",
                                          "Counts its instances", "Lumaris tests");
}

// Instance init runs once for each object created, so the count goes up even for a sink that never
// gets a picture.
void counting_video_sink_init(CountingVideoSink*) { ++g_videoMade; }

constexpr const char* kName = "lumarisstandinsink";
constexpr const char* kVideoName = "lumariscountingvideosink";
// GST_RANK_PRIMARY is 256, so this is 356, above the usual ranks of real outputs.
constexpr guint kTopRank = GST_RANK_PRIMARY + 100;

// Registers the type under `name` at the top rank, or puts an earlier registration back there.
bool Offer(const char* name, GType type) {
    gst_init(nullptr, nullptr);
    const bool offered = gst_element_register(nullptr, name, kTopRank, type);
    if (GstElementFactory* f = gst_element_factory_find(name)) {
        // Set apart from the registration, because registering a known name again can leave the
        // rank at the none that Withdraw gave it.
        gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(f), kTopRank);
        // The find returned a reference of its own.
        gst_object_unref(f);
    }
    return offered;
}

void Withdraw(const char* name) {
    if (GstElementFactory* f = gst_element_factory_find(name)) {
        gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(f), GST_RANK_NONE);
        gst_object_unref(f);
    }
}

}  // namespace

namespace soundtest {

StandInSoundDevice::StandInSoundDevice() {
    m_offered = Offer(kName, stand_in_sink_get_type());
    g_played = 0;
}

StandInSoundDevice::~StandInSoundDevice() { Withdraw(kName); }

int StandInSoundDevice::Played() const { return g_played; }

void StandInSoundDevice::ResetPlayed() { g_played = 0; }

RefusingSoundDevice::RefusingSoundDevice() { m_offered = Offer(kName, refusing_sink_get_type()); }

RefusingSoundDevice::~RefusingSoundDevice() { Withdraw(kName); }

CountingVideoOutput::CountingVideoOutput() {
    m_offered = Offer(kVideoName, counting_video_sink_get_type());
    g_videoMade = 0;
}

CountingVideoOutput::~CountingVideoOutput() { Withdraw(kVideoName); }

int CountingVideoOutput::Made() const { return g_videoMade; }

NoSoundOutputs::NoSoundOutputs() {
    gst_init(nullptr, nullptr);
    GList* outputs = gst_element_factory_list_get_elements(
        GST_ELEMENT_FACTORY_TYPE_SINK | GST_ELEMENT_FACTORY_TYPE_MEDIA_AUDIO, GST_RANK_NONE);
    GList* withdrawn = nullptr;
    for (GList* item = outputs; item; item = item->next) {
        auto* feature = GST_PLUGIN_FEATURE(item->data);
        const guint rank = gst_plugin_feature_get_rank(feature);
        // Features without a rank are left out, so the destructor restores just what was changed
        // here.
        if (rank == GST_RANK_NONE) continue;
        // The list needs its own reference, as freeing `outputs` drops the ones it holds. With A
        // at 256 and then B at 64 the result reads 64, B, 256, A.
        withdrawn = g_list_prepend(withdrawn, gst_object_ref(feature));
        withdrawn = g_list_prepend(withdrawn, GUINT_TO_POINTER(rank));
        gst_plugin_feature_set_rank(feature, GST_RANK_NONE);
    }
    gst_plugin_feature_list_free(outputs);
    m_withdrawn = withdrawn;
}

NoSoundOutputs::~NoSoundOutputs() {
    // Pairs, rank first as prepended last.
    for (GList* item = static_cast<GList*>(m_withdrawn); item && item->next; item = item->next->next) {
        auto* feature = GST_PLUGIN_FEATURE(item->next->data);
        gst_plugin_feature_set_rank(feature, GPOINTER_TO_UINT(item->data));
        gst_object_unref(feature);
    }
    g_list_free(static_cast<GList*>(m_withdrawn));
}

}  // namespace soundtest
