// The filter graph manager: the COM object the system's media code holds. It keeps the filters added to it
// and, once RenderFile or Connect has built one, the music graph or the video graph that does the work;
// every interface call lands on that one graph. A graph holds one stream: a second build is refused.
#include "platform/av/FilterGraph.h"

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/av/FileSource.h"
#include "platform/av/GraphEvents.h"
#include "platform/av/MediaFile.h"
#include "platform/av/MusicGraph.h"
#include "platform/av/VideoGraph.h"

namespace platform::av {
namespace {

// Six interfaces on one object with one reference count. Until a graph is built, state changes are
// only remembered, while valid seek, query and volume calls answer E_NOTIMPL. RenderFile and
// Connect each fill m_graph at most once, and nothing but the destructor empties it.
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
        // The graph hears of the run before it is set playing; Pause and Stop give no such notice.
        if (m_graph) m_graph->OnRun();
        return ChangeState(true, State_Running);
    }
    // Pause and Stop ask the built graph for the same thing, not to play; only m_state tells them
    // apart.
    HRESULT Pause() override { return ChangeState(false, State_Paused); }
    HRESULT Stop() override { return ChangeState(false, State_Stopped); }
    HRESULT GetState(LONG msTimeout, OAFilterState* state) override;

    // IMediaEventEx
    HRESULT GetEvent(long* eventCode, LONG_PTR* param1, LONG_PTR* param2, long msTimeout) override;
    HRESULT FreeEventParams(long eventCode, LONG_PTR param1, LONG_PTR param2) override {
        GraphEvents::FreeParams(eventCode, param1, param2);
        return S_OK;
    }

    // IMediaSeeking
    HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
    HRESULT GetCurrentPosition(LONGLONG* current) override { return Query(false, current); }
    HRESULT GetDuration(LONGLONG* duration) override { return Query(true, duration); }

    // IMediaPosition
    HRESULT get_Duration(REFTIME* length) override { return QuerySeconds(true, length); }
    HRESULT put_CurrentPosition(REFTIME time) override;
    HRESULT get_CurrentPosition(REFTIME* time) override { return QuerySeconds(false, time); }

    // IBasicAudio
    HRESULT put_Volume(long volume) override;
    HRESULT get_Volume(long* volume) override;

private:
    // The destructor is private so that the object ends through Release; RefCounted is let in to
    // reach it.
    friend class ::RefCounted;
    ~FilterGraph() override;

    bool Contains(IBaseFilter* filter) const;
    HRESULT ChangeState(bool playing, FILTER_STATE filterState);
    HRESULT Query(bool duration, LONGLONG* value);
    HRESULT QuerySeconds(bool duration, REFTIME* value);

    RefCounted m_ref;
    std::vector<std::pair<IBaseFilter*, std::u16string>> m_filters;   // each holds a reference
    // The last state that was set successfully, or merely remembered while there is no graph.
    FILTER_STATE m_state = State_Stopped;
    GraphEvents m_events;                  // outlives m_graph, which fills it
    std::unique_ptr<Pipeline> m_graph;     // the music or the video graph, once built
};

// The graph goes first, before the filters it was connected to lose the references held here.
FilterGraph::~FilterGraph() {
    m_graph.reset();
    for (auto& f : m_filters) f.first->Release();
}

// IUnknown is inherited once through each interface, so every IID needs a cast to its own base.
// IMediaEvent is reached through IMediaEventEx, which derives from it.
HRESULT FilterGraph::QueryInterface(REFIID iid, void** object) {
    return platform::win::AnswerQueryInterface(this, iid, object,
                                               {{&IID_IGraphBuilder, static_cast<IGraphBuilder*>(this)},
                                                {&IID_IMediaControl, static_cast<IMediaControl*>(this)},
                                                {&IID_IMediaEvent, static_cast<IMediaEventEx*>(this)},
                                                {&IID_IMediaEventEx, static_cast<IMediaEventEx*>(this)},
                                                {&IID_IMediaSeeking, static_cast<IMediaSeeking*>(this)},
                                                {&IID_IMediaPosition, static_cast<IMediaPosition*>(this)},
                                                {&IID_IBasicAudio, static_cast<IBasicAudio*>(this)}});
}

// Compares addresses. The references in m_filters keep its filters alive, so an address found
// there cannot belong to a newer object.
bool FilterGraph::Contains(IBaseFilter* filter) const {
    for (const auto& f : m_filters)
        if (f.first == filter) return true;
    return false;
}

// Adding a filter again gives S_FALSE and keeps the first name and the single reference.
HRESULT FilterGraph::AddFilter(IBaseFilter* filter, LPCWSTR name) {
    if (!filter) return E_POINTER;
    if (Contains(filter)) return S_FALSE;
    filter->AddRef();
    m_filters.emplace_back(filter, name ? name : u"");
    return S_OK;
}

// The URI is resolved before anything is created, so a bad name leaves `*filter` null and the
// graph unchanged.
HRESULT FilterGraph::AddSourceFilter(LPCWSTR fileName, LPCWSTR filterName, IBaseFilter** filter) {
    if (!fileName || !filter) return E_POINTER;
    *filter = nullptr;
    std::string uri;
    const HRESULT hr = FileUri(fileName, uri);
    if (FAILED(hr)) return hr;
    auto* source = new FileSourceFilter(uri);
    // A new filter starts at a count of zero. AddFilter takes the first reference, for the graph,
    // and the AddRef below the second, for the caller, so the filter outlives whichever lets go
    // first.
    AddFilter(source, filterName ? filterName : fileName);
    source->AddRef();
    *filter = source;
    return S_OK;
}

// m_graph is set only after Render has succeeded, so a file that fails leaves this object free for
// another try. The playlist argument is ignored.
HRESULT FilterGraph::RenderFile(LPCWSTR file, LPCWSTR) {
    if (!file) return E_POINTER;
    if (m_graph) return VFW_E_WRONG_STATE;
    std::string uri;
    HRESULT hr = FileUri(file, uri);
    if (FAILED(hr)) return hr;
    auto music = std::make_unique<MusicGraph>(m_events);
    hr = music->Render(uri);
    if (FAILED(hr)) return hr;
    m_graph = std::move(music);
    // A Run or Pause remembered from before the build is not carried over: the caller has to ask
    // again.
    m_state = State_Stopped;
    return S_OK;
}

// The output must be the pin of a file source added to this graph. The input may be any pin, as
// long as its filter was added too and it offers IMemInputPin. As in RenderFile, a failed build
// leaves m_graph empty.
HRESULT FilterGraph::Connect(IPin* out, IPin* in) {
    if (!out || !in) return E_POINTER;
    auto* outPin = dynamic_cast<FileSourcePin*>(out);
    if (!outPin || !Contains(outPin->Filter())) return VFW_E_NOT_IN_GRAPH;
    PIN_INFO info{};
    HRESULT hr = in->QueryPinInfo(&info);
    if (FAILED(hr)) return hr;
    const bool inGraph = Contains(info.pFilter);
    // QueryPinInfo handed over a reference. It can go at once, because a filter that passed the
    // test is kept alive by m_filters.
    if (info.pFilter) info.pFilter->Release();
    if (!inGraph) return VFW_E_NOT_IN_GRAPH;
    if (info.dir != PINDIR_INPUT) return E_INVALIDARG;
    if (outPin->IsConnected()) return VFW_E_ALREADY_CONNECTED;
    if (m_graph) return VFW_E_WRONG_STATE;
    IMemInputPin* memInput = nullptr;
    hr = in->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&memInput));
    if (FAILED(hr)) return E_NOINTERFACE;
    auto video = std::make_unique<VideoGraph>(m_events);
    hr = video->Connect(outPin, in, memInput);
    if (FAILED(hr)) return hr;
    m_graph = std::move(video);
    m_state = State_Stopped;
    return S_OK;
}

// With a graph, m_state follows only a successful change, so after a failure GetState goes on
// reporting the earlier state.
HRESULT FilterGraph::ChangeState(bool playing, FILTER_STATE filterState) {
    if (!m_graph) {
        m_state = filterState;
        return S_OK;
    }
    const HRESULT hr = m_graph->SetPlaying(playing);
    if (SUCCEEDED(hr)) m_state = filterState;
    return hr;
}

// The state is written before the wait, so the caller gets the requested state whatever the wait
// returns.
HRESULT FilterGraph::GetState(LONG msTimeout, OAFilterState* state) {
    if (!state) return E_POINTER;
    *state = m_state;
    return m_graph ? m_graph->WaitState(msTimeout) : S_OK;
}

// The queue belongs to this object and not to m_graph, so events can be asked for before a graph
// exists. OnPoll runs on the caller's thread, ahead of any waiting.
HRESULT FilterGraph::GetEvent(long* eventCode, LONG_PTR* param1, LONG_PTR* param2, long msTimeout) {
    if (!eventCode || !param1 || !param2) return E_POINTER;
    if (m_graph) m_graph->OnPoll();
    return m_events.Take(eventCode, param1, param2, msTimeout);
}

// Index 0 is the current position and index 1 the stop position. Both are checked before the one
// Seek call, so a bad stop value does not move the current position.
HRESULT FilterGraph::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) {
    if (!m_graph) return E_NOTIMPL;
    GstSeekType types[2] = {GST_SEEK_TYPE_NONE, GST_SEEK_TYPE_NONE};
    gint64 times[2] = {-1, -1};
    const LONGLONG* values[2] = {current, stop};
    const DWORD flags[2] = {currentFlags, stopFlags};
    for (int i = 0; i < 2; ++i) {
        // The mask keeps the two positioning bits and ignores any other flag. Relative and
        // incremental positioning end in the default case.
        switch (flags[i] & AM_SEEKING_PositioningBitsMask) {
            case AM_SEEKING_NoPositioning:
                break;
            case AM_SEEKING_AbsolutePositioning:
                if (!values[i]) return E_POINTER;
                if (*values[i] < 0) return E_INVALIDARG;
                types[i] = GST_SEEK_TYPE_SET;
                // From 100-ns units to GStreamer's nanoseconds: 15000000, or 1.5 s, becomes
                // 1500000000.
                times[i] = *values[i] * 100;
                break;
            default:
                return E_NOTIMPL;
        }
    }
    // With neither end to move, the call succeeds without disturbing the graph.
    if (types[0] == GST_SEEK_TYPE_NONE && types[1] == GST_SEEK_TYPE_NONE) return S_OK;
    return m_graph->Seek(types[0], times[0], types[1], times[1]);
}

HRESULT FilterGraph::Query(bool duration, LONGLONG* value) {
    if (!value) return E_POINTER;
    return m_graph ? m_graph->Query(duration, value) : E_NOTIMPL;
}

// Ten million units make a second, so 25000000 gives 2.5. On failure `*value` is left as it was.
HRESULT FilterGraph::QuerySeconds(bool duration, REFTIME* value) {
    if (!value) return E_POINTER;
    LONGLONG t = 0;
    const HRESULT hr = Query(duration, &t);
    if (SUCCEEDED(hr)) *value = static_cast<REFTIME>(t) / 1e7;
    return hr;
}

HRESULT FilterGraph::put_CurrentPosition(REFTIME time) {
    // Written as a negation so that NaN, which fails every comparison, is refused along with
    // negative times.
    if (!(time >= 0.0)) return E_INVALIDARG;
    if (!m_graph) return E_NOTIMPL;
    // To the nanosecond, the fixed-step clock's unit: a position it reached is then met exactly, where 100-ns
    // units would round it onto a neighbouring frame's time.
    return m_graph->Seek(GST_SEEK_TYPE_SET, std::llround(time * 1e9), GST_SEEK_TYPE_NONE, -1);
}

HRESULT FilterGraph::put_Volume(long volume) {
    // Both ends of the range are allowed, and a positive value, which would amplify, is refused.
    if (volume > 0 || volume < kVolumeSilence) return E_INVALIDARG;
    return m_graph ? m_graph->PutVolume(volume) : E_NOTIMPL;
}

HRESULT FilterGraph::get_Volume(long* volume) {
    if (!volume) return E_POINTER;
    return m_graph ? m_graph->GetVolume(volume) : E_NOTIMPL;
}

}  // namespace

// GStreamer must already be initialised by the caller's side; this function does not do it.
HRESULT CreateFilterGraph(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!gst_is_initialized()) return CO_E_NOTINITIALIZED;
    auto* graph = new FilterGraph();
    const HRESULT hr = graph->QueryInterface(iid, object);
    // Drops the creator's reference. On success the one QueryInterface took for the caller
    // remains; for an unknown interface the graph is deleted here.
    graph->Release();
    return hr;
}

}  // namespace platform::av
