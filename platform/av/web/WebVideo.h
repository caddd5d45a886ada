// The browser's video graph: the AVI file read whole, indexed by AviIndex and decoded frame by frame with
// stb_image on the main thread, at each GetEvent (the renderer's per-frame poll). The stream's clock is the
// performance counter (the fixed-step one in deterministic runs), as the native frame-clocked graph's: the
// frame shown is the one due at the counter's time since the last Run or seek, and a seek made in answer to
// the end takes effect at the moment the stream ended, so a looping video keeps the clock's pace.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/av/AviIndex.h"
#include "platform/av/FileSource.h"
#include "platform/av/GraphEvents.h"
#include "platform/av/VideoSample.h"

namespace platform::av {

class WebVideo {
public:
    explicit WebVideo(GraphEvents& events) : m_events(events) {}
    ~WebVideo();
    WebVideo(const WebVideo&) = delete;
    WebVideo& operator=(const WebVideo&) = delete;

    // Reads and indexes the source's file and agrees a type with `in`, whose IMemInputPin `memInput` is handed
    // over with its reference either way. A file refused says why once, through OutputDebugStringA.
    HRESULT Connect(FileSourcePin* out, IPin* in, IMemInputPin* memInput);

    void SetPlaying(bool playing);
    void Seek(std::int64_t position);        // 100 ns
    std::int64_t Position() const;           // 100 ns, at most the duration
    std::int64_t Duration() const { return m_index.Duration(); }
    void Poll();

private:
    std::int64_t Now() const;                // the performance counter in 100 ns
    void Deliver(std::size_t frame);

    GraphEvents& m_events;
    std::string m_path;
    std::vector<std::uint8_t> m_file;        // the whole AVI; the index points into it
    AviIndex m_index;
    FileSourcePin* m_pOutPin = nullptr;
    IPin* m_pInPin = nullptr;                // holds a reference
    IMemInputPin* m_pMemInput = nullptr;     // holds a reference
    int m_iPitch = 0;
    std::vector<std::uint8_t> m_frame;       // bottom-up BGR of the frame on show
    VideoSample m_sample;

    bool m_bPlaying = false;
    std::int64_t m_base = 0;                 // stream time at m_start
    std::int64_t m_start = 0;                // counter time (100 ns) when the stream was at m_base
    std::size_t m_shown = SIZE_MAX;          // the frame in m_frame; SIZE_MAX: none yet
    bool m_bEndReported = false;             // EC_COMPLETE sent, no seek since
    bool m_bDecodeFailureSaid = false;
};

}  // namespace platform::av
