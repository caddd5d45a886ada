// The loudness outline of a sound file for drawing: its audio decoded once, mixed to mono, and cut into
// slices of equal length, each given as its peak level from 0 to 1. Blocking: call it off the main thread.
#pragma once
#include <string>
#include <vector>

namespace platform::av {

// The peak of every `sliceSeconds` of the file's first audio stream; empty when it cannot be read or holds
// no audio.
std::vector<float> ReadAudioPeaks(const std::string& file, double sliceSeconds);

}  // namespace platform::av
