// The settings of the Linux build, as the command line gave them. The program's entry fills them once
// (app/Options.cpp parses); every other part only reads them. Defaults mean "as without options".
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
    bool bHold = false;                      // the clock stays on the first frame's moment
    bool bBenchmark = false;
    bool bProfile = false;                   // time the frame's stages and log them every few seconds
    bool bGlDebug = false;                   // the driver's debug messages: a GL fault is logged and fails the run
    std::string strGl = "auto";              // --gl: the context kind, auto|4.5|3.3|es3
    std::string strCapture;                  // --capture OUT: a .mkv/.mp4 file, or a folder for PNG frames
    ECaptureFormat eCapture = CAPTURE_NONE;
    int iFps = 60;                           // frames per second of a capture or benchmark (its fixed step)
    int iFirstFrame = 0;                     // first frame of a capture; frame n shows demo time n / fps
    std::optional<int> oiEndFrame;           // one past the last frame; none: the end of the production
    int iChunk = 0, iChunks = 0;             // --chunk K/N; 0 chunks: the whole range
    int iRangeFirst = 0, iRangeEnd = 0;      // with --chunk: the range split, once its end is known
    bool bChunkMusic = false;                // a chunk keeps the music (the join adds it once otherwise)
    bool bOverwrite = false;                 // a PNG capture replaces the frames its folder holds
    bool bShotsOnly = false;                 // shots are the run's only output, and no --until ends it
};

extern COptions g_Options;
