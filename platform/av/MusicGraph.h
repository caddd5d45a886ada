// The graph RenderFile builds: playbin playing the file's sound (pictures in it, cover art or video, are
// not this graph's business) on the sound output, with its volume in hundredths of a decibel.
#pragma once
#include <string>

#include "platform/av/Pipeline.h"

namespace platform::av {

constexpr long kVolumeSilence = -10000;   // hundredths of a decibel

class MusicGraph final : public Pipeline {
public:
    explicit MusicGraph(GraphEvents& events) : Pipeline(events) {}
    ~MusicGraph() override { Shutdown(); }

    // VFW_E_CANNOT_RENDER without the elements, VFW_E_UNSUPPORTED_STREAM when the file does not preroll.
    HRESULT Render(const std::string& uri);

    // 0 is full volume, kVolumeSilence silence; the caller checks the range.
    HRESULT PutVolume(long volume) override;
    HRESULT GetVolume(long* volume) override;
};

}  // namespace platform::av
