// The browser build's filter graph manager. There is no sound output and no video decoder here yet: the
// music graph keeps the music's position on the performance counter as a playing graph would (Run starts
// it, Stop holds it, seeks set it), so the demo clock runs as natively, in silence, and the program's muted
// line says why; a video graph builds and runs with the same position, but its television gets no picture,
// which the console says once per file.
#include "platform/av/AudioOutput.h"
#include "platform/av/FileSource.h"
#include "platform/av/FilterGraph.h"
#include "platform/av/GraphEvents.h"
#include "platform/win/Windows.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace platform::av {
namespace {

constexpr long kVolumeSilence = -10000;   // hundredths of a decibel

std::string Narrow(LPCWSTR text) {
    const int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(bytes > 0 ? static_cast<std::size_t>(bytes) : 1u, '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(out.find('\0'));
    return out;
}

// An MP3's length from its size and the bit rate of its first frame (the music is written at a constant
// rate); 0 when the file is not one.
LONGLONG Mp3Duration(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t at = 0;
    if (bytes.size() > 10 && bytes[0] == 'I' && bytes[1] == 'D' && bytes[2] == '3')
        at = 10 + ((bytes[6] & 0x7F) << 21 | (bytes[7] & 0x7F) << 14 | (bytes[8] & 0x7F) << 7 | (bytes[9] & 0x7F));
    for (; at + 4 <= bytes.size(); ++at)
        if (bytes[at] == 0xFF && (bytes[at + 1] & 0xE6) == 0xE2) break;   // MPEG-1 or 2, layer III
    if (at + 4 > bytes.size()) return 0;
    static constexpr int kRates[2][16] = {{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
                                          {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}};
    const bool mpeg1 = (bytes[at + 1] & 0x08) != 0;
    const int kbps = kRates[mpeg1 ? 1 : 0][bytes[at + 2] >> 4];
    if (kbps == 0) return 0;
    return static_cast<LONGLONG>((bytes.size() - at) * 8ull * 10000000ull / (static_cast<unsigned long long>(kbps) * 1000ull));
}

LONGLONG Now100ns() {
    LARGE_INTEGER count{}, frequency{};
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return static_cast<LONGLONG>(static_cast<double>(count.QuadPart) * 1e7 / static_cast<double>(frequency.QuadPart));
}

class WebGraph final : public IGraphBuilder,
                       public IMediaControl,
                       public IMediaEventEx,
                       public IMediaSeeking,
                       public IMediaPosition,
                       public IBasicAudio {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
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
        filter->AddRef();
        m_filters.push_back(filter);
        return S_OK;
    }
    HRESULT Connect(IPin* out, IPin* in) override {
        if (!out || !in) return E_POINTER;
        auto* pin = dynamic_cast<FileSourcePin*>(out);
        if (!pin) return VFW_E_NOT_IN_GRAPH;
        if (m_built) return VFW_E_WRONG_STATE;
        m_built = true;
        std::fprintf(stderr, "lumaris: the browser build decodes no video yet, the television shows no picture: %s\n",
                     static_cast<FileSourceFilter*>(pin->Filter())->Uri().c_str());
        return S_OK;
    }
    HRESULT RenderFile(LPCWSTR file, LPCWSTR) override {
        if (!file) return E_POINTER;
        if (m_built) return VFW_E_WRONG_STATE;
        m_duration = Mp3Duration(Narrow(file));
        if (m_duration <= 0) return VFW_E_UNSUPPORTED_STREAM;
        m_built = true;
        return S_OK;
    }
    HRESULT AddSourceFilter(LPCWSTR fileName, LPCWSTR name, IBaseFilter** filter) override {
        if (!fileName || !filter) return E_POINTER;
        *filter = nullptr;
        const std::string path = Narrow(fileName);
        if (!std::ifstream(path)) return VFW_E_NOT_FOUND;
        auto* source = new FileSourceFilter(path);
        AddFilter(source, name);
        source->AddRef();
        *filter = source;
        return S_OK;
    }

    HRESULT Run() override {
        if (m_state != State_Running) m_startedAt = Now100ns() - m_position;
        m_state = State_Running;
        return S_OK;
    }
    HRESULT Pause() override { return Hold(State_Paused); }
    HRESULT Stop() override { return Hold(State_Stopped); }
    HRESULT GetState(LONG, OAFilterState* state) override {
        if (!state) return E_POINTER;
        *state = m_state;
        return S_OK;
    }

    HRESULT GetEvent(long* code, LONG_PTR* param1, LONG_PTR* param2, long msTimeout) override {
        if (!code || !param1 || !param2) return E_POINTER;
        if (m_duration > 0 && !m_ended && Position() >= m_duration) {
            m_ended = true;
            m_events.Push(EC_COMPLETE, S_OK);
        }
        return m_events.Take(code, param1, param2, msTimeout < 0 ? 0 : msTimeout);
    }
    HRESULT FreeEventParams(long code, LONG_PTR param1, LONG_PTR param2) override {
        GraphEvents::FreeParams(code, param1, param2);
        return S_OK;
    }

    HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG*, DWORD) override {
        if ((currentFlags & AM_SEEKING_PositioningBitsMask) == AM_SEEKING_NoPositioning) return S_OK;
        if ((currentFlags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_AbsolutePositioning) return E_NOTIMPL;
        if (!current) return E_POINTER;
        if (*current < 0) return E_INVALIDARG;
        Seek(*current);
        return S_OK;
    }
    HRESULT GetCurrentPosition(LONGLONG* current) override {
        if (!current) return E_POINTER;
        *current = Position();
        return S_OK;
    }
    HRESULT GetDuration(LONGLONG* duration) override {
        if (!duration) return E_POINTER;
        if (m_duration <= 0) return E_NOTIMPL;
        *duration = m_duration;
        return S_OK;
    }

    HRESULT get_Duration(REFTIME* length) override {
        LONGLONG d = 0;
        const HRESULT hr = GetDuration(&d);
        if (SUCCEEDED(hr) && length) *length = static_cast<REFTIME>(d) / 1e7;
        return length ? hr : E_POINTER;
    }
    HRESULT put_CurrentPosition(REFTIME time) override {
        if (!(time >= 0.0)) return E_INVALIDARG;
        Seek(static_cast<LONGLONG>(time * 1e7 + 0.5));
        return S_OK;
    }
    HRESULT get_CurrentPosition(REFTIME* time) override {
        if (!time) return E_POINTER;
        *time = static_cast<REFTIME>(Position()) / 1e7;
        return S_OK;
    }

    HRESULT put_Volume(long volume) override {
        if (volume > 0 || volume < kVolumeSilence) return E_INVALIDARG;
        m_volume = volume;
        return S_OK;
    }
    HRESULT get_Volume(long* volume) override {
        if (!volume) return E_POINTER;
        *volume = m_volume;
        return S_OK;
    }

private:
    friend class ::RefCounted;
    ~WebGraph() override {
        for (IBaseFilter* f : m_filters) f->Release();
    }

    LONGLONG Position() const {
        LONGLONG p = m_state == State_Running ? Now100ns() - m_startedAt : m_position;
        return m_duration > 0 && p > m_duration ? m_duration : p;
    }
    HRESULT Hold(FILTER_STATE state) {
        m_position = Position();
        m_state = state;
        return S_OK;
    }
    void Seek(LONGLONG to) {
        m_position = to;
        m_startedAt = Now100ns() - to;
        m_ended = false;
    }

    RefCounted m_ref;
    std::vector<IBaseFilter*> m_filters;   // each holds a reference
    GraphEvents m_events;
    FILTER_STATE m_state = State_Stopped;
    bool m_built = false;
    bool m_ended = false;
    LONGLONG m_duration = 0;     // 100-ns units; 0 for a video, whose length is not read here
    LONGLONG m_position = 0;     // while not running
    LONGLONG m_startedAt = 0;    // while running: the counter's time at position 0
    long m_volume = 0;
};

}  // namespace

HRESULT CreateFilterGraph(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    auto* graph = new WebGraph();
    const HRESULT hr = graph->QueryInterface(iid, object);
    graph->Release();
    return hr;
}

int LivePipelines() { return 0; }

std::string SoundMutedReason() { return "the browser build has no Web Audio output yet"; }

}  // namespace platform::av
