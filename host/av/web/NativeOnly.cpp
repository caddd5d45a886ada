// The browser build's stand-ins for the native services that stand on GStreamer: a capture's encoder never
// opens (captures are native-only, and the page offers no --capture), and the music's peaks for the panel's
// waveform are not read, so the panel draws no waveform.
#include "host/av/AudioPeaks.h"
#include "host/av/VideoEncoder.h"

namespace host::av {

struct VideoEncoder::Pipeline {};

std::unique_ptr<VideoEncoder> VideoEncoder::Open(const VideoEncoderSettings&, std::string* error) {
    if (error) *error = "capturing to a video file is only in the native program";
    return nullptr;
}
VideoEncoder::~VideoEncoder() = default;
bool VideoEncoder::HasSound() const { return false; }
const std::string& VideoEncoder::SoundProblem() const { return Error(); }
bool VideoEncoder::Push(const std::uint8_t*, std::size_t, std::shared_ptr<const void>) { return false; }
bool VideoEncoder::Healthy() { return false; }
bool VideoEncoder::Finish() { return false; }
void VideoEncoder::Abandon() {}
std::uint64_t VideoEncoder::FramesPushed() const { return 0; }
const std::string& VideoEncoder::Error() const {
    static const std::string s_error = "capturing to a video file is only in the native program";
    return s_error;
}

std::vector<float> ReadAudioPeaks(const std::string&, double, const std::atomic<bool>*) { return {}; }

}  // namespace host::av
