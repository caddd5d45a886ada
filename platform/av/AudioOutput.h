// Where the music graph plays: the system's default sound output, or a null sink that keeps time with the
// clock when there is no sound device or the clock is the fixed-step one (captures, benchmarks), which has
// nothing to do with the wall clock the music would be heard on.
#pragma once
// The system's TRUE and FALSE come before glib's macros of the same names.
#include "platform/win/Windows.h"

#include <gst/gst.h>

namespace platform::av {

// A new sink with a reference of its own, or null when not even the null sink can be made.
GstElement* MakeAudioSink();

}  // namespace platform::av
