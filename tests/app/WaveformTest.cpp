// The music's waveform for the timeline strip: decoded in the background into peaks, read per span of time;
// a silent file gives a flat line, an unreadable one no music at all; what is not a regular file is never
// waited for.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "app/Waveform.h"
#include "support/MediaFiles.h"

namespace {

void WaitUntilReady(const CWaveform& wave) {
    for (int i = 0; i < 600 && !wave.Ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(wave.Ready());
}

TEST(Waveform, ATonesPeaksAreItsLevelAndNothingAfterItsEnd) {
    testmedia::TempDir dir;
    ASSERT_TRUE(testmedia::MakeMp3(dir / "tone.mp3", 2.0)) << "gst-launch-1.0 with lamemp3enc is needed";
    CWaveform wave(dir / "tone.mp3");
    WaitUntilReady(wave);
    ASSERT_TRUE(wave.HasMusic());
    EXPECT_NEAR(wave.PeakBetween(0.0f, 2.0f), 0.2f, 0.05f) << "the tone's volume is 0.2";
    EXPECT_NEAR(wave.PeakBetween(1.0f, 1.02f), 0.2f, 0.05f) << "one pixel column of a short span";
    EXPECT_EQ(wave.PeakBetween(3.0f, 4.0f), 0.0f) << "after the music";
    EXPECT_EQ(wave.PeakBetween(-2.0f, -1.0f), 0.0f);
    EXPECT_EQ(wave.PeakBetween(1.5f, 1.0f), 0.0f) << "a backwards span";
}

TEST(Waveform, ASilentFileIsMusicWithAFlatLine) {
    testmedia::TempDir dir;
    ASSERT_TRUE(testmedia::Run("gst-launch-1.0 -q audiotestsrc wave=silence num-buffers=10 samplesperbuffer=4410 ! "
                               "audio/x-raw,rate=44100,channels=1 ! lamemp3enc ! filesink location='" +
                               dir / "silence.mp3" + "'"));
    CWaveform wave(dir / "silence.mp3");
    WaitUntilReady(wave);
    EXPECT_TRUE(wave.HasMusic());
    EXPECT_LT(wave.PeakBetween(0.0f, 1.0f), 0.01f);
}

TEST(Waveform, AnUnreadableOrMissingFileHasNoMusic) {
    testmedia::TempDir dir;
    std::ofstream(dir / "garbage.mp3") << "this is not an mp3 file at all";
    for (const std::string& file : {dir / "garbage.mp3", dir / "missing.mp3"}) {
        CWaveform wave(file);
        WaitUntilReady(wave);
        EXPECT_FALSE(wave.HasMusic()) << file;
        EXPECT_EQ(wave.PeakBetween(0.0f, 10.0f), 0.0f) << file;
    }
}

// 0 when the waveform of `file` is ready within 3 s without music and then goes; 1 when it is still
// reading, leaving it behind (a pipe's reader stuck in open() would wait for a writer for ever).
int NoMusicAndGone(const std::string& file) {
    auto* wave = new CWaveform(file);
    for (int i = 0; i < 60 && !wave->Ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!wave->Ready()) return 1;
    const bool music = wave->HasMusic();
    delete wave;
    return music ? 2 : 0;
}

// A named pipe with no writer, a folder, a device: each is no music, found at once; none holds up the
// waveform's end (the program's exit). Each runs in a process of its own, so that a reader stuck for
// ever fails the test instead of hanging it.
TEST(Waveform, WhatIsNotARegularFileIsNoMusicAndNeverWaitedFor) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testmedia::TempDir dir;
    ASSERT_EQ(mkfifo((dir / "pipe.mp3").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder.mp3");
    std::filesystem::create_symlink("/dev/zero", dir / "device.mp3");
    for (const char* name : {"pipe.mp3", "folder.mp3", "device.mp3"})
        EXPECT_EXIT(_exit(NoMusicAndGone(dir / name)), ::testing::ExitedWithCode(0), "") << name;
}

}  // namespace
