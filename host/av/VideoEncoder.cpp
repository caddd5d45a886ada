// Two pipelines: the writer (appsrc video -> encoder -> muxer -> file, and appsrc audio -> AAC -> muxer)
// and, when there is music, a decoder (file -> decodebin -> 48 kHz stereo S16 -> appsink) that runs only
// as fast as the writer takes its samples. Audio is pushed on the caller's thread after each frame, up to
// the frame's end, so the muxer always holds both streams in step and the audio ends with the last frame.
// Raw frames are the caller's own memory, held until converted, or copies in a pool of two buffers; Push
// waits while the source has two frames queued or the pool none free: the encoder works on its own thread
// while the caller draws the next frame, and an encoder that falls behind holds the caller back instead of
// piling up frames. The file is written as OUT.part, locked against a second writer, and renamed to OUT
// once finished whole; a failed or abandoned file leaves nothing behind.
#include "host/av/VideoEncoder.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "host/os/PartFile.h"

namespace host::av {
namespace {

constexpr int kRate = 48000;                       // audio samples per second (per channel)
constexpr int kChannels = 2;
// An AAC encoder puts priming samples before the first one, and players do not take them off (no container
// here records them): the music is fed from that many samples later, and that much shorter, so what is heard
// at time t is the music at range start + t. voaacenc comes first: avenc_aac brings the whole of libav into
// the process, about 35 MB resident for one audio stream.
struct AacEncoder {
    const char* factory;
    std::uint64_t priming;   // samples per channel
};
constexpr AacEncoder kAacEncoders[] = {{"voaacenc", 1600}, {"avenc_aac", 1024}};
// Raw frames alive at once: one being filled by Push while the source's thread converts the other. A
// frame is free again once converted, before it is encoded, so a third would only wait in between.
constexpr guint kRawFrames = 2;

void DeleteKeep(gpointer keep) { delete static_cast<std::shared_ptr<const void>*>(keep); }
constexpr GstClockTime kFinishTimeout = 600 * GST_SECOND;
constexpr GstClockTime kPrerollTimeout = 20 * GST_SECOND;

std::string ErrorText(GstMessage* message) {
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    std::string text = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return text;
}

// The first error on the bus, or "".
std::string PendingError(GstElement* pipeline) {
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
    gst_object_unref(bus);
    if (!message) return {};
    std::string text = ErrorText(message);
    gst_message_unref(message);
    return text;
}

GstElement* Launch(const std::string& description, std::string* error) {
    GError* parseError = nullptr;
    GstElement* element = gst_parse_launch(description.c_str(), &parseError);
    if (parseError) {
        *error = parseError->message;
        g_error_free(parseError);
        if (element) gst_object_unref(element);
        return nullptr;
    }
    return element;
}

GstElement* Child(GstElement* pipeline, const char* name) {
    GstElement* child = gst_bin_get_by_name(GST_BIN(pipeline), name);
    if (child) gst_object_unref(child);   // the pipeline keeps it alive
    return child;
}

// The first AAC encoder of the list that is installed, or null.
const AacEncoder* FindAacEncoder() {
    for (const AacEncoder& e : kAacEncoders)
        if (GstElementFactory* factory = gst_element_factory_find(e.factory)) {
            gst_object_unref(factory);
            return &e;
        }
    return nullptr;
}

// x264's frame threads each hold frames of their own and share the cores with the renderer, which keeps
// them busy already: one encoding thread per two cores.
unsigned EncoderThreads() { return std::max(1u, std::thread::hardware_concurrency() / 2); }

bool EndsWith(const std::string& text, const char* tail) {
    const std::size_t n = std::strlen(tail);
    if (text.size() < n) return false;
    return std::equal(text.end() - static_cast<std::ptrdiff_t>(n), text.end(), tail,
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

}  // namespace

struct VideoEncoder::Pipeline {
    VideoEncoderSettings settings;
    GstElement* writer = nullptr;
    GstElement* videoSrc = nullptr;
    GstElement* audioSrc = nullptr;   // null: video only
    GstElement* decoder = nullptr;
    GstElement* pcm = nullptr;
    GstBufferPool* framePool = nullptr;   // reused frame buffers: no fresh pages to fault in every frame
    std::unique_ptr<host::os::PartFile> part;   // where the writer writes until the file is whole
    std::uint64_t frames = 0;
    std::uint64_t samplesOut = 0;     // audio samples pushed, per channel
    std::uint64_t firstSample = 0;    // music sample under the first frame
    std::uint64_t priming = 0;        // the AAC encoder's, in samples
    std::int64_t musicPos = -1;       // music sample of pending[pendingAt]; -1 before the first buffer
    std::vector<std::int16_t> pending;
    std::size_t pendingAt = 0;
    bool musicEnded = false;
    bool finished = false;
    std::string error, soundProblem;

    ~Pipeline() {
        if (framePool) {
            gst_buffer_pool_set_active(framePool, FALSE);
            gst_object_unref(framePool);
        }
        for (GstElement* p : {writer, decoder})
            if (p) {
                gst_element_set_state(p, GST_STATE_NULL);
                gst_object_unref(p);
            }
    }

    bool Fail(std::string text) {
        if (error.empty()) error = std::move(text);
        return false;
    }

    bool OpenMusic() {
        std::string problem;
        decoder = Launch("filesrc name=file ! decodebin ! audioconvert ! audioresample ! "
                         "audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=2 ! "
                         "appsink name=pcm sync=false max-buffers=16",
                         &problem);
        if (!decoder) return NoMusic(problem);
        g_object_set(Child(decoder, "file"), "location", settings.musicPath.c_str(), nullptr);
        pcm = Child(decoder, "pcm");
        if (gst_element_set_state(decoder, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE ||
            gst_element_get_state(decoder, nullptr, nullptr, kPrerollTimeout) != GST_STATE_CHANGE_SUCCESS)
            return NoMusic(PendingError(decoder));
        if (settings.musicStart > 0) {
            const auto at = static_cast<gint64>(settings.musicStart * GST_SECOND);
            if (!gst_element_seek_simple(decoder, GST_FORMAT_TIME,
                                         static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), at))
                return NoMusic("cannot seek in the music");
            gst_element_get_state(decoder, nullptr, nullptr, kPrerollTimeout);
        }
        if (gst_element_set_state(decoder, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            return NoMusic(PendingError(decoder));
        firstSample = static_cast<std::uint64_t>(settings.musicStart * kRate + 0.5) + priming;
        return true;
    }

    bool NoMusic(std::string problem) {
        soundProblem = problem.empty() ? "the music cannot be decoded" : std::move(problem);
        if (decoder) {
            gst_element_set_state(decoder, GST_STATE_NULL);
            gst_object_unref(decoder);
        }
        decoder = nullptr;
        pcm = nullptr;
        return false;
    }

    // The next decoded block into `pending`. False at the end of the music.
    bool PullMusic() {
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(pcm), kPrerollTimeout);
        if (!sample) return false;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            pending.assign(reinterpret_cast<const std::int16_t*>(map.data),
                           reinterpret_cast<const std::int16_t*>(map.data) + map.size / sizeof(std::int16_t));
            pendingAt = 0;
            gst_buffer_unmap(buffer, &map);
            if (musicPos < 0)
                musicPos = GST_BUFFER_PTS_IS_VALID(buffer)
                               ? static_cast<std::int64_t>(gst_util_uint64_scale_round(GST_BUFFER_PTS(buffer), kRate, GST_SECOND))
                               : static_cast<std::int64_t>(firstSample);
        }
        gst_sample_unref(sample);
        return true;
    }

    bool PushAudio(const std::int16_t* samples, std::uint64_t count) {
        const gsize bytes = count * kChannels * sizeof(std::int16_t);
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
        if (samples)
            gst_buffer_fill(buffer, 0, samples, bytes);
        else
            gst_buffer_memset(buffer, 0, 0, bytes);
        const GstClockTime pts = gst_util_uint64_scale(samplesOut, GST_SECOND, kRate);
        samplesOut += count;
        GST_BUFFER_PTS(buffer) = pts;
        GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(samplesOut, GST_SECOND, kRate) - pts;
        return gst_app_src_push_buffer(GST_APP_SRC(audioSrc), buffer) == GST_FLOW_OK;
    }

    // Audio up to `target` samples from the start: the music from firstSample on, cut to the sample.
    bool PumpAudio(std::uint64_t target) {
        if (!audioSrc) return true;
        while (samplesOut < target && !musicEnded) {
            if (pendingAt >= pending.size()) {
                if (!PullMusic()) musicEnded = true;
                continue;
            }
            const std::uint64_t available = (pending.size() - pendingAt) / kChannels;
            const auto want = static_cast<std::int64_t>(firstSample + samplesOut);
            if (musicPos < want) {   // decoded from before the start: drop
                const std::uint64_t drop = std::min<std::uint64_t>(available, static_cast<std::uint64_t>(want - musicPos));
                pendingAt += drop * kChannels;
                musicPos += static_cast<std::int64_t>(drop);
                continue;
            }
            if (musicPos > want) {   // the decoder started late: silence until the music's sample
                const std::uint64_t gap = std::min<std::uint64_t>(static_cast<std::uint64_t>(musicPos - want), target - samplesOut);
                if (!PushAudio(nullptr, gap)) return false;
                continue;
            }
            const std::uint64_t n = std::min<std::uint64_t>(available, target - samplesOut);
            if (!PushAudio(pending.data() + pendingAt, n)) return false;
            pendingAt += n * kChannels;
            musicPos += static_cast<std::int64_t>(n);
        }
        return true;
    }

    // The encoder's input that ends with the last frame pushed.
    std::uint64_t SamplesUnderFrames() const {
        const std::uint64_t n = gst_util_uint64_scale(frames, kRate, static_cast<guint64>(settings.fps));
        return n > priming ? n - priming : 0;
    }
};

VideoEncoder::VideoEncoder(std::unique_ptr<Pipeline> pipeline) : m_p(std::move(pipeline)) {}

VideoEncoder::~VideoEncoder() { Abandon(); }

std::unique_ptr<VideoEncoder> VideoEncoder::Open(const VideoEncoderSettings& settings, std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    const bool mkv = EndsWith(settings.path, ".mkv");
    if (!mkv && !EndsWith(settings.path, ".mp4")) {
        *error = "the file name must end in .mkv or .mp4";
        return nullptr;
    }
    if (settings.codec == VideoCodec::Ffv1 && !mkv) {
        *error = "lossless video goes in .mkv only";
        return nullptr;
    }
    if (settings.width == 0 || settings.height == 0 || settings.fps <= 0) {
        *error = "no frame size or rate";
        return nullptr;
    }
    auto p = std::make_unique<Pipeline>();
    p->settings = settings;
    p->part = host::os::PartFile::Claim(settings.path, host::os::PartFile::Kind::File, error);
    if (!p->part) return nullptr;
    const AacEncoder* aac = FindAacEncoder();
    if (settings.musicPath.empty()) {
        p->soundProblem = "no music file given";
    } else if (!aac) {
        p->soundProblem = "no AAC encoder is installed";
    } else {
        p->priming = aac->priming;
        p->OpenMusic();
    }

    // The quantiser fixes the quality (18: visually lossless); the preset only trades file size for time.
    // In this mode x264enc would also cap the rate at its "bitrate" (2 Mbit/s), a third to a half of what
    // the production takes at 800 x 600: an empty rate buffer turns the cap off. ultrafast takes about a
    // third less CPU than superfast for files 10 to 20 % larger, and the encoder shares the cores with a
    // software renderer. No B-frames: x264 holds a frame and its lookahead per B-frame (18 MB
    // at 800 x 600) for files about 4 % smaller, and frames in decode order let a part that Matroska keeps
    // without decode times be remuxed into an .mp4. The frames go in as NV12, x264's own layout of 4:2:0:
    // videoconvert makes it from BGRx five times faster than I420 (0.5 against 2.3 ms a frame at 800 x 600),
    // with the same samples, and x264 then copies it as it is.
    const std::string encoder =
        settings.codec == VideoCodec::Ffv1
            ? "avenc_ffv1"
            : "video/x-raw,format=NV12 ! x264enc speed-preset=ultrafast pass=qual quantizer=18 vbv-buf-capacity=0 key-int-max=" +
                  std::to_string(settings.fps * 2) + " bframes=0 threads=" + std::to_string(EncoderThreads());
    // The source's own streaming thread converts and encodes: no queue in between to hold more raw frames.
    std::string description = "appsrc name=video format=time ! videoconvert ! " + encoder + " ! queue ! " +
                              (mkv ? "matroskamux" : "mp4mux") + " name=mux ! filesink name=sink";
    if (p->decoder)
        description += std::string(" appsrc name=audio format=time ! audioconvert ! ") + aac->factory +
                       " bitrate=192000 ! queue ! mux.";
    p->writer = Launch(description, error);
    if (!p->writer) return nullptr;
    g_object_set(Child(p->writer, "sink"), "location", p->part->WritePath().c_str(), nullptr);

    p->videoSrc = Child(p->writer, "video");
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", G_TYPE_INT,
                                        static_cast<int>(settings.width), "height", G_TYPE_INT,
                                        static_cast<int>(settings.height), "framerate", GST_TYPE_FRACTION,
                                        settings.fps, 1, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1,
                                        "interlace-mode", G_TYPE_STRING, "progressive", nullptr);
    g_object_set(p->videoSrc, "caps", caps, "max-bytes",
                 static_cast<guint64>(settings.width) * settings.height * 4 * kRawFrames, nullptr);
    p->framePool = gst_buffer_pool_new();
    GstStructure* config = gst_buffer_pool_get_config(p->framePool);
    gst_buffer_pool_config_set_params(config, caps, settings.width * settings.height * 4, kRawFrames, kRawFrames);
    if (!gst_buffer_pool_set_config(p->framePool, config) || !gst_buffer_pool_set_active(p->framePool, TRUE)) {
        gst_object_unref(p->framePool);
        p->framePool = nullptr;
    }
    gst_caps_unref(caps);
    if (p->decoder) {
        p->audioSrc = Child(p->writer, "audio");
        caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout", G_TYPE_STRING,
                                   "interleaved", "rate", G_TYPE_INT, kRate, "channels", G_TYPE_INT, kChannels,
                                   "channel-mask", GST_TYPE_BITMASK, static_cast<guint64>(0x3), nullptr);
        g_object_set(p->audioSrc, "caps", caps, "max-bytes", static_cast<guint64>(0), nullptr);
        gst_caps_unref(caps);
    }
    if (gst_element_set_state(p->writer, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        *error = PendingError(p->writer);
        if (error->empty()) *error = "the pipeline does not start";
        return nullptr;
    }
    if (!settings.title.empty()) {
        // Ahead of the first frame, so the muxer has it when it writes the track's header.
        GstTagList* tags = gst_tag_list_new(GST_TAG_TITLE, settings.title.c_str(), nullptr);
        gst_element_send_event(p->videoSrc, gst_event_new_tag(tags));
    }
    return std::unique_ptr<VideoEncoder>(new VideoEncoder(std::move(p)));
}

bool VideoEncoder::HasSound() const { return m_p->audioSrc != nullptr; }
const std::string& VideoEncoder::SoundProblem() const { return m_p->soundProblem; }
std::uint64_t VideoEncoder::FramesPushed() const { return m_p->frames; }
const std::string& VideoEncoder::Error() const { return m_p->error; }

bool VideoEncoder::Healthy() {
    Pipeline& p = *m_p;
    if (std::string e = PendingError(p.writer); !e.empty()) p.Fail(e);
    return p.error.empty();
}

bool VideoEncoder::Push(const std::uint8_t* bgrx, std::size_t stride, std::shared_ptr<const void> keep) {
    Pipeline& p = *m_p;
    if (p.finished || !p.error.empty()) return false;
    // Wait for a free frame while the encoder is behind, watching for a failed pipeline (one that died
    // holding the pool's buffers would never give them back).
    guint64 limit = 0;
    g_object_get(p.videoSrc, "max-bytes", &limit, nullptr);
    const std::size_t row = static_cast<std::size_t>(p.settings.width) * 4;
    GstBuffer* buffer = nullptr;
    GstBufferPoolAcquireParams dontWait{};
    dontWait.flags = GST_BUFFER_POOL_ACQUIRE_FLAG_DONTWAIT;
    // H.264 takes NV12, so the converter lets go of a frame as soon as it is converted; the lossless
    // encoder takes BGRx as it is and holds frames of its own for a while, so it gets copies.
    const bool wrap = keep && stride == row && p.settings.codec == VideoCodec::H264;
    for (;;) {
        if (std::string e = PendingError(p.writer); !e.empty()) return p.Fail(e);
        if (gst_app_src_get_current_level_bytes(GST_APP_SRC(p.videoSrc)) < limit) {
            if (wrap)
                buffer = gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, const_cast<std::uint8_t*>(bgrx),
                                                     row * p.settings.height, 0, row * p.settings.height,
                                                     new std::shared_ptr<const void>(std::move(keep)), DeleteKeep);
            else if (!p.framePool)
                buffer = gst_buffer_new_allocate(nullptr, row * p.settings.height, nullptr);
            else if (gst_buffer_pool_acquire_buffer(p.framePool, &buffer, &dontWait) != GST_FLOW_OK)
                buffer = nullptr;
            if (buffer) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!wrap) {
        GstMapInfo map;
        if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
            gst_buffer_unref(buffer);
            return p.Fail("out of memory");
        }
        for (unsigned y = 0; y < p.settings.height; ++y) std::memcpy(map.data + y * row, bgrx + y * stride, row);
        gst_buffer_unmap(buffer, &map);
    }
    const auto fps = static_cast<guint64>(p.settings.fps);
    const GstClockTime pts = gst_util_uint64_scale(p.frames, GST_SECOND, fps);
    ++p.frames;
    GST_BUFFER_PTS(buffer) = pts;
    GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(p.frames, GST_SECOND, fps) - pts;
    if (gst_app_src_push_buffer(GST_APP_SRC(p.videoSrc), buffer) != GST_FLOW_OK) return p.Fail("the video stream stopped");
    if (!p.PumpAudio(p.SamplesUnderFrames())) return p.Fail("the audio stream stopped");
    return true;
}

bool VideoEncoder::Finish() {
    Pipeline& p = *m_p;
    if (p.finished) return p.error.empty();
    p.finished = true;
    if (p.error.empty()) p.PumpAudio(p.SamplesUnderFrames());
    gst_app_src_end_of_stream(GST_APP_SRC(p.videoSrc));
    if (p.audioSrc) gst_app_src_end_of_stream(GST_APP_SRC(p.audioSrc));
    GstBus* bus = gst_element_get_bus(p.writer);
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, kFinishTimeout, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    gst_object_unref(bus);
    if (!message)
        p.Fail("the file was not finished in time");
    else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
        p.Fail(ErrorText(message));
    if (message) gst_message_unref(message);
    gst_element_set_state(p.writer, GST_STATE_NULL);
    if (p.decoder) gst_element_set_state(p.decoder, GST_STATE_NULL);
    std::string placeError;
    if (p.error.empty() && !p.part->Commit(&placeError)) p.Fail(placeError);
    p.part.reset();   // not committed: removed
    return p.error.empty();
}

void VideoEncoder::Abandon() {
    Pipeline& p = *m_p;
    if (p.finished) return;
    p.finished = true;
    p.Fail("the file was abandoned unfinished");
    gst_element_set_state(p.writer, GST_STATE_NULL);
    if (p.decoder) gst_element_set_state(p.decoder, GST_STATE_NULL);
    p.part.reset();
}

}  // namespace host::av
