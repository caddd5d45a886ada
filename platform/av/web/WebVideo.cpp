/*
 * Feeds the frames of one AVI file to a renderer's input pin whenever it is polled. Connect loads
 * and indexes the file and takes the pins; Poll turns the counter into a stream time, and Deliver
 * decodes the frame due then and hands it on. m_base and m_start together are the clock, so
 * SetPlaying and Seek change them as a pair. The end and the renderer's failures go out through
 * m_events.
 */
#include "platform/av/web/WebVideo.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <iterator>

#include "platform/av/JpegFrame.h"
#include "platform/av/VideoType.h"
#include "platform/win/Windows.h"

namespace platform::av {

WebVideo::~WebVideo() {
    if (m_pInPin) {
        m_pInPin->Disconnect();
        m_pInPin->Release();
    }
    if (m_pOutPin) m_pOutPin->Disconnect();
    if (m_pMemInput) m_pMemInput->Release();
}

HRESULT WebVideo::Connect(FileSourcePin* out, IPin* in, IMemInputPin* memInput) {
    m_path = static_cast<FileSourceFilter*>(out->Filter())->Uri();
    std::ifstream file(m_path, std::ios::binary);
    m_file.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    std::string why = file.bad() ? std::string("it cannot be read") : m_index.Read(m_file.data(), m_file.size());
    if (why.empty() && m_index.Compression() != FourCc("MJPG"))
        why = "its video is not MJPEG, the one kind the page decodes";
    if (!why.empty()) {
        OutputDebugStringA(("lumaris: the video " + m_path + " is not played: " + why).c_str());
        m_file.clear();
        // The caller gave its reference away with the call, so both failing paths release it;
        // after success the destructor does.
        memInput->Release();
        return VFW_E_UNSUPPORTED_STREAM;
    }
    const int w = m_index.Width(), h = m_index.Height();
    const HRESULT hr = ConnectRgb24(out, in, w, h, static_cast<int>(m_index.Rate()), static_cast<int>(m_index.Scale()));
    if (hr == S_OK) {
        m_iPitch = Rgb24Pitch(w);
        m_frame.assign(static_cast<std::size_t>(m_iPitch) * h, 0);
        m_pOutPin = out;
        m_pInPin = in;
        // Unlike memInput, `in` arrives without a reference to keep, so one is taken for the
        // destructor to release.
        in->AddRef();
        m_pMemInput = memInput;
        return S_OK;
    }
    memInput->Release();
    return hr;
}

std::int64_t WebVideo::Now() const {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);   // ns
    return now.QuadPart / 100;
}

std::int64_t WebVideo::Position() const {
    const std::int64_t p = m_bPlaying ? m_base + std::max<std::int64_t>(0, Now() - m_start) : m_base;
    return std::min(p, Duration());
}

void WebVideo::SetPlaying(bool playing) {
    if (playing == m_bPlaying) return;
    // Position needs the old flag and the old m_start, so it comes before both are replaced.
    m_base = Position();
    m_start = Now();
    m_bPlaying = playing;
}

void WebVideo::Seek(std::int64_t position) {
    // With m_base 0, m_start 1000 and a duration of 500, the end fell at 1500. A Seek(0) made at
    // 1530 sets m_start to 1500, so the position is already 30 and the delay costs the loop no
    // time. m_start is moved first because it needs the old m_base.
    if (m_bEndReported && m_bPlaying) {
        // The answer to the end: the stream restarts at the moment it ended.
        m_start += Duration() - m_base;
        m_base = position;
    } else {
        m_base = position;
        m_start = Now();
    }
    m_bEndReported = false;
}

void WebVideo::Poll() {
    if (!m_bPlaying || !m_pMemInput) return;
    const std::int64_t due = m_base + std::max<std::int64_t>(0, Now() - m_start);
    if (due >= Duration()) {
        // A late poll can step over the last frame altogether; delivering it before EC_COMPLETE
        // leaves the final picture on show.
        if (m_shown != m_index.Frames() - 1) Deliver(m_index.Frames() - 1);   // the last frame has had its time
        if (!m_bEndReported) m_events.Push(EC_COMPLETE, S_OK);
        m_bEndReported = true;
        return;
    }
    Deliver(m_index.FrameAt(due));
}

void WebVideo::Deliver(std::size_t frame) {
    // A frame without bytes repeats the one before it.
    std::size_t source = frame;
    while (source > 0 && m_index.At(source).size == 0) --source;
    if (source == m_shown || m_index.At(source).size == 0) return;
    const AviIndex::Frame& f = m_index.At(source);
    const std::string why = DecodeJpegFrame(m_file.data() + f.offset, f.size, m_index.Width(), m_index.Height(), m_iPitch,
                                            m_frame.data());
    // Set before the failure check, so a frame that cannot be decoded is not tried again at the
    // next poll.
    m_shown = source;
    if (!why.empty()) {
        if (!m_bDecodeFailureSaid)
            OutputDebugStringA(("lumaris: a frame of " + m_path + " is not shown (frame " + std::to_string(source) +
                                "): " + why).c_str());
        m_bDecodeFailureSaid = true;
        return;
    }
    // The times are those of the frame asked for, even if the picture is older: when frames 5 and
    // 6 are empty, a seek to 6 can show frame 4's picture with frame 6's times.
    m_sample.Set(m_frame.data(), static_cast<long>(m_frame.size()), m_index.FrameStart(frame), m_index.FrameStart(frame + 1));
    // The renderer's failure concerns that frame only; what it threw goes to the events for the poller.
    try {
        m_pMemInput->Receive(&m_sample);
    } catch (...) {
        m_events.PushFailure(std::current_exception());
    }
}

}  // namespace platform::av
