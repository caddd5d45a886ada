// The command line of the Linux build. Without options the program behaves exactly as designed.
#pragma once
#include <optional>
#include <string>
#include <vector>

struct CShotRequest {
    float fTime;            // save the first frame presented at demo time >= this
    std::string strFile;    // PNG path
};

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
};

extern COptions g_Options;

// Parses argv into g_Options. Returns -1 to go on, or the exit code (0 for --help/--version, 2 for a bad option).
int ParseCommandLine(int argc, char** argv);
