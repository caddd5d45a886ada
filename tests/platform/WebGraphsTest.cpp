// The browser's music and video graphs, built natively: the music's position on the counter while nothing
// sounds and the heard one while it does, what the sound is told at Run, Stop and seeks, its end and its
// volume (against a stand-in for WebAudio.js, the page's side); the video's frames at the fixed-step
// clock's times, its end, the answer to it and files it refuses, with the reason.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "core/ComRef.h"
#include "platform/av/BaseClasses.h"
#include "platform/av/web/WebMusic.h"
#include "platform/av/web/WebVideo.h"
#include "platform/win/Platform.h"
#include "support/MediaFiles.h"
#include "tools/kit/Avi.h"

namespace platform::win {
void AdvanceFixedClock();   // what each PeekMessageA does to the fixed-step clock
}

namespace {

// The page's side, as WebMusic sees it.
struct Page {
    // While false, lumaris_audio_open hands out 0 instead of a track.
    bool available = true;
    // Tracks count from 1, which leaves 0 free to mean that none was opened.
    int nextTrack = 1;
    std::vector<std::string> calls;   // "play 0.50", "stop", "volume 0.10", ...
    double heard = -1.0;              // seconds; -1: nothing sounds
} g_page;

// Two decimals make the logged numbers exact strings to compare: a quarter of a second is "0.25",
// and a gain of 0.00001 is "0.00".
std::string Fixed(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

}  // namespace

extern "C" {
// These definitions have C linkage because the page's functions are called by their plain C names.
// The track number is ignored, so the log cannot tell two tracks apart and a test keeps to one
// WebMusic.
int lumaris_audio_available() { return g_page.available; }
int lumaris_audio_open(const char*) { return g_page.available ? g_page.nextTrack++ : 0; }
void lumaris_audio_play(int, double seconds) { g_page.calls.push_back("play " + Fixed(seconds)); }
void lumaris_audio_stop(int) { g_page.calls.push_back("stop"); }
void lumaris_audio_volume(int, double gain) { g_page.calls.push_back("volume " + Fixed(gain)); }
double lumaris_audio_position(int) { return g_page.heard; }
void lumaris_audio_close(int) { g_page.calls.push_back("close"); }
}

namespace {

using platform::av::WebMusic;
using platform::av::WebVideo;
constexpr std::int64_t kSecond = 10'000'000;   // 100 ns

void Step(int frames) {   // 10 ms each
    for (int i = 0; i < frames; ++i) platform::win::AdvanceFixedClock();
}

class WebGraphsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // g_page is a global, so a call log or a heard time left by one test would otherwise show
        // up in the next.
        g_page = Page();
        // This is in nanoseconds, 10 ms a step. It has the same digits as kSecond, which counts
        // units of 100 ns, so the two must not be swapped.
        platform::win::SetFixedStep(10'000'000);
    }
    // The clock and the debug output outlive the fixture. The output has to be replaced because
    // one test installs a lambda that refers to its own local vector.
    void TearDown() override {
        platform::win::SetFixedStep(0);
        platform::win::SetDebugOutput({});
    }
    // An MP3 of `seconds` as far as its length goes: one MPEG-1 layer III frame header at 128 kbit/s.
    std::string Mp3(double seconds) {
        // 128 kbit/s is 16000 bytes a second, so 10 seconds make 160000 bytes. All but the header
        // is zero, so the length can only come from the file's size and the header's bit rate, not
        // from counting frames.
        std::vector<char> bytes(static_cast<std::size_t>(seconds * 16000), 0);
        bytes[0] = '\xFF', bytes[1] = '\xFB', bytes[2] = '\x90';
        // The temporary stream closes at the end of the statement, so the whole file is on disk
        // before the path is returned.
        std::ofstream(m_dir / "music.mp3", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return m_dir / "music.mp3";
    }
    testmedia::TempDir m_dir;
};

TEST_F(WebGraphsTest, TheMusicRunsOnTheCounterUntilItSoundsAndThenIsWhereItIsHeard) {
    WebMusic music;
    ASSERT_TRUE(music.Render(Mp3(10)));
    EXPECT_EQ(music.Duration(), 10 * kSecond);
    music.SetPlaying(true);
    Step(50);
    EXPECT_EQ(music.Position(), kSecond / 2) << "silent: the counter's half second";
    // The counter stands at 0.5 s here, so the two sources disagree and the next check shows which
    // one wins.
    g_page.heard = 0.25;
    EXPECT_EQ(music.Position(), kSecond / 4) << "sounding: where it is heard";
    music.SetPlaying(false);
    // The page reports nothing any more, so the 0.25 s can only come from what the music itself
    // has kept.
    g_page.heard = -1.0;
    // These 50 steps pass while stopped and must not count: after the restart the position is 0.25
    // s plus 10 steps, 0.35 s.
    Step(50);
    EXPECT_EQ(music.Position(), kSecond / 4) << "held where it was heard";
    music.SetPlaying(true);
    Step(10);
    EXPECT_EQ(music.Position(), kSecond / 4 + kSecond / 10);
    EXPECT_EQ(g_page.calls, (std::vector<std::string>{"play 0.00", "stop", "play 0.25"}));
}

TEST_F(WebGraphsTest, ASeekRestartsTheSoundThereOnlyWhilePlaying) {
    WebMusic music;
    ASSERT_TRUE(music.Render(Mp3(10)));
    // A seek while stopped only stores the place. The later start picks it up, which is why the
    // first call logged is "play 3.00".
    music.Seek(3 * kSecond);
    EXPECT_TRUE(g_page.calls.empty()) << "stopped: nothing sounds, nothing to move";
    EXPECT_EQ(music.Position(), 3 * kSecond);
    music.SetPlaying(true);
    Step(20);
    // The 20 steps played before this seek are dropped and counting starts again at 7 s, giving
    // 7.1 s after 10 more. The sound is moved by a second play alone, with no stop in between.
    music.Seek(7 * kSecond);
    Step(10);
    EXPECT_EQ(music.Position(), 7 * kSecond + kSecond / 10);
    EXPECT_EQ(g_page.calls, (std::vector<std::string>{"play 3.00", "play 7.00"}));
}

TEST_F(WebGraphsTest, TheMusicsEndIsSaidOnceAndASeekBringsItBack) {
    WebMusic music;
    ASSERT_TRUE(music.Render(Mp3(1)));
    music.SetPlaying(true);
    Step(99);
    EXPECT_FALSE(music.Ended());
    // 99 and 5 steps make 1.04 s, past the 1 s length, so the position is clamped.
    Step(5);
    EXPECT_EQ(music.Position(), kSecond) << "at most the length";
    EXPECT_TRUE(music.Ended());
    // Reading the end clears it, so a caller that drops a true answer does not get it again until
    // a seek.
    EXPECT_FALSE(music.Ended());
    // The music is still playing, so no new SetPlaying is needed. Exactly 100 steps then reach
    // 1.00 s, and being at the length already counts as the end.
    music.Seek(0);
    EXPECT_FALSE(music.Ended());
    Step(100);
    EXPECT_TRUE(music.Ended());
}

TEST_F(WebGraphsTest, TheVolumeIsAGainAndTheGraphKeepsItsValue) {
    WebMusic music;
    ASSERT_TRUE(music.Render(Mp3(1)));
    // Volumes are hundredths of a decibel, so the gain is 10 to the power of volume / 2000: -2000
    // gives 0.10, and -10000 gives at most 0.00001, which is logged as 0.00.
    for (const long volume : {0L, -2000L, -10000L}) music.SetVolume(volume);
    EXPECT_EQ(music.Volume(), -10000);
    EXPECT_EQ(g_page.calls, (std::vector<std::string>{"volume 1.00", "volume 0.10", "volume 0.00"}));
}

TEST_F(WebGraphsTest, WithoutWebAudioTheMusicKeepsItsTimeInSilenceAndSaysWhy) {
    g_page.available = false;
    EXPECT_EQ(platform::av::WebMusicMutedReason(), "the browser offers no Web Audio");
    WebMusic music;
    // Rendering still succeeds without a track, so the music has a length and a running position
    // for its callers.
    ASSERT_TRUE(music.Render(Mp3(5)));
    music.SetPlaying(true);
    Step(30);
    EXPECT_EQ(music.Position(), 3 * kSecond / 10);
    EXPECT_TRUE(g_page.calls.empty());
    // The reason is worked out at each call, not remembered from the first one.
    g_page.available = true;
    EXPECT_EQ(platform::av::WebMusicMutedReason(), "");
}

TEST_F(WebGraphsTest, AFileThatIsNoMp3IsNotRendered) {
    std::ofstream(m_dir / "text.mp3") << "no frames here";
    WebMusic music;
    EXPECT_FALSE(music.Render(m_dir / "text.mp3"));
    EXPECT_FALSE(music.Render(m_dir / "missing.mp3"));
}

// Records the frames it is given: the first texel's colour and the sample's times.
const CLSID kRecorderClsid = {0x5eb1a001, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};
class CRecorder : public CBaseVideoRenderer {
public:
    CRecorder() : CBaseVideoRenderer(kRecorderClsid, nullptr, nullptr, &m_hr) {}
    struct Frame {
        BYTE blue, green, red;
        REFERENCE_TIME start, end;
    };
    // Only 24-bit RGB is accepted, because DoRenderSample reads the first three bytes as blue,
    // green and red.
    HRESULT CheckMediaType(const CMediaType* pmt) override {
        return *pmt->FormatType() == FORMAT_VideoInfo && *pmt->Subtype() == MEDIASUBTYPE_RGB24 ? S_OK : E_FAIL;
    }
    HRESULT SetMediaType(const CMediaType* pmt) override {
        type = *pmt;
        return S_OK;
    }
    // The texel and times are copied out and the sample is not kept. One texel is enough because
    // each test frame is a single flat colour.
    HRESULT DoRenderSample(IMediaSample* sample) override {
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        Frame f{data[0], data[1], data[2], 0, 0};
        sample->GetTime(&f.start, &f.end);
        frames.push_back(f);
        return S_OK;
    }
    std::vector<Frame> frames;
    CMediaType type;

private:
    HRESULT m_hr = S_OK;
};

// Joins a file source to a recorder through WebVideo. Members are destroyed in reverse order, so
// `video` goes while both filters and `events`, which it was given by reference, still exist. Keep
// it declared after them.
struct Connected {
    platform::av::GraphEvents events;
    CComRef<CRecorder> renderer;
    CComRef<IBaseFilter> source;
    WebVideo video{events};   // goes first: it disconnects the pins
    HRESULT hr = E_FAIL;

    explicit Connected(const std::string& path) {
        // The AddRef makes the reference that `renderer` owns from here on, since storing through
        // Out() adds none. The source below is handled the same way.
        auto* r = new CRecorder;
        r->AddRef();
        *renderer.Out() = r;
        auto* s = new platform::av::FileSourceFilter(path);
        s->AddRef();
        *source.Out() = s;
        CComRef<IPin> out, in;
        source->FindPin(u"Output", out.Out());
        renderer->FindPin(u"In", in.Out());
        IMemInputPin* memInput = nullptr;
        in->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&memInput));
        // The result is kept rather than asserted, as a refusal is the expected outcome in one of
        // the tests.
        hr = video.Connect(static_cast<platform::av::FileSourcePin*>(out.Get()), in.Get(), memInput);
    }
    // Takes one event without waiting and frees its parameters. 0 stands for an empty queue.
    long TakeEvent() {
        long code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        if (FAILED(events.Take(&code, &p1, &p2, 0))) return 0;
        platform::av::GraphEvents::FreeParams(code, p1, p2);
        return code;
    }
};

// Four frames of 16 x 16 at 10 fps: red, green, blue, white.
std::string FourFrames(const testmedia::TempDir& dir) {
    kit::AviWriter avi(16, 16, 10, 8000);
    // Each frame carries 800 silent samples, a tenth of a second at 8000 a second, so sound and
    // picture have equal length.
    for (const kit::Rgb c : {kit::Rgb(1, 0, 0), kit::Rgb(0, 1, 0), kit::Rgb(0, 0, 1), kit::Rgb(1, 1, 1)})
        avi.AddFrame(kit::EncodeJpeg(kit::Image(16, 16, c), 95), std::vector<std::int16_t>(800, 0));
    const kit::Bytes bytes = avi.Finish();
    std::ofstream(dir / "four.avi", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return dir / "four.avi";
}

// JPEG does not return exact colours, so the limits leave room: (254, 0, 0) is still red, while a
// channel between 50 and 200 gives -1.
int Colour(const CRecorder::Frame& f) {   // 0 red, 1 green, 2 blue, 3 white, -1 none of them
    const auto on = [](BYTE v) { return v > 200; };
    const auto off = [](BYTE v) { return v < 50; };
    if (on(f.red) && off(f.green) && off(f.blue)) return 0;
    if (off(f.red) && on(f.green) && off(f.blue)) return 1;
    if (off(f.red) && off(f.green) && on(f.blue)) return 2;
    if (on(f.red) && on(f.green) && on(f.blue)) return 3;
    return -1;
}

TEST_F(WebGraphsTest, TheVideoShowsTheFrameDueAtTheClocksTimeAndLoopsAtItsPace) {
    Connected g(FourFrames(m_dir));
    ASSERT_EQ(g.hr, S_OK);
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(g.renderer->type.Format());
    EXPECT_EQ(vih->bmiHeader.biWidth, 16);
    EXPECT_EQ(vih->AvgTimePerFrame, kSecond / 10);
    EXPECT_EQ(g.video.Duration(), 4 * kSecond / 10);

    g.video.Poll();
    EXPECT_TRUE(g.renderer->frames.empty()) << "stopped: nothing is due";
    g.video.SetPlaying(true);
    struct Due {
        int steps;    // 10 ms each, before the poll
        int colour;   // of the frame delivered, or -1 for none
    };
    // The polls fall at 0, 0.05, 0.10 and 0.35 s, where frames 0, 0, 1 and 3 are due. Frame 2 is
    // skipped, not delivered late: a poll hands over at most the one frame due now.
    for (const Due d : {Due{0, 0}, Due{5, -1}, Due{5, 1}, Due{25, 3}}) {
        const std::size_t before = g.renderer->frames.size();
        Step(d.steps);
        g.video.Poll();
        if (d.colour < 0) {
            EXPECT_EQ(g.renderer->frames.size(), before) << "the same frame is not delivered twice";
        } else {
            ASSERT_EQ(g.renderer->frames.size(), before + 1);
            EXPECT_EQ(Colour(g.renderer->frames.back()), d.colour) << "after " << d.steps;
        }
    }
    // The sample's times are the frame's own span, 0.3 to 0.4 s, not the 0.35 s at which it was
    // polled.
    EXPECT_EQ(g.renderer->frames.back().start, 3 * kSecond / 10);
    EXPECT_EQ(g.renderer->frames.back().end, 4 * kSecond / 10);
    EXPECT_EQ(g.TakeEvent(), 0);
    Step(10);   // 0.45 s: the end was at 0.4 s
    g.video.Poll();
    EXPECT_EQ(g.TakeEvent(), EC_COMPLETE);
    g.video.Poll();
    EXPECT_EQ(g.TakeEvent(), 0) << "said once";
    // The answer to the end restarts the stream at the moment it ended: 50 ms ago, so frame 0 is due and
    // frame 1 comes 50 ms later, not 100.
    g.video.Seek(0);
    g.video.Poll();
    EXPECT_EQ(Colour(g.renderer->frames.back()), 0);
    Step(5);
    g.video.Poll();
    EXPECT_EQ(Colour(g.renderer->frames.back()), 1);
    // 50 ms carried over from the end and 50 ms stepped make 0.1 s.
    EXPECT_EQ(g.video.Position(), kSecond / 10);
}

TEST_F(WebGraphsTest, AVideoThatIsNotPlayedIsRefusedWithTheReason) {
    std::vector<std::string> said;
    platform::win::SetDebugOutput([&said](const char* text) { said.emplace_back(text); });
    std::ofstream(m_dir / "garbage.avi") << std::string(500, 'x');
    ASSERT_TRUE(testmedia::WriteRawAvi(m_dir / "raw.avi", 16, 16, 10, std::vector(2, std::vector<std::uint8_t>(16 * 16 * 3, 9))));
    struct Case {
        std::string file, reason;
    };
    const Case cases[] = {
        {"garbage.avi", "not an AVI file"},
        {"raw.avi", "its video is not MJPEG, the one kind the page decodes"},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that the count of one below covers this file's message alone.
        said.clear();
        Connected g(m_dir / c.file);
        // Both files give the same code, so only the message tells the reasons apart.
        EXPECT_EQ(g.hr, VFW_E_UNSUPPORTED_STREAM) << c.file;
        ASSERT_EQ(said.size(), 1u) << c.file;
        EXPECT_EQ(said[0], "lumaris: the video " + (m_dir / c.file) + " is not played: " + c.reason);
    }
}

}  // namespace
