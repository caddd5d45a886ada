// The browser build's filter graph manager. RenderFile builds the music (WebMusic: Web Audio), AddSourceFilter
// and Connect the television's video (WebVideo: the AVI's MJPEG frames through stb_image); every interface
// call lands on the one that was built, as natively. Neither has threads: the video delivers its frames at
// GetEvent, the renderer's per-frame poll.
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/av/AudioOutput.h"
#include "platform/av/FileSource.h"
#include "platform/av/FilterGraph.h"
#include "platform/av/GraphEvents.h"
#include "platform/av/web/WebMusic.h"
#include "platform/av/web/WebVideo.h"
#include "platform/win/Windows.h"

namespace platform::av {
namespace {

constexpr long kVolumeSilence = -10000;   // hundredths of a decibel

// Passing -1 as the length makes the count include the terminator: "a.avi" needs 6 bytes and is
// cut back to 5 at the end. When the count is 0, the one zero byte allocated instead still gives
// find a match, so the result is an empty string.
std::string Narrow(LPCWSTR text) {
    const int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(bytes > 0 ? static_cast<std::size_t>(bytes) : 1u, '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(out.find('\0'));
    return out;
}

// Holds either music or video, never both: RenderFile and Connect each refuse once Built() is
// true, and nothing replaces a built graph before destruction. Calls can therefore address both
// pointers and reach the one that is set.
class WebGraph final : public IGraphBuilder,
                       public IMediaControl,
                       public IMediaEventEx,
                       public IMediaSeeking,
                       public IMediaPosition,
                       public IBasicAudio {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        // With several interface bases, each cast picks the subobject the caller expects.
        // IMediaEventEx extends IMediaEvent, so one pointer answers both.
        return platform::win::AnswerQueryInterface(this, iid, object,
                                                   {{&IID_IGraphBuilder, static_cast<IGraphBuilder*>(this)},
                                                    {&IID_IMediaControl, static_cast<IMediaControl*>(this)},
                                                    {&IID_IMediaEvent, static_cast<IMediaEventEx*>(this)},
                                                    {&IID_IMediaEventEx, static_cast<IMediaEventEx*>(this)},
                                                    {&IID_IMediaSeeking, static_cast<IMediaSeeking*>(this)},
                                                    {&IID_IMediaPosition, static_cast<IMediaPosition*>(this)},
                                                    {&IID_IBasicAudio, static_cast<IBasicAudio*>(this)}});
    }
    ULONG AddRef() override { return m_ref.AddRefImpl(); }
    ULONG Release() override { return m_ref.ReleaseImpl(this); }

    HRESULT AddFilter(IBaseFilter* filter, LPCWSTR) override {
        if (!filter) return E_POINTER;
        // A filter added twice keeps a single entry and a single reference, matching the single
        // Release in the destructor.
        for (IBaseFilter* f : m_filters)
            if (f == filter) return S_FALSE;
        filter->AddRef();
        m_filters.push_back(filter);
        return S_OK;
    }
    HRESULT Connect(IPin* out, IPin* in) override {
        if (!out || !in) return E_POINTER;
        // Only a file source's output pin can start a connection; any other kind of pin is
        // reported as not in the graph.
        auto* pin = dynamic_cast<FileSourcePin*>(out);
        if (!pin || !Contains(pin->Filter())) return VFW_E_NOT_IN_GRAPH;
        PIN_INFO info{};
        HRESULT hr = in->QueryPinInfo(&info);
        if (FAILED(hr)) return hr;
        const bool inGraph = Contains(info.pFilter);
        // QueryPinInfo hands back the filter with a reference, which must be dropped before any of
        // the returns below. The pointer is only compared, not used afterwards.
        if (info.pFilter) info.pFilter->Release();
        if (!inGraph) return VFW_E_NOT_IN_GRAPH;
        if (info.dir != PINDIR_INPUT) return E_INVALIDARG;
        if (pin->IsConnected()) return VFW_E_ALREADY_CONNECTED;
        if (Built()) return VFW_E_WRONG_STATE;
        IMemInputPin* memInput = nullptr;
        if (FAILED(in->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&memInput)))) return E_NOINTERFACE;
        auto video = std::make_unique<WebVideo>(m_events);
        // The reference in memInput goes along with this call; nothing here releases it, whether
        // the connection succeeds or fails.
        hr = video->Connect(pin, in, memInput);
        if (FAILED(hr)) return hr;
        // Stored only after success, so a failed attempt leaves Built() false and another Connect
        // or RenderFile can still be tried.
        m_video = std::move(video);
        return S_OK;
    }
    HRESULT RenderFile(LPCWSTR file, LPCWSTR) override {
        if (!file) return E_POINTER;
        if (Built()) return VFW_E_WRONG_STATE;
        const std::string path = Narrow(file);
        // Opening the file first separates a missing file from one that exists but cannot be
        // rendered, which gets VFW_E_UNSUPPORTED_STREAM below.
        if (!std::ifstream(path)) return VFW_E_NOT_FOUND;
        auto music = std::make_unique<WebMusic>();
        if (!music->Render(path)) return VFW_E_UNSUPPORTED_STREAM;
        m_music = std::move(music);
        return S_OK;
    }
    HRESULT AddSourceFilter(LPCWSTR fileName, LPCWSTR name, IBaseFilter** filter) override {
        if (!fileName || !filter) return E_POINTER;
        *filter = nullptr;
        const std::string path = Narrow(fileName);
        if (!std::ifstream(path)) return VFW_E_NOT_FOUND;
        auto* source = new FileSourceFilter(path);
        // AddFilter takes the graph's own reference; the AddRef that follows is the caller's, to
        // be released by the caller.
        AddFilter(source, name);
        source->AddRef();
        *filter = source;
        return S_OK;
    }

    HRESULT Run() override { return SetState(State_Running); }
    HRESULT Pause() override { return SetState(State_Paused); }
    HRESULT Stop() override { return SetState(State_Stopped); }
    // SetState finishes before it returns, so there is no intermediate state to wait for and the
    // timeout is unused.
    HRESULT GetState(LONG, OAFilterState* state) override {
        if (!state) return E_POINTER;
        *state = m_state;
        return S_OK;
    }

    HRESULT GetEvent(long* code, LONG_PTR* param1, LONG_PTR* param2, long) override {
        if (!code || !param1 || !param2) return E_POINTER;
        // Polling comes before Take so that an event raised by this poll can be returned by the
        // same call. The music is not given the event queue, so its end is turned into EC_COMPLETE
        // here.
        if (m_video) m_video->Poll();
        if (m_music && m_music->Ended()) m_events.Push(EC_COMPLETE, S_OK);
        // Nothing can arrive while the page's one thread waits: the wait asked for is not made.
        return m_events.Take(code, param1, param2, 0);
    }
    HRESULT FreeEventParams(long code, LONG_PTR param1, LONG_PTR param2) override {
        GraphEvents::FreeParams(code, param1, param2);
        return S_OK;
    }

    // The stop arguments are checked first, so an unsupported stop mode leaves the position
    // untouched. An absolute stop is accepted, but only the current position reaches Seek. Flag
    // bits outside the positioning mask are ignored.
    HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override {
        if (!Built()) return E_NOTIMPL;
        const DWORD how = currentFlags & AM_SEEKING_PositioningBitsMask;
        const DWORD stopHow = stopFlags & AM_SEEKING_PositioningBitsMask;
        if (stopHow != AM_SEEKING_NoPositioning && (stopHow != AM_SEEKING_AbsolutePositioning || !stop)) return E_NOTIMPL;
        if (how == AM_SEEKING_NoPositioning) return S_OK;
        if (how != AM_SEEKING_AbsolutePositioning) return E_NOTIMPL;
        if (!current) return E_POINTER;
        if (*current < 0) return E_INVALIDARG;
        Seek(*current);
        return S_OK;
    }
    HRESULT GetCurrentPosition(LONGLONG* current) override {
        if (!current) return E_POINTER;
        // Past this check one of the two pointers is set, so no music means there is a video to
        // ask.
        if (!Built()) return E_NOTIMPL;
        *current = m_music ? m_music->Position() : m_video->Position();
        return S_OK;
    }
    HRESULT GetDuration(LONGLONG* duration) override {
        if (!duration) return E_POINTER;
        if (!Built()) return E_NOTIMPL;
        *duration = m_music ? m_music->Duration() : m_video->Duration();
        return S_OK;
    }

    HRESULT get_Duration(REFTIME* length) override {
        if (!length) return E_POINTER;
        LONGLONG d = 0;
        const HRESULT hr = GetDuration(&d);
        // Positions count 100-ns units, 1e7 to the second: 25000000 becomes 2.5. On failure the
        // caller's value is left alone.
        if (SUCCEEDED(hr)) *length = static_cast<REFTIME>(d) / 1e7;
        return hr;
    }
    HRESULT put_CurrentPosition(REFTIME time) override {
        // Written as a negation so that NaN, which fails every comparison, is refused along with
        // negative times.
        if (!(time >= 0.0)) return E_INVALIDARG;
        if (!Built()) return E_NOTIMPL;
        // Adding 0.5 rounds to the nearest unit instead of truncating: 0.00000016 s is 1.6 units
        // and becomes 2.
        Seek(static_cast<LONGLONG>(time * 1e7 + 0.5));
        return S_OK;
    }
    HRESULT get_CurrentPosition(REFTIME* time) override {
        if (!time) return E_POINTER;
        LONGLONG t = 0;
        const HRESULT hr = GetCurrentPosition(&t);
        if (SUCCEEDED(hr)) *time = static_cast<REFTIME>(t) / 1e7;
        return hr;
    }

    HRESULT put_Volume(long volume) override {
        // The range is tested before the music, so an out-of-range volume gives E_INVALIDARG even
        // on a video graph. Valid values run from -10000 (-100 dB) to 0, full volume.
        if (volume > 0 || volume < kVolumeSilence) return E_INVALIDARG;
        if (!m_music) return E_NOTIMPL;
        m_music->SetVolume(volume);
        return S_OK;
    }
    HRESULT get_Volume(long* volume) override {
        if (!volume) return E_POINTER;
        if (!m_music) return E_NOTIMPL;
        *volume = m_music->Volume();
        return S_OK;
    }

private:
    friend class ::RefCounted;
    ~WebGraph() override {
        // Reset by hand because members are destroyed only after this body: the video must go
        // while the filters it was connected to still hold the graph's references.
        m_video.reset();
        m_music.reset();
        for (IBaseFilter* f : m_filters) f->Release();
    }

    bool Built() const { return m_music || m_video; }
    bool Contains(IBaseFilter* filter) const {
        for (IBaseFilter* f : m_filters)
            if (f == filter) return true;
        return false;
    }
    // Paused and stopped both mean not playing to the music and the video; they differ only in
    // what GetState reports. Stopping does not seek back to the start.
    HRESULT SetState(FILTER_STATE state) {
        const bool playing = state == State_Running;
        if (m_music) m_music->SetPlaying(playing);
        if (m_video) m_video->SetPlaying(playing);
        m_state = state;
        return S_OK;
    }
    // Takes 100-ns units; both callers have already refused negative positions and an unbuilt
    // graph.
    void Seek(LONGLONG to) {
        if (m_music) m_music->Seek(to);
        if (m_video) m_video->Seek(to);
    }

    RefCounted m_ref;
    std::vector<IBaseFilter*> m_filters;   // each holds a reference
    FILTER_STATE m_state = State_Stopped;
    GraphEvents m_events;                  // outlives the graphs, which fill it
    std::unique_ptr<WebMusic> m_music;
    std::unique_ptr<WebVideo> m_video;
};

}  // namespace

HRESULT CreateFilterGraph(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    auto* graph = new WebGraph();
    const HRESULT hr = graph->QueryInterface(iid, object);
    // Drops the creation reference, leaving the one QueryInterface gave the caller. If the
    // interface was refused, this is the last reference and the graph is destroyed.
    graph->Release();
    return hr;
}

int LivePipelines() { return 0; }

std::string SoundMutedReason() { return WebMusicMutedReason(); }

}  // namespace platform::av
