// The command line of the Linux build. Without options the program behaves exactly as designed.
#pragma once
#include <optional>
#include <string>
#include <vector>

struct CShotRequest {
    float fTime;            // save the first frame presented at demo time >= this
    std::string strFile;    // PNG path
};

// What a capture writes.
enum ECaptureFormat { CAPTURE_NONE, CAPTURE_H264, CAPTURE_FFV1, CAPTURE_PNG };

struct COptions {
    bool bNoSetup = false;
    std::optional<bool> obFullscreen;   // --windowed / --fullscreen
    int iModeWidth = 0, iModeHeight = 0, iModeRefresh = 0;   // --mode WxH[@HZ]; 0 = not given
    bool bHeadless = false;
    std::string strLogFile;
    std::string strScriptFile;
    std::optional<float> ofStart;
    std::optional<float> ofUntil;
    int iFixedFps = 0;
    std::vector<CShotRequest> shots;
    bool bTools = false;
    bool bBenchmark = false;
    std::string strCapture;                  // --capture OUT: a .mkv/.mp4 file, or a folder for PNG frames
    ECaptureFormat eCapture = CAPTURE_NONE;
    int iFps = 60;                           // frames per second of a capture or benchmark (its fixed step)
    int iFirstFrame = 0;                     // first frame of a capture; frame n shows demo time n / fps
    std::optional<int> oiEndFrame;           // one past the last frame; none: the end of the production
    int iChunk = 0, iChunks = 0;             // --chunk K/N; 0 chunks: the whole range
    int iRangeFirst = 0, iRangeEnd = 0;      // with --chunk: the range split, once its end is known
    bool bChunkMusic = false;                // a chunk keeps the music (the join adds it once otherwise)
};

// Frames iFirst to iEnd - 1.
struct CFrameRange {
    int iFirst, iEnd;
};
// Part iChunk (0-based) of iChunks contiguous parts of near-equal length (the first parts are the shorter).
CFrameRange ChunkOf(CFrameRange range, int iChunk, int iChunks);

extern COptions g_Options;

// The demo time of frame `iFrame` at `iFps` frames per second.
float FrameTime(int iFrame, int iFps);

// Parses argv into g_Options. Returns -1 to go on, or the exit code (0 for --help/--version, 2 for a bad option).
int ParseCommandLine(int argc, char** argv);
