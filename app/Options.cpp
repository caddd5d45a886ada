#include "app/Options.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <regex>

COptions g_Options;

namespace {

bool ParseMode(const std::string& text, COptions& o) {
    static const std::regex mode(R"((\d{2,5})x(\d{2,5})(?:@(\d{1,3}))?)");
    std::smatch m;
    if (!std::regex_match(text, m, mode)) return false;
    o.iModeWidth = std::stoi(m[1]);
    o.iModeHeight = std::stoi(m[2]);
    o.iModeRefresh = m[3].matched ? std::stoi(m[3]) : 0;
    return true;
}

bool ParseShot(const std::string& text, COptions& o) {
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon + 1 >= text.size()) return false;
    try {
        std::size_t used = 0;
        const float t = std::stof(text.substr(0, colon), &used);
        if (used != colon) return false;
        o.shots.push_back({t, text.substr(colon + 1)});
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

}  // namespace

int ParseCommandLine(int argc, char** argv) {
    COptions o;
    CLI::App app{"Lumaris: a real-time 3D demo", "lumaris"};
    app.set_version_flag("--version", "Lumaris 0.1.0");
    std::string mode;
    std::vector<std::string> shots;
    float start = 0, until = 0;
    bool windowed = false, fullscreen = false;
    app.add_flag("--no-setup", o.bNoSetup, "skip the setup dialog and take its preselected mode");
    auto* w = app.add_flag("--windowed", windowed, "play in a window");
    app.add_flag("--fullscreen", fullscreen, "play in full screen")->excludes(w);
    app.add_option("--mode", mode, "display mode WxH[@HZ] (implies --no-setup)");
    app.add_flag("--headless", o.bHeadless, "offscreen device, no window system (implies --no-setup)");
    app.add_option("--log", o.strLogFile, "also write every log line to FILE");
    app.add_option("--script", o.strScriptFile, "read the demo script from FILE");
    auto* optStart = app.add_option("--start", start, "start at demo time S");
    auto* optUntil = app.add_option("--until", until, "end with exit code 0 once the demo time reaches S");
    app.add_option("--fixed-fps", o.iFixedFps, "advance the clock exactly 1/N s per frame")->check(CLI::Range(1, 10000));
    app.add_option("--shot", shots, "S:FILE.png: save the first frame presented at demo time >= S");
    app.add_flag("--tools", o.bTools, "show the log window and the control panel");
    app.add_flag("--benchmark", o.bBenchmark, "run headless at a fixed step and print frame-time statistics");
    try {
        app.parse(argc, argv);
        if (!mode.empty() && !ParseMode(mode, o)) throw CLI::ValidationError("--mode", "expected WxH or WxH@HZ: " + mode);
        for (const std::string& s : shots)
            if (!ParseShot(s, o)) throw CLI::ValidationError("--shot", "expected S:FILE.png: " + s);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }
    if (windowed) o.obFullscreen = false;
    if (fullscreen) o.obFullscreen = true;
    if (*optStart) o.ofStart = start;
    if (*optUntil) o.ofUntil = until;
    if (o.iModeWidth || o.bHeadless || o.bBenchmark) o.bNoSetup = true;
    if (o.bBenchmark) o.bHeadless = true;
    g_Options = o;
    return -1;
}
