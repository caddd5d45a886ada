// The filter graph manager on GStreamer. A graph holds one pipeline, built in one of two ways:
//  - RenderFile: playbin playing the file's sound on the default output, or on a clock-synced null sink
//    when there is no sound device;
//  - AddSourceFilter + Connect: uridecodebin (video/x-raw(ANY)) -> videoconvert -> appsink (BGR, sync), whose
//    frames go, bottom-up and with rows padded to 4 bytes, to the connected renderer pin at their
//    presentation time. Other streams of the file stay unlinked.
// With the fixed-step clock (deterministic runs, captures) a video graph follows that clock instead of the
// wall clock: the appsink does not sync, and each GetEvent (the renderer's per-frame poll, main thread) pulls
// the frames due by the virtual time since the last Run or seek and delivers the latest of them. Every run
// then shows the same video frame at the same demo time.
// Building waits for the pipeline to preroll, so a built graph is complete and stopped (PAUSED). Stop keeps
// the position (PAUSED); seeks are flushing and accurate. Bus messages are handled synchronously: end of
// stream and errors become graph events, everything else is dropped.
#include "platform/av/FilterGraph.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/av/BaseClasses.h"
#include "platform/av/DShow.h"
#include "platform/win/Platform.h"
#include "platform/win/Windows.h"

namespace platform::av {
namespace {

// The file source's class: the asynchronous file reader.
constexpr CLSID kClsidFileSource = {0xe436ebb5, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
constexpr auto kPrerollTimeout = std::chrono::seconds(20);
constexpr guint kPlayFlagAudio = 1u << 1;       // playbin's GstPlayFlags
constexpr guint kPlayFlagSoftVolume = 1u << 4;
constexpr long kVolumeSilence = -10000;         // hundredths of a decibel

std::string ToUtf8(LPCWSTR text) {
    std::string out;
    for (; *text; ++text) {
        const auto cp = static_cast<char32_t>(*text);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// The file's URI, or the Win32 error of opening it for reading.
HRESULT FileUri(LPCWSTR file, std::string& uri) {
    const std::string path = ToUtf8(file);
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT && path.find('/') != std::string::npos) {
            const std::string dir = path.substr(0, path.rfind('/'));
            struct stat dst {};
            if (!dir.empty() && stat(dir.c_str(), &dst) != 0) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
        }
        if (errno == ENOENT) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        if (errno == ENOTDIR) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
        return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    }
    if (!S_ISREG(st.st_mode) || access(path.c_str(), R_OK) != 0) return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    gchar* u = gst_filename_to_uri(path.c_str(), nullptr);
    if (!u) return E_FAIL;
    uri = u;
    g_free(u);
    return S_OK;
}

// True when an opened autoaudiosink found a real output rather than its own stand-in.
bool HasSoundDevice(GstElement* autoSink) {
    GObject* child = gst_child_proxy_get_child_by_index(GST_CHILD_PROXY(autoSink), 0);
    if (!child) return false;
    GstElementFactory* factory = gst_element_get_factory(GST_ELEMENT(child));
    const bool real = factory && std::strcmp(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "fakesink") != 0;
    g_object_unref(child);
    return real;
}

// The default sound output; with no sound device, a null sink that still keeps time with the clock. A
// fixed-step clock (capture, benchmark) has nothing to do with the wall clock the music would be heard on:
// then the music plays to the null sink too.
GstElement* MakeAudioSink() {
    GstElement* sink = platform::win::IsFixedStep() ? nullptr : gst_element_factory_make("autoaudiosink", nullptr);
    if (sink) {
        gst_object_ref_sink(sink);
        const bool usable = gst_element_set_state(sink, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE &&
                            HasSoundDevice(sink);
        gst_element_set_state(sink, GST_STATE_NULL);
        if (usable) return sink;
        gst_object_unref(sink);
    }
    sink = gst_element_factory_make("fakesink", nullptr);
    if (sink) {
        gst_object_ref_sink(sink);
        g_object_set(sink, "sync", TRUE, nullptr);
    }
    return sink;
}

class FileSourceFilter;

class FileSourcePin final : public CBasePin {
public:
    explicit FileSourcePin(CBaseFilter* filter) : CBasePin(filter, u"Output", PINDIR_OUTPUT) {}
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
};

// The graph's source for one file; its output pin "Output" is what Connect starts from.
class FileSourceFilter final : public CBaseFilter {
public:
    explicit FileSourceFilter(std::string uri)
        : CBaseFilter(nullptr, nullptr, kClsidFileSource, nullptr), m_pin(this), m_uri(std::move(uri)) {}

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }
    FileSourcePin& Pin() { return m_pin; }
    const std::string& Uri() const { return m_uri; }

private:
    FileSourcePin m_pin;
    std::string m_uri;
};

// The frame handed to the renderer; owned by the graph and reused for every frame.
class VideoSample final : public IMediaSample {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IMediaSample) {
            *object = static_cast<IMediaSample*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_ref; }
    ULONG Release() override { return --m_ref; }   // lives as long as its graph
    HRESULT GetPointer(BYTE** buffer) override {
        if (!buffer) return E_POINTER;
        *buffer = m_data;
        return S_OK;
    }
    long GetSize() override { return m_size; }
    long GetActualDataLength() override { return m_size; }
    HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override {
        if (!start || !end) return E_POINTER;
        if (m_start < 0) return VFW_E_SAMPLE_TIME_NOT_SET;
        *start = m_start;
        if (m_end < 0) {
            *end = m_start + 1;
            return VFW_S_NO_STOP_TIME;
        }
        *end = m_end;
        return S_OK;
    }

    void Set(BYTE* data, long size, REFERENCE_TIME start, REFERENCE_TIME end) {
        m_data = data;
        m_size = size;
        m_start = start;
        m_end = end;
    }

private:
    std::atomic<ULONG> m_ref{1};
    BYTE* m_data = nullptr;
    long m_size = 0;
    REFERENCE_TIME m_start = -1;   // -1: not known
    REFERENCE_TIME m_end = -1;
};

CMediaType MakeRgb24Type(const GUID& formatType, int width, int height, int fpsN, int fpsD) {
    const LONG pitch = (width * 3 + 3) & ~3;
    BITMAPINFOHEADER bmi{};
    bmi.biSize = sizeof(BITMAPINFOHEADER);
    bmi.biWidth = width;
    bmi.biHeight = height;   // bottom-up rows
    bmi.biPlanes = 1;
    bmi.biBitCount = 24;
    bmi.biCompression = BI_RGB;
    bmi.biSizeImage = static_cast<DWORD>(pitch * height);
    const RECT rect{0, 0, width, height};
    const REFERENCE_TIME frameTime = fpsN > 0 ? 10'000'000LL * fpsD / fpsN : 0;
    const DWORD bitRate = frameTime > 0 ? static_cast<DWORD>(8LL * bmi.biSizeImage * 10'000'000LL / frameTime) : 0;

    CMediaType mt(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_RGB24);
    mt.SetFormatType(&formatType);
    mt.bFixedSizeSamples = TRUE;
    mt.bTemporalCompression = FALSE;
    mt.lSampleSize = bmi.biSizeImage;
    if (formatType == FORMAT_VideoInfo2) {
        VIDEOINFOHEADER2 vih{};
        vih.rcSource = vih.rcTarget = rect;
        vih.dwBitRate = bitRate;
        vih.AvgTimePerFrame = frameTime;
        vih.dwPictAspectRatioX = static_cast<DWORD>(width);
        vih.dwPictAspectRatioY = static_cast<DWORD>(height);
        vih.bmiHeader = bmi;
        mt.SetFormat(reinterpret_cast<const BYTE*>(&vih), sizeof vih);
    } else {
        VIDEOINFOHEADER vih{};
        vih.rcSource = vih.rcTarget = rect;
        vih.dwBitRate = bitRate;
        vih.AvgTimePerFrame = frameTime;
        vih.bmiHeader = bmi;
        mt.SetFormat(reinterpret_cast<const BYTE*>(&vih), sizeof vih);
    }
    return mt;
}

class FilterGraph final : public IGraphBuilder,
                          public IMediaControl,
                          public IMediaEventEx,
                          public IMediaSeeking,
                          public IMediaPosition,
                          public IBasicAudio {
public:
    FilterGraph() = default;
    FilterGraph(const FilterGraph&) = delete;
    FilterGraph& operator=(const FilterGraph&) = delete;

    // IUnknown
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return m_ref.AddRefImpl(); }
    ULONG Release() override { return m_ref.ReleaseImpl(this); }

    // IGraphBuilder
    HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) override;
    HRESULT Connect(IPin* out, IPin* in) override;
    HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) override;
    HRESULT AddSourceFilter(LPCWSTR fileName, LPCWSTR filterName, IBaseFilter** filter) override;

    // IMediaControl
    HRESULT Run() override {
        RestartFrameClock(m_clockBase);
        return ChangeState(GST_STATE_PLAYING, State_Running);
    }
    HRESULT Pause() override { return ChangeState(GST_STATE_PAUSED, State_Paused); }
    HRESULT Stop() override { return ChangeState(GST_STATE_PAUSED, State_Stopped); }
    HRESULT GetState(LONG msTimeout, OAFilterState* state) override;

    // IMediaEventEx
    HRESULT GetEvent(long* eventCode, LONG_PTR* param1, LONG_PTR* param2, long msTimeout) override;
    HRESULT FreeEventParams(long, LONG_PTR, LONG_PTR) override { return S_OK; }

    // IMediaSeeking
    HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
    HRESULT GetCurrentPosition(LONGLONG* current) override;
    HRESULT GetDuration(LONGLONG* duration) override;

    // IMediaPosition
    HRESULT get_Duration(REFTIME* length) override;
    HRESULT put_CurrentPosition(REFTIME time) override;
    HRESULT get_CurrentPosition(REFTIME* time) override;

    // IBasicAudio
    HRESULT put_Volume(long volume) override;
    HRESULT get_Volume(long* volume) override;

private:
    friend class ::RefCounted;
    ~FilterGraph() override;

    struct Event {
        long code;
        LONG_PTR param1;
    };

    bool Contains(IBaseFilter* filter) const;
    void Attach(GstElement* pipeline);
    void Teardown();
    HRESULT Preroll();
    HRESULT ChangeState(GstState state, FILTER_STATE filterState);
    HRESULT Query(bool duration, LONGLONG* value);
    HRESULT BuildVideo(const std::string& uri);
    void Deliver(GstSample* sample);
    // Frame-clocked video: from now on, the stream time `position` plays at the virtual clock's pace.
    void RestartFrameClock(GstClockTime position);
    void PullDueFrames();
    void Fail();
    void PushEvent(long code, LONG_PTR param1);

    static GstBusSyncReply OnBusMessage(GstBus* bus, GstMessage* message, gpointer self);
    static void OnPadAdded(GstElement* decoder, GstPad* pad, gpointer self);
    static void OnNoMorePads(GstElement* decoder, gpointer self);
    static GstFlowReturn OnNewSample(GstAppSink* sink, gpointer self);

    RefCounted m_ref;
    std::vector<std::pair<IBaseFilter*, std::u16string>> m_filters;   // each holds a reference
    GstElement* m_pipeline = nullptr;
    bool m_bMusic = false;          // built by RenderFile: volume applies
    FILTER_STATE m_state = State_Stopped;

    // Video connection, set by Connect before the graph first runs.
    GstElement* m_convert = nullptr;
    std::atomic<bool> m_bVideoLinked{false};
    FileSourcePin* m_pOutPin = nullptr;
    IPin* m_pInPin = nullptr;                // holds a reference
    IMemInputPin* m_pMemInput = nullptr;     // holds a reference
    int m_iWidth = 0, m_iHeight = 0, m_iPitch = 0;
    std::vector<BYTE> m_frame;               // bottom-up copy of the current frame
    VideoSample m_sample;

    // Frame-clocked video (fixed-step clock only); main thread.
    GstElement* m_sink = nullptr;
    bool m_bFrameClocked = false;
    GstClockTime m_clockBase = 0;            // stream time at m_clockStart
    LONGLONG m_clockStart = 0;               // performance counter (ns) when the stream was at m_clockBase
    GstSample* m_pNext = nullptr;            // pulled, not yet due
    std::mutex m_deliverMutex;   // held through each frame's delivery, so teardown knows the last one ended

    // Filled by the streaming threads.
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bPrerolled = false;
    bool m_bFailed = false;
    bool m_bBuilt = false;                   // errors are events only once the graph is built
    std::deque<Event> m_events;
};

FilterGraph::~FilterGraph() {
    Teardown();
    for (auto& f : m_filters) f.first->Release();
}

HRESULT FilterGraph::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IGraphBuilder) *object = static_cast<IGraphBuilder*>(this);
    else if (iid == IID_IMediaControl) *object = static_cast<IMediaControl*>(this);
    else if (iid == IID_IMediaEvent || iid == IID_IMediaEventEx) *object = static_cast<IMediaEventEx*>(this);
    else if (iid == IID_IMediaSeeking) *object = static_cast<IMediaSeeking*>(this);
    else if (iid == IID_IMediaPosition) *object = static_cast<IMediaPosition*>(this);
    else if (iid == IID_IBasicAudio) *object = static_cast<IBasicAudio*>(this);
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

bool FilterGraph::Contains(IBaseFilter* filter) const {
    for (const auto& f : m_filters)
        if (f.first == filter) return true;
    return false;
}

void FilterGraph::Attach(GstElement* pipeline) {
    m_pipeline = pipeline;
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, &FilterGraph::OnBusMessage, this, nullptr);
    gst_object_unref(bus);
}

void FilterGraph::Teardown() {
    if (m_pipeline) {
        // Joins the streaming threads: no callback runs after this.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        {
            // GStreamer joined them out of the sanitizers' sight; the last delivery's end is ordered here.
            std::lock_guard<std::mutex> delivered(m_deliverMutex);
        }
        GstBus* bus = gst_element_get_bus(m_pipeline);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(m_pipeline);
        m_pipeline = nullptr;
        m_convert = nullptr;
        m_sink = nullptr;
        if (m_pNext) gst_sample_unref(m_pNext);
        m_pNext = nullptr;
    }
    if (m_pInPin) {
        m_pInPin->Disconnect();
        m_pInPin->Release();
        m_pInPin = nullptr;
    }
    if (m_pOutPin) {
        m_pOutPin->Disconnect();
        m_pOutPin = nullptr;
    }
    if (m_pMemInput) {
        m_pMemInput->Release();
        m_pMemInput = nullptr;
    }
    m_bMusic = false;
    m_bVideoLinked = false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bBuilt = false;
}

HRESULT FilterGraph::Preroll() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bPrerolled = false;
        m_bFailed = false;
    }
    const GstStateChangeReturn r = gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    if (r == GST_STATE_CHANGE_FAILURE) return E_FAIL;
    if (r != GST_STATE_CHANGE_ASYNC) return S_OK;
    std::unique_lock<std::mutex> lock(m_mutex);
    const bool done = m_cv.wait_for(lock, kPrerollTimeout, [this] { return m_bPrerolled || m_bFailed; });
    return done && !m_bFailed ? S_OK : E_FAIL;
}

void FilterGraph::Fail() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bFailed = true;
    m_cv.notify_all();
}

void FilterGraph::PushEvent(long code, LONG_PTR param1) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_bBuilt) return;
    m_events.push_back({code, param1});
    m_cv.notify_all();
}

GstBusSyncReply FilterGraph::OnBusMessage(GstBus*, GstMessage* message, gpointer self) {
    auto* graph = static_cast<FilterGraph*>(self);
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ASYNC_DONE: {
            std::lock_guard<std::mutex> lock(graph->m_mutex);
            graph->m_bPrerolled = true;
            graph->m_cv.notify_all();
            break;
        }
        case GST_MESSAGE_EOS:
            // Frame-clocked, the end is reported when the puller reaches it, not when the decoder does.
            if (!graph->m_bFrameClocked) graph->PushEvent(EC_COMPLETE, S_OK);
            break;
        case GST_MESSAGE_ERROR:
            graph->Fail();
            graph->PushEvent(EC_ERRORABORT, E_FAIL);
            break;
        default:
            break;
    }
    return GST_BUS_DROP;
}

HRESULT FilterGraph::AddFilter(IBaseFilter* filter, LPCWSTR name) {
    if (!filter) return E_POINTER;
    if (Contains(filter)) return S_FALSE;
    filter->AddRef();
    m_filters.emplace_back(filter, name ? name : u"");
    return S_OK;
}

HRESULT FilterGraph::AddSourceFilter(LPCWSTR fileName, LPCWSTR filterName, IBaseFilter** filter) {
    if (!fileName || !filter) return E_POINTER;
    *filter = nullptr;
    std::string uri;
    const HRESULT hr = FileUri(fileName, uri);
    if (FAILED(hr)) return hr;
    auto* source = new FileSourceFilter(uri);
    AddFilter(source, filterName ? filterName : fileName);
    source->AddRef();
    *filter = source;
    return S_OK;
}

HRESULT FilterGraph::RenderFile(LPCWSTR file, LPCWSTR) {
    if (!file) return E_POINTER;
    if (m_pipeline) return VFW_E_WRONG_STATE;
    std::string uri;
    HRESULT hr = FileUri(file, uri);
    if (FAILED(hr)) return hr;
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    GstElement* audioSink = MakeAudioSink();
    if (!playbin || !audioSink) {
        if (playbin) gst_object_unref(playbin);
        if (audioSink) gst_object_unref(audioSink);
        return VFW_E_CANNOT_RENDER;
    }
    // Sound only: pictures in the file (cover art, video) are not this graph's business.
    g_object_set(playbin, "uri", uri.c_str(), "flags", kPlayFlagAudio | kPlayFlagSoftVolume, "audio-sink", audioSink,
                 nullptr);
    gst_object_unref(audioSink);
    Attach(static_cast<GstElement*>(gst_object_ref_sink(playbin)));
    if (FAILED(Preroll())) {
        Teardown();
        return VFW_E_UNSUPPORTED_STREAM;
    }
    m_bMusic = true;
    m_state = State_Stopped;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bBuilt = true;
    return S_OK;
}

HRESULT FilterGraph::BuildVideo(const std::string& uri) {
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
    {
        // Read by the decoder's streaming thread when it finds the video pad.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_convert = convert;
    }
    g_signal_connect(decoder, "pad-added", G_CALLBACK(&FilterGraph::OnPadAdded), this);
    g_signal_connect(decoder, "no-more-pads", G_CALLBACK(&FilterGraph::OnNoMorePads), this);
    if (!m_bFrameClocked) {
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = &FilterGraph::OnNewSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
    }
    Attach(static_cast<GstElement*>(gst_object_ref_sink(pipeline)));
    return S_OK;
}

void FilterGraph::OnPadAdded(GstElement*, GstPad* pad, gpointer self) {
    auto* graph = static_cast<FilterGraph*>(self);
    GstElement* convert = nullptr;
    {
        std::lock_guard<std::mutex> lock(graph->m_mutex);
        convert = graph->m_convert;
    }
    if (!convert) return;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps) caps = gst_pad_query_caps(pad, nullptr);
    const bool video = caps && !gst_caps_is_empty(caps) &&
                       g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "video/x-raw");
    if (caps) gst_caps_unref(caps);
    // The first video stream only; the others, sound included, stay unlinked.
    if (!video || graph->m_bVideoLinked.exchange(true)) return;
    GstPad* sinkPad = gst_element_get_static_pad(convert, "sink");
    if (gst_pad_link(pad, sinkPad) != GST_PAD_LINK_OK) graph->Fail();
    gst_object_unref(sinkPad);
}

void FilterGraph::OnNoMorePads(GstElement*, gpointer self) {
    auto* graph = static_cast<FilterGraph*>(self);
    if (!graph->m_bVideoLinked) graph->Fail();   // no picture in the file: nothing would ever preroll
}

GstFlowReturn FilterGraph::OnNewSample(GstAppSink* sink, gpointer self) {
    if (GstSample* sample = gst_app_sink_pull_sample(sink)) {
        // Nothing may unwind through GStreamer's C frames: a renderer that throws loses that frame only.
        try {
            static_cast<FilterGraph*>(self)->Deliver(sample);
        } catch (...) {
        }
        gst_sample_unref(sample);
    }
    return GST_FLOW_OK;
}

void FilterGraph::Deliver(GstSample* sample) {
    std::lock_guard<std::mutex> delivering(m_deliverMutex);
    {
        // Connect publishes the size, the frame buffer and the input pin with m_bBuilt under the lock.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_bBuilt) return;
    }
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

HRESULT FilterGraph::Connect(IPin* out, IPin* in) {
    if (!out || !in) return E_POINTER;
    auto* outPin = dynamic_cast<FileSourcePin*>(out);
    if (!outPin || !Contains(outPin->Filter())) return VFW_E_NOT_IN_GRAPH;
    PIN_INFO info{};
    HRESULT hr = in->QueryPinInfo(&info);
    if (FAILED(hr)) return hr;
    const bool inGraph = Contains(info.pFilter);
    if (info.pFilter) info.pFilter->Release();
    if (!inGraph) return VFW_E_NOT_IN_GRAPH;
    if (info.dir != PINDIR_INPUT) return E_INVALIDARG;
    if (outPin->IsConnected()) return VFW_E_ALREADY_CONNECTED;
    if (m_pipeline) return VFW_E_WRONG_STATE;   // one stream per graph
    IMemInputPin* memInput = nullptr;
    hr = in->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&memInput));
    if (FAILED(hr)) return E_NOINTERFACE;

    const std::string& uri = static_cast<FileSourceFilter*>(outPin->Filter())->Uri();
    hr = BuildVideo(uri);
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
        HRESULT refusal = S_OK;
        bool agreed = false;
        for (const GUID* format : {&FORMAT_VideoInfo2, &FORMAT_VideoInfo}) {
            const CMediaType mt = MakeRgb24Type(*format, w, h, GST_VIDEO_INFO_FPS_N(&vinfo), GST_VIDEO_INFO_FPS_D(&vinfo));
            const HRESULT r = in->ReceiveConnection(out, &mt);
            if (r == S_OK) {
                outPin->CompleteConnection(in, mt);
                agreed = true;
                break;
            }
            if (r != VFW_E_TYPE_NOT_ACCEPTED && SUCCEEDED(refusal)) refusal = r;
        }
        if (agreed) {
            m_iWidth = w;
            m_iHeight = h;
            m_iPitch = (w * 3 + 3) & ~3;
            m_frame.assign(static_cast<std::size_t>(m_iPitch) * h, 0);
            m_pOutPin = outPin;
            m_pInPin = in;
            in->AddRef();
            m_pMemInput = memInput;
            m_state = State_Stopped;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bBuilt = true;
            return S_OK;
        }
        hr = FAILED(refusal) ? refusal : VFW_E_CANNOT_CONNECT;
    }
    memInput->Release();
    Teardown();
    return hr;
}

HRESULT FilterGraph::ChangeState(GstState state, FILTER_STATE filterState) {
    if (!m_pipeline) {
        m_state = filterState;
        return S_OK;
    }
    {
        // Whatever the main thread set up before this change is visible to the streaming threads, which
        // take the lock before each frame (GStreamer's own hand-over is not something to lean on).
        std::lock_guard<std::mutex> lock(m_mutex);
    }
    const GstStateChangeReturn r = gst_element_set_state(m_pipeline, state);
    if (r == GST_STATE_CHANGE_FAILURE) return E_FAIL;
    m_state = filterState;
    return r == GST_STATE_CHANGE_ASYNC ? S_FALSE : S_OK;
}

HRESULT FilterGraph::GetState(LONG msTimeout, OAFilterState* state) {
    if (!state) return E_POINTER;
    *state = m_state;
    if (!m_pipeline) return S_OK;
    const GstClockTime timeout = msTimeout < 0 ? GST_CLOCK_TIME_NONE : static_cast<GstClockTime>(msTimeout) * GST_MSECOND;
    const GstStateChangeReturn r = gst_element_get_state(m_pipeline, nullptr, nullptr, timeout);
    if (r == GST_STATE_CHANGE_FAILURE) return E_FAIL;
    return r == GST_STATE_CHANGE_ASYNC ? VFW_S_STATE_INTERMEDIATE : S_OK;
}

void FilterGraph::RestartFrameClock(GstClockTime position) {
    if (!m_bFrameClocked) return;
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    m_clockStart = now.QuadPart;
    m_clockBase = position;
}

void FilterGraph::PullDueFrames() {
    if (!m_bFrameClocked || !m_sink || m_state != State_Running) return;
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    const GstClockTime due = m_clockBase + static_cast<GstClockTime>(std::max<LONGLONG>(0, now.QuadPart - m_clockStart));
    constexpr GstClockTime kWait = 5 * GST_SECOND;   // the decoder is waited for: the result must not depend on its pace
    GstSample* latest = nullptr;
    for (;;) {
        if (!m_pNext) m_pNext = gst_app_sink_try_pull_sample(GST_APP_SINK(m_sink), kWait);
        if (!m_pNext) {
            if (gst_app_sink_is_eos(GST_APP_SINK(m_sink))) PushEvent(EC_COMPLETE, S_OK);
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
        try {
            Deliver(latest);
        } catch (...) {
        }
        gst_sample_unref(latest);
    }
}

HRESULT FilterGraph::GetEvent(long* eventCode, LONG_PTR* param1, LONG_PTR* param2, long msTimeout) {
    if (!eventCode || !param1 || !param2) return E_POINTER;
    PullDueFrames();
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto ready = [this] { return !m_events.empty(); };
    if (msTimeout < 0) m_cv.wait(lock, ready);
    else if (!m_cv.wait_for(lock, std::chrono::milliseconds(msTimeout), ready)) return E_ABORT;
    const Event e = m_events.front();
    m_events.pop_front();
    *eventCode = e.code;
    *param1 = e.param1;
    *param2 = 0;
    return S_OK;
}

HRESULT FilterGraph::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) {
    if (!m_pipeline) return E_NOTIMPL;
    GstSeekType types[2] = {GST_SEEK_TYPE_NONE, GST_SEEK_TYPE_NONE};
    gint64 times[2] = {-1, -1};
    const LONGLONG* values[2] = {current, stop};
    const DWORD flags[2] = {currentFlags, stopFlags};
    for (int i = 0; i < 2; ++i) {
        switch (flags[i] & AM_SEEKING_PositioningBitsMask) {
            case AM_SEEKING_NoPositioning:
                break;
            case AM_SEEKING_AbsolutePositioning:
                if (!values[i]) return E_POINTER;
                if (*values[i] < 0) return E_INVALIDARG;
                types[i] = GST_SEEK_TYPE_SET;
                times[i] = *values[i] * 100;
                break;
            default:
                return E_NOTIMPL;
        }
    }
    if (types[0] == GST_SEEK_TYPE_NONE && types[1] == GST_SEEK_TYPE_NONE) return S_OK;
    const auto seekFlags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    if (!gst_element_seek(m_pipeline, 1.0, GST_FORMAT_TIME, seekFlags, types[0], times[0], types[1], times[1]))
        return E_FAIL;
    if (m_bFrameClocked && types[0] == GST_SEEK_TYPE_SET) {
        if (m_pNext) gst_sample_unref(m_pNext);   // from before the seek
        m_pNext = nullptr;
        RestartFrameClock(static_cast<GstClockTime>(times[0]));
    }
    return S_OK;
}

HRESULT FilterGraph::Query(bool duration, LONGLONG* value) {
    if (!value) return E_POINTER;
    if (!m_pipeline) return E_NOTIMPL;
    gint64 ns = 0;
    const bool ok = duration ? gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &ns)
                             : gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &ns);
    if (!ok || ns < 0) return E_FAIL;
    *value = ns / 100;
    return S_OK;
}

HRESULT FilterGraph::GetCurrentPosition(LONGLONG* current) { return Query(false, current); }
HRESULT FilterGraph::GetDuration(LONGLONG* duration) { return Query(true, duration); }

HRESULT FilterGraph::get_Duration(REFTIME* length) {
    if (!length) return E_POINTER;
    LONGLONG t = 0;
    const HRESULT hr = Query(true, &t);
    if (SUCCEEDED(hr)) *length = static_cast<REFTIME>(t) / 1e7;
    return hr;
}

HRESULT FilterGraph::get_CurrentPosition(REFTIME* time) {
    if (!time) return E_POINTER;
    LONGLONG t = 0;
    const HRESULT hr = Query(false, &t);
    if (SUCCEEDED(hr)) *time = static_cast<REFTIME>(t) / 1e7;
    return hr;
}

HRESULT FilterGraph::put_CurrentPosition(REFTIME time) {
    if (!(time >= 0.0)) return E_INVALIDARG;
    LONGLONG position = std::llround(time * 1e7);
    return SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

HRESULT FilterGraph::put_Volume(long volume) {
    if (volume > 0 || volume < kVolumeSilence) return E_INVALIDARG;
    if (!m_pipeline || !m_bMusic) return E_NOTIMPL;
    const double linear = volume == kVolumeSilence ? 0.0 : std::pow(10.0, volume / 2000.0);
    g_object_set(m_pipeline, "volume", linear, nullptr);
    return S_OK;
}

HRESULT FilterGraph::get_Volume(long* volume) {
    if (!volume) return E_POINTER;
    if (!m_pipeline || !m_bMusic) return E_NOTIMPL;
    double linear = 0.0;
    g_object_get(m_pipeline, "volume", &linear, nullptr);
    *volume = linear <= 1e-5 ? kVolumeSilence : std::max(kVolumeSilence, std::lround(2000.0 * std::log10(linear)));
    return S_OK;
}

}  // namespace

HRESULT CreateFilterGraph(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!gst_is_initialized()) return CO_E_NOTINITIALIZED;
    auto* graph = new FilterGraph();
    const HRESULT hr = graph->QueryInterface(iid, object);
    graph->Release();
    return hr;
}

}  // namespace platform::av
