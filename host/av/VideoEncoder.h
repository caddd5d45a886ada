// Frames and music to a video file through GStreamer: raw frames go in one by one, each lasting exactly
// 1/fps; the music is decoded from a given point and cut to the samples that fall under the frames pushed
// so far, so sound and picture start together and end together. The file appears under its name only
// once finished whole: until then it is NAME.part, locked against a second writer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace host::av {

enum class VideoCodec {
    H264,   // x264 at constant quality, frames in decode order (no B-frames); .mkv or .mp4
    Ffv1,   // lossless; .mkv only
};

struct VideoEncoderSettings {
    std::string path;        // ends in .mkv (Matroska) or .mp4
    VideoCodec codec = VideoCodec::H264;
    unsigned width = 0, height = 0;
    int fps = 60;
    std::string musicPath;   // empty: video only
    double musicStart = 0;   // seconds into the music under the first frame
    std::string title;       // empty: none; else the video track's title tag
};

class VideoEncoder {
public:
    // Null with the reason in `error` when the file or the pipeline cannot be set up, or another process
    // is writing the same file. A music file that cannot be decoded is not an error: the video then has
    // no sound, and SoundProblem() says why.
    static std::unique_ptr<VideoEncoder> Open(const VideoEncoderSettings& settings, std::string* error);
    // Not finished: abandoned.
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    bool HasSound() const;
    const std::string& SoundProblem() const;

    // One frame of BGRX rows, top row first, of the settings' size. Blocks while the encoder is a frame
    // behind. Given `keep`, H.264 rows packed without padding are encoded where they lie, and the encoder
    // holds a copy of `keep` until it is done with them; otherwise they are copied. False once the pipeline
    // has failed (Error() says why).
    bool Push(const std::uint8_t* bgrx, std::size_t stride, std::shared_ptr<const void> keep = nullptr);
    // False once the pipeline has failed, which Push would only find at the next frame.
    bool Healthy();
    // Ends both streams, waits until the file is complete and puts it under its name. False (and no file)
    // when it could not be completed. Later calls do nothing.
    bool Finish();
    // Stops without completing the file and removes what was written. Later calls do nothing.
    void Abandon();
    std::uint64_t FramesPushed() const;
    const std::string& Error() const;

private:
    struct Pipeline;
    explicit VideoEncoder(std::unique_ptr<Pipeline> pipeline);
    std::unique_ptr<Pipeline> m_p;
};

}  // namespace host::av
