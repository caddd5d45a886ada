/*
 * Chooses the audio sink by trial: it opens autoaudiosink, looks at what that picked, and falls
 * back to a fakesink.
 */
#include "platform/av/AudioOutput.h"

#include <cstring>

#include "platform/win/Platform.h"

namespace platform::av {
namespace {

// True when an opened autoaudiosink found a real output rather than its own stand-in.
bool HasSoundDevice(GstElement* autoSink) {
    // autoaudiosink is a bin that holds its chosen sink as a child once opened, so the caller sets
    // READY first. The child comes with a reference, dropped below.
    GObject* child = gst_child_proxy_get_child_by_index(GST_CHILD_PROXY(autoSink), 0);
    if (!child) return false;
    GstElementFactory* factory = gst_element_get_factory(GST_ELEMENT(child));
    const bool real = factory && std::strcmp(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "fakesink") != 0;
    g_object_unref(child);
    return real;
}

}  // namespace

GstElement* MakeAudioSink() {
    GstElement* sink = platform::win::IsFixedStep() ? nullptr : gst_element_factory_make("autoaudiosink", nullptr);
    if (sink) {
        // A new element has a floating reference; sinking it makes it the caller's, so the unref
        // below frees a rejected sink.
        gst_object_ref_sink(sink);
        const bool usable = gst_element_set_state(sink, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE &&
                            HasSoundDevice(sink);
        // Closes the device after the trial; GStreamer also requires the NULL state before an
        // element is freed.
        gst_element_set_state(sink, GST_STATE_NULL);
        if (usable) return sink;
        gst_object_unref(sink);
    }
    sink = gst_element_factory_make("fakesink", nullptr);
    if (sink) {
        gst_object_ref_sink(sink);
        // By default a fakesink takes buffers as fast as they come; sync makes it wait for each
        // one's time.
        g_object_set(sink, "sync", TRUE, nullptr);
    }
    return sink;
}

}  // namespace platform::av
