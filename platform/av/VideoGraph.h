// The graph AddSourceFilter + Connect build: uridecodebin (video/x-raw(ANY)) -> videoconvert -> appsink
// (BGR, sync), whose frames go, bottom-up and with rows padded to 4 bytes, to the connected renderer pin on
// the streaming thread at their presentation time. Other streams of the file stay unlinked.
// With the fixed-step clock (deterministic runs, captures) the graph follows that clock instead of the wall
// clock: the appsink does not sync, and each GetEvent (the renderer's per-frame poll, main thread) pulls the
// frames due by the virtual time since the last Run or seek and delivers the latest of them. Every run then
// shows the same video frame at the same demo time. The end is reported when that time reaches the
// stream's end, and a seek made in answer to it takes effect at that moment, not at the poll that saw it:
// a looping video keeps the clock's pace, so where it stands follows from when it started.
#pragma once
#include "platform/av/FileSource.h"
#include "platform/av/Pipeline.h"
#include "platform/av/VideoSample.h"

#include <gst/app/gstappsink.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace platform::av {

class VideoGraph final : public Pipeline {
public:
    explicit VideoGraph(GraphEvents& events) : Pipeline(events) {}
    ~VideoGraph() override;

    // Builds the chain for the source's file, waits for the decoded size and agrees a type with `in`, whose
    // IMemInputPin `memInput` is handed over with its reference either way. On success both pins are
    // connected; otherwise the renderer's refusal, or VFW_E_CANNOT_CONNECT.
    HRESULT Connect(FileSourcePin* out, IPin* in, IMemInputPin* memInput);

    void OnRun() override;
    void OnPoll() override;

private:
    HRESULT Build(const std::string& uri);
    void Deliver(GstSample* sample);
    void DeliverCaught(GstSample* sample);
    // Frame-clocked: from now on, the stream time `position` plays at the virtual clock's pace.
    void RestartFrameClock(GstClockTime position);
    void OnSeek(GstClockTime start) override;

    static GstFlowReturn OnNewSample(GstAppSink* sink, gpointer self);

    // Set by Connect before the graph first runs.
    GstElement* m_convert = nullptr;         // the decoded picture's converter; owned by the pipeline
    FileSourcePin* m_pOutPin = nullptr;
    IPin* m_pInPin = nullptr;                // holds a reference
    IMemInputPin* m_pMemInput = nullptr;     // holds a reference
    int m_iWidth = 0, m_iHeight = 0, m_iPitch = 0;
    std::vector<BYTE> m_frame;               // bottom-up copy of the current frame
    VideoSample m_sample;
    std::mutex m_deliverMutex;   // held through each frame's delivery, so teardown knows the last one ended

    // Frame-clocked video (fixed-step clock only); main thread.
    GstElement* m_sink = nullptr;
    bool m_bFrameClocked = false;
    GstClockTime m_clockBase = 0;            // stream time at m_clockStart
    LONGLONG m_clockStart = 0;               // performance counter (ns) when the stream was at m_clockBase
    GstSample* m_pNext = nullptr;            // pulled, not yet due
    GstClockTime m_end = GST_CLOCK_TIME_NONE; // the stream's length, to 100 ns as the graph reports it
    bool m_bEndReported = false;             // EC_COMPLETE sent, no seek since
};

}  // namespace platform::av
