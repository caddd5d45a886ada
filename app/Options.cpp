#include "app/Options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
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

// --frames A:B, half open (B is not captured, so ranges split at B join without a gap); "A:" runs to the end.
bool ParseFrames(const std::string& text, COptions& o) {
    static const std::regex frames(R"((\d{1,9}):(\d{1,9})?)");
    std::smatch m;
    if (!std::regex_match(text, m, frames)) return false;
    o.iFirstFrame = std::stoi(m[1]);
    if (m[2].matched) o.oiEndFrame = std::stoi(m[2]);
    return !o.oiEndFrame || *o.oiEndFrame > o.iFirstFrame;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A .mkv or .mp4 file gets video (H.264 unless --codec ffv1, which only Matroska holds); a folder gets
// numbered PNG frames. Returns the reason when OUT and the codec do not go together.
std::string CheckCapture(const std::string& out, const std::string& codec, COptions& o) {
    const std::string ext = Lower(std::filesystem::path(out).extension().string());
    const bool folder = out.back() == '/' || ext.empty() || std::filesystem::is_directory(out);
    if (folder) {
        if (!codec.empty() && codec != "png") return "a folder gets PNG frames, not " + codec;
        o.eCapture = CAPTURE_PNG;
    } else if (ext == ".mkv" || ext == ".mp4") {
        if (codec.empty() || codec == "h264") o.eCapture = CAPTURE_H264;
        else if (codec == "ffv1" && ext == ".mkv") o.eCapture = CAPTURE_FFV1;
        else if (codec == "ffv1") return "ffv1 goes in .mkv only";
        else return "no codec " + codec + " for " + ext + " (h264 or ffv1)";
    } else {
        return "OUT must end in .mkv or .mp4, or be a folder: " + out;
    }
    return {};
}

// The first frame at or after `seconds`. A float time is off by up to 2e-5 s near the end of the
// production: a frame that close counts as "at" it (184.8 at 25 fps is frame 4620, not 4621).
int FrameAt(float seconds, int iFps) { return static_cast<int>(std::ceil(static_cast<double>(seconds) * iFps - 0.02)); }

}  // namespace

float FrameTime(int iFrame, int iFps) { return static_cast<float>(static_cast<double>(iFrame) / iFps); }

int ParseCommandLine(int argc, char** argv) {
    COptions o;
    CLI::App app{"Lumaris: a real-time 3D demo", "lumaris"};
    app.set_version_flag("--version", "Lumaris 0.1.0");
    std::string mode, frames, codec;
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
    auto* optBenchmark =
        app.add_flag("--benchmark", o.bBenchmark, "run headless at a fixed step and print frame-time statistics");
    app.add_flag("--profile", o.bProfile, "log the time of each stage of the frame every few seconds");
    auto* optCapture = app.add_option("--capture", o.strCapture,
                                      "render offline to OUT: .mkv/.mp4 video with the music, or a folder of PNG frames")
                           ->excludes(optBenchmark);
    auto* optFps = app.add_option("--fps", o.iFps, "frames per second of --capture and --benchmark (default 60)")
                       ->check(CLI::Range(1, 1000));
    app.add_option("--frames", frames, "A:B: capture frames A to B-1 only (frame n is at n/fps s); A: to the end")
        ->needs(optCapture)
        ->excludes(optStart)
        ->excludes(optUntil);
    app.add_option("--codec", codec, "h264 (default) or ffv1 (lossless, .mkv) for a video; png for a folder")
        ->needs(optCapture);
    try {
        app.parse(argc, argv);
        if (!mode.empty() && !ParseMode(mode, o)) throw CLI::ValidationError("--mode", "expected WxH or WxH@HZ: " + mode);
        for (const std::string& s : shots)
            if (!ParseShot(s, o)) throw CLI::ValidationError("--shot", "expected S:FILE.png: " + s);
        if (!frames.empty() && !ParseFrames(frames, o))
            throw CLI::ValidationError("--frames", "expected A:B with A < B, or A: " + frames);
        if (*optCapture) {
            if (o.strCapture.empty()) throw CLI::ValidationError("--capture", "no output given");
            if (const std::string why = CheckCapture(o.strCapture, Lower(codec), o); !why.empty())
                throw CLI::ValidationError("--capture", why);
        }
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }
    if (windowed) o.obFullscreen = false;
    if (fullscreen) o.obFullscreen = true;
    if (*optStart) o.ofStart = start;
    if (*optUntil) o.ofUntil = until;
    if (o.eCapture != CAPTURE_NONE || o.bBenchmark) {
        // Offline runs step the clock by whole frames: --fps, or --fixed-fps when only that is given.
        if (!*optFps && o.iFixedFps > 0) o.iFps = o.iFixedFps;
        o.iFixedFps = o.iFps;
        o.bHeadless = true;
    }
    if (o.eCapture != CAPTURE_NONE) {
        // A capture's frames lie on the frame grid: the first at or after --start, none at or after --until.
        if (o.ofStart) o.iFirstFrame = std::max(0, FrameAt(*o.ofStart, o.iFps));
        if (o.ofUntil) o.oiEndFrame = FrameAt(*o.ofUntil, o.iFps);
        if (o.oiEndFrame && *o.oiEndFrame <= o.iFirstFrame) {
            std::fprintf(stderr, "--until: no frame of the capture lies before it\n");
            return 2;
        }
        o.ofStart = FrameTime(o.iFirstFrame, o.iFps);
        o.ofUntil.reset();
    }
    if (o.iModeWidth || o.bHeadless || o.bBenchmark) o.bNoSetup = true;
    g_Options = o;
    return -1;
}
