// The sound side of the filter graph: RenderFile, run, stop keeping the position, absolute seeks in 100-ns
// units that leave the stop position alone, volume, and the harmless empty graph of a missing file; the
// sound of a file only, never a picture; the sound output, or the clock-synced null sink and the reason.
// This machine has no sound device: playback runs on the clock-synced null sink.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/av/AudioOutput.h"
#include "platform/av/DShow.h"
#include "platform/win/Platform.h"
#include "StandInSoundDevice.h"
#include "support/Eventually.h"
#include "support/MediaFiles.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr LONGLONG kSecond = 10'000'000;   // 100-ns units
using testclock::Eventually;   // the music keeps the wall clock's time: its tests wait on it

// Returns null when the interface is missing. A successful query adds a reference, which the
// caller must release.
template <class T>
T* Query(IUnknown* from, REFIID iid) {
    T* p = nullptr;
    from->QueryInterface(iid, reinterpret_cast<void**>(&p));
    return p;
}

struct MusicGraph {
    IGraphBuilder* gb = nullptr;
    IMediaControl* control = nullptr;
    IMediaSeeking* seeking = nullptr;
    IMediaEventEx* events = nullptr;
    IBasicAudio* audio = nullptr;
    HRESULT hrRender = E_FAIL;

    explicit MusicGraph(const std::string& file) {
        if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                    reinterpret_cast<void**>(&gb))))
            return;
        // Widens byte by byte, so the path has to be plain ASCII.
        const std::u16string wide(file.begin(), file.end());
        hrRender = gb->RenderFile(wide.c_str(), nullptr);
        // The interfaces are fetched whether or not rendering succeeded, because the tests of
        // unusable files call them too.
        control = Query<IMediaControl>(gb, IID_IMediaControl);
        seeking = Query<IMediaSeeking>(gb, IID_IMediaSeeking);
        events = Query<IMediaEventEx>(gb, IID_IMediaEventEx);
        audio = Query<IBasicAudio>(gb, IID_IBasicAudio);
    }
    ~MusicGraph() {
        // Releases the queried interfaces first and the graph last, skipping those never obtained.
        for (IUnknown* p : {static_cast<IUnknown*>(audio), static_cast<IUnknown*>(events),
                            static_cast<IUnknown*>(seeking), static_cast<IUnknown*>(control),
                            static_cast<IUnknown*>(gb)})
            if (p) p->Release();
    }

    LONGLONG Position() {
        LONGLONG t = -1;
        seeking->GetCurrentPosition(&t);
        return t;
    }
    // Plays until the position passes `t`; the lowest position read on the way (-1: none could be read).
    bool PlayPast(LONGLONG t, LONGLONG* lowest = nullptr) {
        LONGLONG low = -1;
        const bool passed = Eventually([&] {
            const LONGLONG now = Position();
            if (now >= 0 && (low < 0 || now < low)) low = now;
            return now > t;
        });
        if (lowest) *lowest = low;
        return passed;
    }
    // The position once a paused graph has settled after a seek.
    LONGLONG SettledPosition() {
        OAFilterState state = 0;
        control->GetState(5000, &state);
        return Position();
    }
    HRESULT SeekTo(LONGLONG t) {
        return seeking->SetPositions(&t, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    }
    long NextEvent(long ms) {
        long code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        if (FAILED(events->GetEvent(&code, &p1, &p2, ms))) return 0;
        events->FreeEventParams(code, p1, p2);
        return code;
    }
};

// The folder and tone are made once, as encoding for each test would be wasteful. Tests may add
// files to the folder, and it is deleted after the last one.
class MusicGraphTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        s_dir = new testmedia::TempDir();
        ASSERT_TRUE(testmedia::MakeMp3(*s_dir / "tone.mp3", 3.0));
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    static std::string Tone() { return *s_dir / "tone.mp3"; }
    static testmedia::TempDir* s_dir;
};
testmedia::TempDir* MusicGraphTest::s_dir = nullptr;

TEST_F(MusicGraphTest, RenderFileLeavesAStoppedGraphAtTheStartWithAllInterfaces) {
    MusicGraph g(Tone());
    ASSERT_EQ(g.hrRender, S_OK);
    ASSERT_TRUE(g.control && g.seeking && g.events && g.audio);
    OAFilterState state = -1;
    EXPECT_EQ(g.control->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
    EXPECT_EQ(g.Position(), 0);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(g.Position(), 0);   // built, not playing
}

TEST_F(MusicGraphTest, RunAdvancesWithWallTimeAndStopKeepsThePosition) {
    MusicGraph g(Tone());
    ASSERT_EQ(g.hrRender, S_OK);
    const auto start = Clock::now();
    ASSERT_TRUE(SUCCEEDED(g.control->Run()));
    ASSERT_TRUE(g.PlayPast(3 * kSecond / 10));
    const double played = static_cast<double>(g.Position()) / kSecond;
    const auto tPlayed = Clock::now();
    EXPECT_LE(played, std::chrono::duration<double>(tPlayed - start).count() + 0.05)
        << "in real time, not as fast as it decodes";

    ASSERT_TRUE(SUCCEEDED(g.control->Stop()));
    const LONGLONG stopped = g.SettledPosition();
    const double sincePlayed = std::chrono::duration<double>(Clock::now() - tPlayed).count();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(g.Position(), stopped);
    EXPECT_GE(static_cast<double>(stopped) / kSecond, played - 0.05) << "kept, not rewound";
    EXPECT_LE(static_cast<double>(stopped) / kSecond, played + sincePlayed + 0.05);

    ASSERT_TRUE(SUCCEEDED(g.control->Run()));
    LONGLONG lowest = -1;
    EXPECT_TRUE(g.PlayPast(stopped + kSecond / 10, &lowest));
    EXPECT_GE(lowest, stopped - kSecond / 20) << "resumes where it stopped, not from the start";
}

TEST_F(MusicGraphTest, AbsoluteSeekLandsWithinTwentyMilliseconds) {
    MusicGraph g(Tone());
    ASSERT_EQ(g.hrRender, S_OK);
    // The targets go forward, back, close to the end and to the very start. The tolerance of
    // 200,000 units is 20 ms.
    for (LONGLONG target : {12'500'000LL, 4'000'000LL, 25'000'000LL, 0LL}) {
        ASSERT_EQ(g.SeekTo(target), S_OK);
        EXPECT_NEAR(static_cast<double>(g.SettledPosition()), static_cast<double>(target), 200'000.0) << target;
    }
}

TEST_F(MusicGraphTest, SeekLeavesTheStopPositionSoPlaybackRunsToTheEnd) {
    MusicGraph g(Tone());
    ASSERT_EQ(g.hrRender, S_OK);
    ASSERT_EQ(g.SeekTo(25'000'000LL), S_OK);   // 2.5 s: half a second before the end
    const auto start = Clock::now();
    ASSERT_TRUE(SUCCEEDED(g.control->Run()));
    // The wait is far longer than the half second left, so a timeout means that the end was never
    // reported.
    ASSERT_EQ(g.NextEvent(5000), EC_COMPLETE);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_GT(took, 0.35);   // played the remaining half second rather than ending at the seek
    // 2.9 s of the 3 s tone. Together with the time taken this shows that the end was reached by
    // playing.
    EXPECT_GT(g.Position(), 29 * kSecond / 10);
}

TEST_F(MusicGraphTest, StopThenSeekThenRunResumesAtTheSoughtPosition) {
    MusicGraph g(Tone());
    ASSERT_EQ(g.hrRender, S_OK);
    ASSERT_TRUE(SUCCEEDED(g.control->Run()));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(SUCCEEDED(g.control->Stop()));
    ASSERT_EQ(g.SeekTo(20'000'000LL), S_OK);
    EXPECT_NEAR(static_cast<double>(g.SettledPosition()), 20'000'000.0, 200'000.0);
    ASSERT_TRUE(SUCCEEDED(g.control->Run()));
    LONGLONG lowest = -1;
    EXPECT_TRUE(g.PlayPast(20'500'000LL, &lowest));
    EXPECT_GE(lowest, 19'500'000LL) << "from 2.0 s on, not from where it stopped (0.3 s)";
}

TEST_F(MusicGraphTest, VolumeIsAttenuationInHundredthsOfADecibel) {
    MusicGraph g(Tone());
    ASSERT_EQ(g.hrRender, S_OK);
    struct Case {
        long set;
        HRESULT expected;
        long readBack;
    };
    // The rows build on each other: -600 is 6 dB down, and the values 1 and -10001, just outside
    // the range, are refused and leave the -10000 set before them.
    const Case cases[] = {{0, S_OK, 0}, {-600, S_OK, -600}, {-10000, S_OK, -10000},
                          {1, E_INVALIDARG, -10000}, {-10001, E_INVALIDARG, -10000}, {0, S_OK, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(g.audio->put_Volume(c.set), c.expected) << c.set;
        long v = 123;
        ASSERT_EQ(g.audio->get_Volume(&v), S_OK);
        EXPECT_EQ(v, c.readBack) << c.set;
    }
}

TEST_F(MusicGraphTest, AMissingFileLeavesAnEmptyGraphThatDoesNothingHarmful) {
    MusicGraph g(*s_dir / "Lumaris.mp3");
    // The HRESULT form of the Win32 error "file not found": facility 7, code 2. The cast avoids
    // comparing a negative number with an unsigned one.
    EXPECT_EQ(static_cast<unsigned>(g.hrRender), 0x80070002u);
    ASSERT_TRUE(g.control && g.seeking && g.events && g.audio);
    // Run and Stop succeed with nothing to play, so a caller need not treat missing music
    // specially; calls that need a stream fail instead.
    EXPECT_TRUE(SUCCEEDED(g.control->Run()));
    EXPECT_TRUE(FAILED(g.SeekTo(kSecond)));
    EXPECT_TRUE(SUCCEEDED(g.control->Stop()));
    EXPECT_TRUE(FAILED(g.audio->put_Volume(0)));
    EXPECT_EQ(g.NextEvent(0), 0);
    LONGLONG t = 0;
    EXPECT_TRUE(FAILED(g.seeking->GetCurrentPosition(&t)));
}

TEST_F(MusicGraphTest, AFileThatIsNotMediaFailsToRender) {
    const std::string junk = *s_dir / "junk.mp3";
    {
        // The inner block closes the stream, so the text is on disk before the graph opens the
        // file.
        std::ofstream f(junk);
        f << "this is not an MP3 file\n";
    }
    MusicGraph g(junk);
    EXPECT_TRUE(FAILED(g.hrRender));
    EXPECT_TRUE(SUCCEEDED(g.control->Run()));   // still an empty, harmless graph
}

// The music is heard on the sound device; under the fixed-step clock of a capture or benchmark, which has
// nothing to do with the wall clock, it is not.
TEST_F(MusicGraphTest, MusicGoesToTheSoundDeviceExceptUnderAFixedStepClock) {
    soundtest::StandInSoundDevice device;
    ASSERT_TRUE(device.Offered());
    {
        MusicGraph g(Tone());
        ASSERT_EQ(g.hrRender, S_OK);
        EXPECT_EQ(platform::av::SoundMutedReason(), "");
        ASSERT_TRUE(SUCCEEDED(g.control->Run()));
        EXPECT_TRUE(Eventually([&] { return device.Played() > 0; }));
        g.control->Stop();
    }
    device.ResetPlayed();
    platform::win::SetFixedStep(10'000'000);
    {
        MusicGraph g(Tone());
        ASSERT_EQ(g.hrRender, S_OK);
        ASSERT_TRUE(SUCCEEDED(g.control->Run()));
        EXPECT_TRUE(g.PlayPast(3 * kSecond / 10)) << "it still plays, on the null output";
        EXPECT_EQ(platform::av::SoundMutedReason(), "") << "not muted: the fixed-step clock is nobody's to hear";
        g.control->Stop();
    }
    platform::win::SetFixedStep(0);
    EXPECT_EQ(device.Played(), 0);
}

// A machine without a working sound output plays the music on the null sink, in real time, and can say why
// it is muted; OpenAL is never asked.
TEST_F(MusicGraphTest, WithoutASoundOutputTheMusicKeepsTimeSilentlyAndTheReasonIsKept) {
    struct Case {
        const char* name;
        bool refusingDevice;
        std::string reason;
    };
    const Case cases[] = {
        {"no output installed", false, "no sound output is installed"},
        {"a device that does not open", true,
         std::string(soundtest::RefusingSoundDevice::kName) + ": " + soundtest::RefusingSoundDevice::kRefusal},
    };
    for (const Case& c : cases) {
        soundtest::NoSoundOutputs none;
        std::unique_ptr<soundtest::RefusingSoundDevice> refusing;
        if (c.refusingDevice) {
            refusing = std::make_unique<soundtest::RefusingSoundDevice>();
            ASSERT_TRUE(refusing->Offered()) << c.name;
        }
        MusicGraph g(Tone());
        ASSERT_EQ(g.hrRender, S_OK) << c.name;
        EXPECT_EQ(platform::av::SoundMutedReason(), c.reason) << c.name;
        const auto start = Clock::now();
        ASSERT_TRUE(SUCCEEDED(g.control->Run())) << c.name;
        EXPECT_TRUE(g.PlayPast(3 * kSecond / 10)) << c.name;
        const double played = static_cast<double>(g.Position()) / kSecond;
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_LE(played, elapsed + 0.05) << c.name << ": in real time, not as fast as it decodes";
        g.control->Stop();
    }
}

// Whatever else a "music" file holds is not decoded to any output: no video output is made for a video
// or a picture, whatever outputs the machine offers; its sound plays, and a file without sound is refused.
TEST_F(MusicGraphTest, OnlyTheSoundOfAFileIsPlayedAndNoVideoOutputIsEverMade) {
    ASSERT_TRUE(testmedia::MakeMjpegAvi(*s_dir / "sound.avi", 32, 24, 10, 10, 0x2040FF, /*withSound=*/true));
    ASSERT_TRUE(testmedia::MakeMjpegAvi(*s_dir / "silent.avi", 32, 24, 10, 10, 0x2040FF));
    ASSERT_TRUE(testmedia::Run("gst-launch-1.0 -q videotestsrc num-buffers=1 ! video/x-raw,width=32,height=24 ! "
                               "pngenc ! filesink location='" + *s_dir / "picture.png" + "'"));
    struct Case {
        const char* file;
        HRESULT expected;
    };
    const Case cases[] = {
        {"sound.avi", S_OK},
        {"silent.avi", VFW_E_UNSUPPORTED_STREAM},
        {"picture.png", VFW_E_UNSUPPORTED_STREAM},
    };
    soundtest::CountingVideoOutput video;
    ASSERT_TRUE(video.Offered());
    for (const Case& c : cases) {
        const auto start = Clock::now();
        MusicGraph g(*s_dir / c.file);
        EXPECT_EQ(static_cast<unsigned>(g.hrRender), static_cast<unsigned>(c.expected)) << c.file;
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(10)) << c.file << ": decided by the streams, not a time-out";
        if (c.expected == S_OK) {
            ASSERT_TRUE(SUCCEEDED(g.control->Run())) << c.file;
            EXPECT_TRUE(g.PlayPast(0)) << c.file;
            g.control->Stop();
        }
    }
    EXPECT_EQ(video.Made(), 0);
}

}  // namespace
