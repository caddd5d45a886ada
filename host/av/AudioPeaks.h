// The loudness outline of a sound file for drawing: its audio decoded once, mixed to mono, and cut into
// slices of equal length, each given as its peak level from 0 to 1. Blocking: call it off the main thread.
// Only a regular file is read, and opening it never waits (a named pipe or a device is refused at once);
// a file that gives no sound within a few seconds, or a reading told to stop, ends with what was read.
#pragma once
#include <atomic>
#include <string>
#include <vector>

namespace host::av {

// The peak of every `sliceSeconds` of the file's first audio stream; empty when it cannot be read, is not a
// regular file or holds no audio. `stop`, once true, ends the reading within a tenth of a second.
std::vector<float> ReadAudioPeaks(const std::string& file, double sliceSeconds, const std::atomic<bool>* stop = nullptr);

}  // namespace host::av
