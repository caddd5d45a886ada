// The command line of the Linux build: parsed once into g_Options (core/Options.h), whose defaults leave
// the program as it runs with no options.
#pragma once
#include "core/Options.h"

// Frames iFirst to iEnd - 1.
struct CFrameRange {
    int iFirst, iEnd;
};
// Part iChunk (0-based) of iChunks contiguous parts of near-equal length (the first parts are the shorter).
CFrameRange ChunkOf(CFrameRange range, int iChunk, int iChunks);
// --chunk K/N of a range: the part to render, or none when the range has fewer frames than parts. What both
// the command line (a range it closes) and the capture (a range to the production's end) split by.
std::optional<CFrameRange> ChunkPart(CFrameRange range, int iChunk, int iChunks);

// The demo time of frame `iFrame` at `iFps` frames per second.
float FrameTime(int iFrame, int iFps);

// Parses argv into g_Options. Returns -1 to go on, or the exit code (0 for --help/--version, 2 for a bad option).
int ParseCommandLine(int argc, char** argv);
