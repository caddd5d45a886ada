// Where the music graph plays: the best sound output that opens, or a null sink that keeps time with the
// clock when none opens or the clock is the fixed-step one (captures, benchmarks), which has nothing to do
// with the wall clock the music would be heard on. The outputs are tried here, in the order GStreamer's own
// automatic choice ranks them, rather than by that automatic sink: it also tries OpenAL, whose library writes
// its failures to the terminal; OpenAL plays through the same PulseAudio or ALSA that are tried first.
#pragma once
#include <string>

// GStreamer's own declaration, so that the program above the platform can ask why the music is muted without
// seeing GStreamer.
typedef struct _GstElement GstElement;

namespace platform::av {

// A new sink with a reference of its own, or null when not even the null sink can be made.
GstElement* MakeAudioSink();

// Why the last sink made on the wall clock is the null one ("pulsesink: Failed to connect: Connection
// refused; alsasink: ..."); empty when a sound output opened, or under the fixed-step clock.
std::string SoundMutedReason();

}  // namespace platform::av
