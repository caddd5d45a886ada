// The frame the video graph hands to the renderer: one object per graph, pointed at the graph's frame
// buffer again for every frame, valid for the duration of that Receive call.
#pragma once
#include <atomic>

#include "platform/av/DShow.h"

namespace platform::av {

class VideoSample final : public IMediaSample {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return ++m_ref; }
    ULONG Release() override { return --m_ref; }   // lives as long as its graph
    HRESULT GetPointer(BYTE** buffer) override;
    long GetSize() override { return m_size; }
    long GetActualDataLength() override { return m_size; }
    // VFW_S_NO_STOP_TIME with end = start + 1 when the frame has no duration.
    HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;

    void Set(BYTE* data, long size, REFERENCE_TIME start, REFERENCE_TIME end);

private:
    std::atomic<ULONG> m_ref{1};
    BYTE* m_data = nullptr;
    long m_size = 0;
    REFERENCE_TIME m_start = -1;   // -1: not known
    REFERENCE_TIME m_end = -1;
};

}  // namespace platform::av
