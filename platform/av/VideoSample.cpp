/*
 * Set stores a buffer pointer, a size and two times, and the getters answer from them. GetPointer
 * hands out the stored pointer without copying, so its content changes when the owner refills the
 * buffer.
 */
#include "platform/av/VideoSample.h"

namespace platform::av {

HRESULT VideoSample::QueryInterface(REFIID iid, void** object) {
    return platform::win::AnswerQueryInterface(this, iid, object, {{&IID_IMediaSample, static_cast<IMediaSample*>(this)}});
}

HRESULT VideoSample::GetPointer(BYTE** buffer) {
    if (!buffer) return E_POINTER;
    *buffer = m_data;
    return S_OK;
}

HRESULT VideoSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
    if (!start || !end) return E_POINTER;
    if (m_start < 0) return VFW_E_SAMPLE_TIME_NOT_SET;
    *start = m_start;
    // Without an end, a start of 500 is reported as 500 to 501.
    if (m_end < 0) {
        *end = m_start + 1;
        return VFW_S_NO_STOP_TIME;
    }
    *end = m_end;
    return S_OK;
}

void VideoSample::Set(BYTE* data, long size, REFERENCE_TIME start, REFERENCE_TIME end) {
    m_data = data;
    m_size = size;
    m_start = start;
    m_end = end;
}

}  // namespace platform::av
