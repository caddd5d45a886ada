// What the music graph and the video graph share: one GStreamer pipeline driven as a filter graph drives
// it. Building waits for the preroll, so a built graph is complete and stopped (PAUSED); stop keeps the
// position (PAUSED too); seeks are flushing and accurate. Bus messages are handled synchronously on the
// thread that posts them: end of stream and errors become graph events once the graph is built, everything
// else is dropped.
#pragma once
// The system's TRUE and FALSE come before glib's macros of the same names.
#include "platform/av/GraphEvents.h"

#include <gst/gst.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>

namespace platform::av {

class Pipeline {
public:
    explicit Pipeline(GraphEvents& events) : m_events(events) {}
    virtual ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // PLAYING or PAUSED; S_FALSE while the change is still going on.
    HRESULT SetPlaying(bool playing);
    // S_OK when the last change is complete, VFW_S_STATE_INTERMEDIATE while it goes on after msTimeout.
    HRESULT WaitState(LONG msTimeout);
    // Times in ns; GST_SEEK_TYPE_NONE leaves that end alone.
    HRESULT Seek(GstSeekType startType, gint64 start, GstSeekType stopType, gint64 stop);
    // The position or the duration in 100-ns units.
    HRESULT Query(bool duration, LONGLONG* value);

    // What one kind of graph adds: at Run, at each GetEvent (main thread), the volume.
    virtual void OnRun() {}
    virtual void OnPoll() {}
    virtual HRESULT PutVolume(long) { return E_NOTIMPL; }
    virtual HRESULT GetVolume(long*) { return E_NOTIMPL; }

protected:
    // Takes the pipeline's reference. With `endFromBus` false the end of the stream is the subclass's to
    // report.
    void Attach(GstElement* pipeline, bool endFromBus);
    // Waits until the pipeline is PAUSED with data, or failed.
    HRESULT Preroll();
    // From now on errors and the end of the stream are events, and the streaming threads see what the main
    // thread built.
    void MarkBuilt();
    bool Built();
    // Joins the streaming threads and lets the pipeline go; a subclass calls it first in its destructor, so
    // no callback runs into its members while they go. Safe to call twice.
    void Shutdown();
    void Fail();
    // Links the first stream `decoder` (a uridecodebin) decodes to `szRawKind` ("audio/x-raw", ...) into
    // `head`; its other streams stay unlinked. A decoder that ends its streams with none of that kind fails
    // the graph, as nothing would ever preroll.
    void LinkFirstDecodedStream(GstElement* decoder, GstElement* head, const char* szRawKind);
    void PushEvent(long code, LONG_PTR param1);
    void PushFailure(std::exception_ptr thrown) { m_events.PushFailure(std::move(thrown)); }
    virtual void OnSeek(GstClockTime) {}
    GstElement* Element() const { return m_pipeline; }
    bool Playing() const { return m_bPlaying; }

private:
    static GstBusSyncReply OnBusMessage(GstBus* bus, GstMessage* message, gpointer self);
    static void OnPadAdded(GstElement* decoder, GstPad* pad, gpointer self);
    static void OnNoMorePads(GstElement* decoder, gpointer self);

    GraphEvents& m_events;
    GstElement* m_pipeline = nullptr;
    bool m_bEndFromBus = true;
    bool m_bPlaying = false;                 // main thread: the last state asked and granted

    // Filled by the streaming threads.
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bPrerolled = false;
    bool m_bFailed = false;
    bool m_bBuilt = false;

    // The decoded stream's link, read by the decoder's thread.
    std::mutex m_linkMutex;
    GstElement* m_streamHead = nullptr;      // under m_linkMutex; owned by the pipeline
    const char* m_szStreamKind = "";         // under m_linkMutex
    std::atomic<bool> m_bStreamLinked{false};
};

}  // namespace platform::av
