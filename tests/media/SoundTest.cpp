// The music player: its log lines, loading, play, stop keeping the position, seeks in 100-ns units truncated
// toward zero, and the silent run when the file is missing or no graph can be made.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "core/LastResult.h"
#include "core/Log.h"
#include "media/Sound.h"
#include "support/Eventually.h"
#include "support/MediaFiles.h"

// Reads what the player holds.
class CSoundProbe {
public:
    static IMediaSeeking* Seeking(const CSound& s) { return s.m_pMediaSeeking; }
    static IMediaControl* Control(const CSound& s) { return s.m_pMediaControl; }
    static int Held(const CSound& s) {
        return (s.m_pGraphBuilder != nullptr) + (s.m_pMediaControl != nullptr) + (s.m_pMediaEvent != nullptr) +
               (s.m_pBasicAudio != nullptr) + (s.m_pMediaSeeking != nullptr) + (s.m_pMediaPosition != nullptr);
    }
    static LONGLONG Position(const CSound& s) {
        LONGLONG t = -1;
        s.m_pMediaSeeking->GetCurrentPosition(&t);
        return t;
    }
    // The position once a stopped graph has settled after a seek.
    static LONGLONG SettledPosition(const CSound& s) {
        OAFilterState state = 0;
        s.m_pMediaControl->GetState(5000, &state);
        return Position(s);
    }
};

namespace {

using namespace std::chrono_literals;

// Sends the global log to a file of its own and reads it back as lines.
class LogCapture {
public:
    explicit LogCapture(std::string path) : m_path(std::move(path)) {
        std::remove(m_path.c_str());
        g_Log = CLog(nullptr, m_path.c_str());
    }
    ~LogCapture() { g_Log = CLog(); }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::ifstream file(m_path);
        for (std::string line; std::getline(file, line);) lines.push_back(line);
        return lines;
    }

private:
    std::string m_path;
};

std::vector<std::string> LoadLines(const std::string& file) {
    return {"Start: CSound::LoadMP3()", "- Initialize the interface for DirectShow's GraphBuilder",
            "- Loading file: " + file, "End: CSound::LoadMP3()"};
}

class SoundTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        s_dir = new testmedia::TempDir();
        ASSERT_TRUE(testmedia::MakeMp3(*s_dir / "tone.mp3", 14.0));
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    static std::string Tone() { return *s_dir / "tone.mp3"; }
    static testmedia::TempDir* s_dir;
};
testmedia::TempDir* SoundTest::s_dir = nullptr;

TEST_F(SoundTest, LoadLogsItsScopeAndTheFileAndDoesNotStartPlaying) {
    LogCapture log(*s_dir / "load.log");
    CSound sound;
    sound.LoadMP3(Tone());
    std::vector<std::string> lines = log.Lines();
    // A machine without a sound device says so after the scope, once.
    if (lines.size() == 5 && lines[4].rfind(CSound::kMutedLine, 0) == 0) lines.pop_back();
    EXPECT_EQ(lines, LoadLines(Tone()));
    EXPECT_EQ(CSoundProbe::Held(sound), 6);
    EXPECT_EQ(g_hr, S_OK);   // the last call: full volume
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(CSoundProbe::Position(sound), 0);
}

TEST_F(SoundTest, PlayAdvancesAndStopKeepsThePosition) {
    CSound sound;
    sound.LoadMP3(Tone());
    EXPECT_TRUE(SUCCEEDED(sound.Play()));
    EXPECT_EQ(g_hr, sound.Play());   // the result is also the last result
    EXPECT_TRUE(testclock::Eventually([&] { return CSoundProbe::Position(sound) > 2'500'000LL; }));
    EXPECT_TRUE(SUCCEEDED(sound.Stop()));
    const LONGLONG stopped = CSoundProbe::SettledPosition(sound);
    EXPECT_GT(stopped, 2'500'000LL);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(CSoundProbe::Position(sound), stopped);
}

TEST_F(SoundTest, SeekSetsThePositionInHundredNanosecondUnitsTruncated) {
    CSound sound;
    sound.LoadMP3(Tone());
    struct Case {
        float seconds;
        LONGLONG expected;
    };
    // 1.23456789f is 1.2345678806...: 12345678.806 units, truncated (rounding would give ...679).
    const Case cases[] = {{12.5f, 125'000'000LL}, {0.0f, 0LL}, {1.23456789f, 12'345'678LL}, {3.0f, 30'000'000LL}};
    for (const Case& c : cases) {
        EXPECT_EQ(sound.Seek(c.seconds), S_OK) << c.seconds;
        EXPECT_EQ(g_hr, S_OK);
        EXPECT_EQ(CSoundProbe::SettledPosition(sound), c.expected) << c.seconds;
    }
}

TEST_F(SoundTest, PauseThenPlayResumesAtTheSavedTime) {
    CSound sound;
    sound.LoadMP3(Tone());
    sound.Play();
    std::this_thread::sleep_for(300ms);
    // The control panel's pause, then its play at the saved time.
    sound.Stop();
    sound.Seek(4.3f);
    sound.Play();
    std::this_thread::sleep_for(200ms);
    const LONGLONG now = CSoundProbe::Position(sound);
    EXPECT_GE(now, 43'000'000LL);
    EXPECT_LT(now, 43'000'000LL + 30'000'000LL);
}

TEST_F(SoundTest, AMissingFileLogsTheFailedRenderAndTheDemoRunsSilently) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(s_dir->Path().c_str()), 0);
    {
        LogCapture log(*s_dir / "missing.log");
        CSound sound;
        EXPECT_NO_THROW(sound.LoadMP3("./Lumaris.mp3"));
        std::vector<std::string> expected = LoadLines("./Lumaris.mp3");
        const std::vector<std::string> lines = log.Lines();
        ASSERT_EQ(lines.size(), expected.size() + 1);
        EXPECT_TRUE(lines[3].starts_with("- Could not render the file! hr=0x8")) << lines[3];
        expected.insert(expected.begin() + 3, lines[3]);
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(CSoundProbe::Held(sound), 6);   // from the empty graph
        EXPECT_NO_THROW(sound.Play());
        EXPECT_NO_THROW(sound.Seek(12.5f));
        EXPECT_NO_THROW(sound.Stop());
        EXPECT_NO_THROW(sound.Play());
    }
    ASSERT_EQ(chdir(cwd), 0);
}

TEST_F(SoundTest, WithoutAGraphPlayStopAndSeekDoNothing) {
    CSound sound;
    EXPECT_EQ(CSoundProbe::Held(sound), 0);
    EXPECT_TRUE(FAILED(sound.Play()));
    EXPECT_TRUE(FAILED(sound.Seek(1.0f)));
    EXPECT_TRUE(FAILED(sound.Stop()));
    EXPECT_TRUE(FAILED(g_hr));
}

void PlayThenEndTheProcess(const std::string& file) {
    CSound* pSound = new CSound();   // never freed, as at the demo's end
    pSound->LoadMP3(file);
    pSound->Play();
    std::this_thread::sleep_for(300ms);
    ExitProcess(0);
}

TEST_F(SoundTest, TheProcessEndsWithCodeZeroWhileTheMusicPlays) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(PlayThenEndTheProcess(Tone()), ::testing::ExitedWithCode(0), "");
}

// Loads before CoInitialize; 0 when the load logged only its scope and first line and holds nothing.
int LoadWithoutCom(const std::string& logPath) {
    LogCapture log(logPath);
    CSound sound;
    sound.LoadMP3("./Lumaris.mp3");
    const std::vector<std::string> expected = {"Start: CSound::LoadMP3()",
                                               "- Initialize the interface for DirectShow's GraphBuilder",
                                               "End: CSound::LoadMP3()"};
    const bool ok = log.Lines() == expected && CSoundProbe::Held(sound) == 0 && g_hr == CO_E_NOTINITIALIZED &&
                    FAILED(sound.Play()) && FAILED(sound.Seek(2.0f)) && FAILED(sound.Stop());
    for (const std::string& line : log.Lines()) std::cerr << line << '\n';
    return ok ? 0 : 1;
}

// No graph can be made before CoInitialize. Runs in a fresh process, where the media platform is not started.
TEST(SoundWithoutComTest, AFailedGraphCreationLogsThreeLinesAndHoldsNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string logPath = testing::TempDir() + "lumaris-sound-nocom.log";
    EXPECT_EXIT(std::exit(LoadWithoutCom(logPath)), ::testing::ExitedWithCode(0), "");
    std::remove(logPath.c_str());
}

}  // namespace
