/*
 * Runs a GStreamer pipeline for the graphs derived from it: start-up, state changes, seeking,
 * position queries and teardown. Attach comes first, then Preroll, then MarkBuilt, after which bus
 * messages become graph events. Bus and pad callbacks may run on streaming threads and talk to the
 * waiting caller through flags under m_mutex and a condition variable. Shutdown ends all this and
 * may be repeated.
 */
#include "platform/av/Pipeline.h"

#include <atomic>
#include <chrono>

#include "platform/av/FilterGraph.h"

namespace platform::av {
namespace {

constexpr auto kPrerollTimeout = std::chrono::seconds(20);

std::atomic<int> g_livePipelines{0};   // the last unref may come from any thread

void OnPipelineGone(gpointer, GObject*) { --g_livePipelines; }

}  // namespace

int LivePipelines() { return g_livePipelines; }

Pipeline::~Pipeline() { Shutdown(); }

// Takes over the caller's reference, which Shutdown drops. The handler is set before any state
// change so that no start-up message is missed, and it keeps a plain pointer to this object, so
// Shutdown must run before the object goes.
void Pipeline::Attach(GstElement* pipeline, bool endFromBus) {
    m_pipeline = pipeline;
    m_bEndFromBus = endFromBus;
    ++g_livePipelines;
    // Fires when the pipeline is really disposed of, so a reference left elsewhere keeps it
    // counted.
    g_object_weak_ref(G_OBJECT(pipeline), &OnPipelineGone, nullptr);
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, &Pipeline::OnBusMessage, this, nullptr);
    gst_object_unref(bus);
}

void Pipeline::Shutdown() {
    if (m_pipeline) {
        // Joins the streaming threads: no callback runs after this.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        GstBus* bus = gst_element_get_bus(m_pipeline);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(m_pipeline);
        m_pipeline = nullptr;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bBuilt = false;
}

// Brings the pipeline to PAUSED and waits for ASYNC_DONE or a failure. The flags are cleared
// before the change because either may arrive before the wait begins; the predicate then sees it
// at once.
HRESULT Pipeline::Preroll() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bPrerolled = false;
        m_bFailed = false;
    }
    // Called without m_mutex held: a message posted on this very thread runs OnBusMessage here,
    // which takes that lock.
    const GstStateChangeReturn r = gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    if (r == GST_STATE_CHANGE_FAILURE) return E_FAIL;
    if (r != GST_STATE_CHANGE_ASYNC) return S_OK;
    std::unique_lock<std::mutex> lock(m_mutex);
    const bool done = m_cv.wait_for(lock, kPrerollTimeout, [this] { return m_bPrerolled || m_bFailed; });
    return done && !m_bFailed ? S_OK : E_FAIL;
}

void Pipeline::MarkBuilt() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bBuilt = true;
}

bool Pipeline::Built() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bBuilt;
}

void Pipeline::Fail() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bFailed = true;
    m_cv.notify_all();
}

// Until MarkBuilt, events are dropped: a failure while building is the builder's to return.
void Pipeline::PushEvent(long code, LONG_PTR param1) {
    if (Built()) m_events.Push(code, param1);
}

// Runs on whichever thread posts the message, so it only sets flags, wakes Preroll and queues
// events.
GstBusSyncReply Pipeline::OnBusMessage(GstBus*, GstMessage* message, gpointer self) {
    auto* pipeline = static_cast<Pipeline*>(self);
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ASYNC_DONE: {
            std::lock_guard<std::mutex> lock(pipeline->m_mutex);
            pipeline->m_bPrerolled = true;
            pipeline->m_cv.notify_all();
            break;
        }
        case GST_MESSAGE_EOS:
            if (pipeline->m_bEndFromBus) pipeline->PushEvent(EC_COMPLETE, S_OK);
            break;
        case GST_MESSAGE_ERROR:
            pipeline->Fail();
            pipeline->PushEvent(EC_ERRORABORT, E_FAIL);
            break;
        default:
            break;
    }
    // A dropped message is the handler's to unref; each one holds its source, the pipeline or an element of
    // it, so one kept keeps the whole pipeline.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

// S_FALSE means the change is still under way; WaitState can then wait for it.
HRESULT Pipeline::SetPlaying(bool playing) {
    {
        // Whatever the main thread set up before this change is visible to the streaming threads, which
        // take the lock before each frame (GStreamer's own hand-over is not something to lean on).
        std::lock_guard<std::mutex> lock(m_mutex);
    }
    const GstStateChangeReturn r = gst_element_set_state(m_pipeline, playing ? GST_STATE_PLAYING : GST_STATE_PAUSED);
    if (r == GST_STATE_CHANGE_FAILURE) return E_FAIL;
    m_bPlaying = playing;
    return r == GST_STATE_CHANGE_ASYNC ? S_FALSE : S_OK;
}

// A negative timeout waits without limit and 0 only polls; 250 becomes 250,000,000 ns. Running out
// of time gives a success code, so FAILED does not catch it.
HRESULT Pipeline::WaitState(LONG msTimeout) {
    const GstClockTime timeout = msTimeout < 0 ? GST_CLOCK_TIME_NONE : static_cast<GstClockTime>(msTimeout) * GST_MSECOND;
    const GstStateChangeReturn r = gst_element_get_state(m_pipeline, nullptr, nullptr, timeout);
    if (r == GST_STATE_CHANGE_FAILURE) return E_FAIL;
    return r == GST_STATE_CHANGE_ASYNC ? VFW_S_STATE_INTERMEDIATE : S_OK;
}

// Positions are in nanoseconds. OnSeek is told only of a new absolute start that GStreamer
// accepted; a change to the stop alone leaves it uncalled.
HRESULT Pipeline::Seek(GstSeekType startType, gint64 start, GstSeekType stopType, gint64 stop) {
    const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    if (!gst_element_seek(m_pipeline, 1.0, GST_FORMAT_TIME, flags, startType, start, stopType, stop)) return E_FAIL;
    if (startType == GST_SEEK_TYPE_SET) OnSeek(static_cast<GstClockTime>(start));
    return S_OK;
}

// Converts nanoseconds to 100-ns units, rounding down: 1,234,567,890 becomes 12,345,678. On
// failure the output is not written.
HRESULT Pipeline::Query(bool duration, LONGLONG* value) {
    gint64 ns = 0;
    const bool ok = duration ? gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &ns)
                             : gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &ns);
    if (!ok || ns < 0) return E_FAIL;
    *value = ns / 100;
    return S_OK;
}

// The head and kind are stored before the signals are connected, since OnPadAdded reads them. The
// kind's pointer is kept, not its text, so the string must outlive the callbacks.
void Pipeline::LinkFirstDecodedStream(GstElement* decoder, GstElement* head, const char* szRawKind) {
    {
        std::lock_guard<std::mutex> lock(m_linkMutex);
        m_streamHead = head;
        m_szStreamKind = szRawKind;
    }
    g_signal_connect(decoder, "pad-added", G_CALLBACK(&Pipeline::OnPadAdded), this);
    g_signal_connect(decoder, "no-more-pads", G_CALLBACK(&Pipeline::OnNoMorePads), this);
}

void Pipeline::OnPadAdded(GstElement*, GstPad* pad, gpointer self) {
    auto* graph = static_cast<Pipeline*>(self);
    GstElement* head = nullptr;
    const char* szKind = nullptr;
    {
        std::lock_guard<std::mutex> lock(graph->m_linkMutex);
        head = graph->m_streamHead;
        szKind = graph->m_szStreamKind;
    }
    if (!head) return;
    // A pad may have no caps fixed yet; those it could produce then decide. Only the first
    // structure's name is compared.
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps) caps = gst_pad_query_caps(pad, nullptr);
    const bool wanted = caps && !gst_caps_is_empty(caps) &&
                        g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), szKind);
    if (caps) gst_caps_unref(caps);
    // The first stream of the kind only, as a player takes the first track.
    if (!wanted || graph->m_bStreamLinked.exchange(true)) return;
    GstPad* sinkPad = gst_element_get_static_pad(head, "sink");
    if (gst_pad_link(pad, sinkPad) != GST_PAD_LINK_OK) graph->Fail();
    gst_object_unref(sinkPad);
}

// With no stream of the wanted kind, failing here wakes Preroll instead of letting it sit out its
// 20 seconds.
void Pipeline::OnNoMorePads(GstElement*, gpointer self) {
    auto* graph = static_cast<Pipeline*>(self);
    if (!graph->m_bStreamLinked) graph->Fail();
}

}  // namespace platform::av
