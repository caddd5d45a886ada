// The command line of the Linux build. Without options the program behaves exactly as designed.
#pragma once
#include "core/Options.h"

// The demo time of frame `iFrame` at `iFps` frames per second.
float FrameTime(int iFrame, int iFps);

// Parses argv into g_Options. Returns -1 to go on, or the exit code (0 for --help/--version, 2 for a bad option).
int ParseCommandLine(int argc, char** argv);
