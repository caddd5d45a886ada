// The system's TRUE and FALSE come before glib's macros of the same names.
#include "platform/win/Windows.h"

#include "platform/av/AudioOutput.h"

#include <gst/gst.h>

#include <cstring>
#include <mutex>

#include "platform/win/Platform.h"

namespace platform::av {
namespace {

// Outputs never tried: OpenAL (see the header), and the stand-ins that play nowhere.
constexpr const char* kPassedOver[] = {"openalsink", "fakesink", "fakeaudiosink", "autoaudiosink"};

std::mutex g_reasonMutex;
std::string g_mutedReason;   // under g_reasonMutex

bool PassedOver(const char* name) {
    for (const char* skip : kPassedOver)
        if (std::strcmp(name, skip) == 0) return true;
    return false;
}

// The element's own error message for its failed opening, or a plain one when it posted none.
std::string OpenError(GstBus* bus) {
    std::string text = "could not be opened";
    if (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        if (error && error->message && *error->message) {
            text = error->message;
            while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
        }
        if (error) g_error_free(error);
        gst_message_unref(message);
    }
    return text;
}

// The first output that opens, best first; null with the reasons of each refusal otherwise.
GstElement* OpenSoundOutput(std::string& reasons) {
    GList* factories =
        gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_SINK | GST_ELEMENT_FACTORY_TYPE_MEDIA_AUDIO,
                                              GST_RANK_MARGINAL);
    factories = g_list_sort(factories, gst_plugin_feature_rank_compare_func);
    GstElement* chosen = nullptr;
    for (GList* item = factories; item && !chosen; item = item->next) {
        auto* factory = GST_ELEMENT_FACTORY(item->data);
        const char* name = gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory));
        if (PassedOver(name)) continue;
        GstElement* sink = gst_element_factory_create(factory, nullptr);
        if (!sink) continue;
        gst_object_ref_sink(sink);
        // A sink alone has no bus: one of its own catches why it did not open.
        GstBus* bus = gst_bus_new();
        gst_element_set_bus(sink, bus);
        if (gst_element_set_state(sink, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE) {
            chosen = sink;
        } else {
            reasons += (reasons.empty() ? "" : "; ") + std::string(name) + ": " + OpenError(bus);
        }
        gst_element_set_state(sink, GST_STATE_NULL);
        gst_element_set_bus(sink, nullptr);
        gst_object_unref(bus);
        if (!chosen) gst_object_unref(sink);
    }
    gst_plugin_feature_list_free(factories);
    if (!chosen && reasons.empty()) reasons = "no sound output is installed";
    return chosen;
}

}  // namespace

GstElement* MakeAudioSink() {
    std::string reasons;
    GstElement* sink = platform::win::IsFixedStep() ? nullptr : OpenSoundOutput(reasons);
    {
        std::lock_guard<std::mutex> lock(g_reasonMutex);
        g_mutedReason = sink ? std::string() : reasons;
    }
    if (sink) return sink;
    sink = gst_element_factory_make("fakesink", nullptr);
    if (sink) {
        gst_object_ref_sink(sink);
        g_object_set(sink, "sync", TRUE, nullptr);
    }
    return sink;
}

std::string SoundMutedReason() {
    std::lock_guard<std::mutex> lock(g_reasonMutex);
    return g_mutedReason;
}

}  // namespace platform::av
