// The graph RenderFile builds: the file's first sound stream decoded (uridecodebin, audio/x-raw only), through
// a volume in hundredths of a decibel, to the sound output. Nothing else in the file is this graph's
// business: pictures in it (cover art, a video, a picture file given as music) are never decoded to a
// display, so no video output is ever made; a file without sound fails to render.
#pragma once
#include <string>

#include "platform/av/Pipeline.h"

namespace platform::av {

constexpr long kVolumeSilence = -10000;   // hundredths of a decibel

class MusicGraph final : public Pipeline {
public:
    explicit MusicGraph(GraphEvents& events) : Pipeline(events) {}
    ~MusicGraph() override { Shutdown(); }

    // VFW_E_CANNOT_RENDER without the elements, VFW_E_UNSUPPORTED_STREAM when the file has no sound or does
    // not preroll.
    HRESULT Render(const std::string& uri);

    // 0 is full volume, kVolumeSilence silence; the caller checks the range.
    HRESULT PutVolume(long volume) override;
    HRESULT GetVolume(long* volume) override;

private:
    GstElement* m_volume = nullptr;      // owned by the pipeline
};

}  // namespace platform::av
