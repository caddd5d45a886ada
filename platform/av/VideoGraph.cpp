#include "platform/av/VideoGraph.h"

#include <gst/video/video.h>

#include <algorithm>
#include <cstring>

#include "platform/av/VideoType.h"
#include "platform/win/Platform.h"

namespace platform::av {

VideoGraph::~VideoGraph() {
    Shutdown();
    {
        // GStreamer joined the streaming threads out of the sanitizers' sight; the last delivery's end is
        // ordered here.
        std::lock_guard<std::mutex> delivered(m_deliverMutex);
    }
    if (m_pNext) gst_sample_unref(m_pNext);
    if (m_pInPin) {
        m_pInPin->Disconnect();
        m_pInPin->Release();
    }
    if (m_pOutPin) m_pOutPin->Disconnect();
    if (m_pMemInput) m_pMemInput->Release();
}

HRESULT VideoGraph::Build(const std::string& uri) {
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* decoder = gst_element_factory_make("uridecodebin", nullptr);
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    if (!pipeline || !decoder || !convert || !sink) {
        for (GstElement* e : {pipeline, decoder, convert, sink})
            if (e) gst_object_unref(gst_object_ref_sink(e));
        return VFW_E_CANNOT_CONNECT;
    }
    GstCaps* any = gst_caps_from_string("video/x-raw(ANY)");
    g_object_set(decoder, "uri", uri.c_str(), "caps", any, nullptr);
    gst_caps_unref(any);
    GstCaps* bgr = gst_caps_from_string("video/x-raw, format=(string)BGR");
    m_bFrameClocked = platform::win::IsFixedStep();
    // Frame-clocked, the decoder keeps at most two frames ahead of the puller.
    g_object_set(sink, "caps", bgr, "sync", m_bFrameClocked ? FALSE : TRUE, "enable-last-sample", FALSE, nullptr);
    if (m_bFrameClocked) g_object_set(sink, "max-buffers", 2u, "drop", FALSE, nullptr);
    m_sink = sink;
    gst_caps_unref(bgr);
    gst_bin_add_many(GST_BIN(pipeline), decoder, convert, sink, nullptr);
    gst_element_link(convert, sink);
    m_convert = convert;
    LinkFirstDecodedStream(decoder, convert, "video/x-raw");
    if (!m_bFrameClocked) {
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = &VideoGraph::OnNewSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
    }
    // Frame-clocked, the end is reported when the puller reaches it, not when the decoder does.
    Attach(static_cast<GstElement*>(gst_object_ref_sink(pipeline)), /*endFromBus=*/!m_bFrameClocked);
    return S_OK;
}

GstFlowReturn VideoGraph::OnNewSample(GstAppSink* sink, gpointer self) {
    if (GstSample* sample = gst_app_sink_pull_sample(sink)) {
        static_cast<VideoGraph*>(self)->DeliverCaught(sample);
        gst_sample_unref(sample);
    }
    return GST_FLOW_OK;
}

void VideoGraph::DeliverCaught(GstSample* sample) {
    // Nothing may unwind through GStreamer's C frames: a renderer that throws loses that frame only, and what
    // it threw goes to the events, for the thread that polls them to report.
    try {
        Deliver(sample);
    } catch (...) {
        PushFailure(std::current_exception());
    }
}

void VideoGraph::Deliver(GstSample* sample) {
    std::lock_guard<std::mutex> delivering(m_deliverMutex);
    // Connect publishes the size, the frame buffer and the input pin before the graph counts as built.
    if (!Built()) return;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstCaps* caps = gst_sample_get_caps(sample);
    GstVideoInfo info;
    if (!m_pMemInput || !buffer || !caps || !gst_video_info_from_caps(&info, caps)) return;
    // The type is fixed at connection: frames of another size are not shown.
    if (GST_VIDEO_INFO_WIDTH(&info) != m_iWidth || GST_VIDEO_INFO_HEIGHT(&info) != m_iHeight) return;
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) return;
    const auto* src = static_cast<const BYTE*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    const std::size_t rowBytes = static_cast<std::size_t>(m_iWidth) * 3;
    for (int y = 0; y < m_iHeight; ++y)   // top picture row last: a bottom-up bitmap
        std::memcpy(&m_frame[static_cast<std::size_t>(m_iHeight - 1 - y) * m_iPitch], src + y * stride, rowBytes);
    gst_video_frame_unmap(&frame);

    REFERENCE_TIME start = -1, end = -1;
    const GstSegment* segment = gst_sample_get_segment(sample);
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    if (segment && GST_CLOCK_TIME_IS_VALID(pts)) {
        const guint64 t = gst_segment_to_stream_time(segment, GST_FORMAT_TIME, pts);
        if (GST_CLOCK_TIME_IS_VALID(t)) {
            start = static_cast<REFERENCE_TIME>(t / 100);
            if (GST_BUFFER_DURATION_IS_VALID(buffer))
                end = start + static_cast<REFERENCE_TIME>(GST_BUFFER_DURATION(buffer) / 100);
        }
    }
    m_sample.Set(m_frame.data(), static_cast<long>(m_frame.size()), start, end);
    // A renderer's failure concerns that frame only: streaming goes on.
    m_pMemInput->Receive(&m_sample);
}

HRESULT VideoGraph::Connect(FileSourcePin* out, IPin* in, IMemInputPin* memInput) {
    HRESULT hr = Build(static_cast<FileSourceFilter*>(out->Filter())->Uri());
    if (SUCCEEDED(hr) && FAILED(Preroll())) hr = VFW_E_CANNOT_CONNECT;

    // The decoded size decides the types offered, in the order a decoder offers them.
    GstVideoInfo vinfo;
    if (SUCCEEDED(hr)) {
        hr = VFW_E_CANNOT_CONNECT;
        GstPad* srcPad = gst_element_get_static_pad(m_convert, "src");
        if (GstCaps* caps = gst_pad_get_current_caps(srcPad)) {
            if (gst_video_info_from_caps(&vinfo, caps)) hr = S_OK;
            gst_caps_unref(caps);
        }
        gst_object_unref(srcPad);
    }
    if (SUCCEEDED(hr)) {
        const int w = GST_VIDEO_INFO_WIDTH(&vinfo), h = GST_VIDEO_INFO_HEIGHT(&vinfo);
        hr = ConnectRgb24(out, in, w, h, GST_VIDEO_INFO_FPS_N(&vinfo), GST_VIDEO_INFO_FPS_D(&vinfo));
        if (hr == S_OK) {
            m_iWidth = w;
            m_iHeight = h;
            m_iPitch = Rgb24Pitch(w);
            m_frame.assign(static_cast<std::size_t>(m_iPitch) * h, 0);
            m_pOutPin = out;
            m_pInPin = in;
            in->AddRef();
            m_pMemInput = memInput;
            LONGLONG length = 0;
            if (SUCCEEDED(Query(true, &length)) && length > 0) m_end = static_cast<GstClockTime>(length) * 100;
            MarkBuilt();
            return S_OK;
        }
    }
    memInput->Release();
    return hr;
}

void VideoGraph::OnRun() { RestartFrameClock(m_clockBase); }

void VideoGraph::OnSeek(GstClockTime start) {
    if (!m_bFrameClocked) return;
    if (m_pNext) gst_sample_unref(m_pNext);   // from before the seek
    m_pNext = nullptr;
    if (m_bEndReported && GST_CLOCK_TIME_IS_VALID(m_end) && m_end >= m_clockBase) {
        // The answer to the end: the stream restarts at the moment it ended.
        m_clockStart += static_cast<LONGLONG>(m_end - m_clockBase);
        m_clockBase = start;
    } else {
        RestartFrameClock(start);
    }
    m_bEndReported = false;
}

void VideoGraph::RestartFrameClock(GstClockTime position) {
    if (!m_bFrameClocked) return;
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    m_clockStart = now.QuadPart;
    m_clockBase = position;
}

void VideoGraph::OnPoll() {
    if (!m_bFrameClocked || !m_sink || !Playing()) return;
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    const GstClockTime due = m_clockBase + static_cast<GstClockTime>(std::max<LONGLONG>(0, now.QuadPart - m_clockStart));
    constexpr GstClockTime kWait = 5 * GST_SECOND;   // the decoder is waited for: the result must not depend on its pace
    GstSample* latest = nullptr;
    for (;;) {
        if (!m_pNext) m_pNext = gst_app_sink_try_pull_sample(GST_APP_SINK(m_sink), kWait);
        if (!m_pNext) {
            const bool bEnded = !GST_CLOCK_TIME_IS_VALID(m_end) || due >= m_end;   // the last frame has had its time
            if (gst_app_sink_is_eos(GST_APP_SINK(m_sink)) && bEnded && !m_bEndReported) {
                PushEvent(EC_COMPLETE, S_OK);
                m_bEndReported = true;
            }
            break;
        }
        GstBuffer* buffer = gst_sample_get_buffer(m_pNext);
        const GstSegment* segment = gst_sample_get_segment(m_pNext);
        GstClockTime at = buffer && segment ? gst_segment_to_stream_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer))
                                            : GST_CLOCK_TIME_NONE;
        if (GST_CLOCK_TIME_IS_VALID(at) && at > due) break;   // shown by a later frame
        if (latest) gst_sample_unref(latest);
        latest = m_pNext;
        m_pNext = nullptr;
    }
    if (latest) {
        DeliverCaught(latest);
        gst_sample_unref(latest);
    }
}

}  // namespace platform::av
