// The graph's source for one file, as AddSourceFilter adds it: a filter of the asynchronous file reader's
// class whose one output pin, "Output", is where Connect starts. It only carries the file's URI; the video
// graph reads the file itself.
#pragma once
#include <string>

#include "platform/av/BaseClasses.h"

namespace platform::av {

class FileSourcePin final : public CBasePin {
public:
    explicit FileSourcePin(CBaseFilter* filter) : CBasePin(filter, u"Output", PINDIR_OUTPUT) {}
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
};

class FileSourceFilter final : public CBaseFilter {
public:
    explicit FileSourceFilter(std::string uri);

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }
    const std::string& Uri() const { return m_uri; }

private:
    FileSourcePin m_pin;
    std::string m_uri;
};

}  // namespace platform::av
