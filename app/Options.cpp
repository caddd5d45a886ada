#include "app/Options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <system_error>

#include "app/Capture.h"
#include "app/Timeline.h"
#include "core/Log.h"
#include "script/XmlParser.h"

namespace {

std::string FormatSize(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// Any size in between is taken: full screen never changes the video mode, so a size the display does not
// list is added to the list. Below the smallest a capture's video muxer refuses the frames; above the
// largest no GL driver gives a framebuffer.
constexpr int kSmallestMode = 16, kLargestMode = 16384, kHighestRefresh = 1000;

// Empty when `text` is a mode the program takes (then in `o`), else what is wrong with it.
std::string ParseMode(const std::string& text, COptions& o) {
    static const std::regex mode(R"((\d{1,9})x(\d{1,9})(?:@(\d{1,9}))?)");
    std::smatch m;
    if (!std::regex_match(text, m, mode)) return "expected WxH or WxH@HZ: " + text;
    const int w = std::stoi(m[1]), h = std::stoi(m[2]), hz = m[3].matched ? std::stoi(m[3]) : 0;
    if (w < kSmallestMode || h < kSmallestMode)
        return FormatSize(w, h) + " is below the smallest mode the program takes, " +
               FormatSize(kSmallestMode, kSmallestMode);
    if (w > kLargestMode || h > kLargestMode)
        return FormatSize(w, h) + " is above the largest mode the program takes, " +
               FormatSize(kLargestMode, kLargestMode);
    if (m[3].matched && (hz < 1 || hz > kHighestRefresh))
        return "a refresh rate of " + std::to_string(hz) + " Hz: expected 1 to " + std::to_string(kHighestRefresh);
    o.iModeWidth = w;
    o.iModeHeight = h;
    o.iModeRefresh = hz;
    return {};
}

// A file's folder must exist: a path into a missing folder is a slip in the command, found before the
// minutes of rendering it would otherwise waste. Empty when it does.
std::string MissingFolder(const std::string& file) {
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    std::error_code ec;
    if (folder.empty() || std::filesystem::is_directory(folder, ec)) return {};
    return "no folder " + folder.string() + " for " + file;
}

bool ParseShot(const std::string& text, COptions& o) {
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon + 1 >= text.size()) return false;
    try {
        std::size_t used = 0;
        const float t = std::stof(text.substr(0, colon), &used);
        if (used != colon || !std::isfinite(t)) return false;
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

// --chunk K/N, part K of N (0 <= K < N).
bool ParseChunk(const std::string& text, COptions& o) {
    static const std::regex chunk(R"((\d{1,6})/(\d{1,6}))");
    std::smatch m;
    if (!std::regex_match(text, m, chunk)) return false;
    o.iChunk = std::stoi(m[1]);
    o.iChunks = std::stoi(m[2]);
    return o.iChunks > 0 && o.iChunk < o.iChunks;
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
        // Frames of an earlier capture would be mixed with this one's. The first of them is named.
        std::error_code ec;
        std::string first;
        if (!o.bOverwrite)
            for (const auto& entry : std::filesystem::directory_iterator(out, ec))
                if (const std::string name = entry.path().filename().string();
                    CCapture::IsFrameName(name) && (first.empty() || name < first))
                    first = name;
        if (!first.empty()) return out + " already holds frames (" + first + "): --overwrite replaces them";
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

// Where the production ends, as the script the run will read says (the built-in one, or --script FILE):
// the length the timeline shows. None when that script cannot be read or lacks a scene's end; the run then
// says so in its own words.
std::optional<float> ScriptProductionEnd(const std::string& strScriptFile) {
    CXmlParser scratch;
    try {
        scratch.LoadXmlFile(strScriptFile.empty() ? kBuiltInScript : strScriptFile.c_str());
    } catch (CErrorException* e) {
        delete e;
        scratch.DeleteAnimators();
        return std::nullopt;
    }
    scratch.DeleteAnimators();   // nobody adopted them
    std::optional<float> ofEnds[3];
    const char* const szIds[3] = {"Scene1_EndTime", "Scene2_EndTime", "Scene5_Start"};
    for (int i = 0; i < 3; ++i) {
        const auto it = scratch.Floats().find(szIds[i]);
        if (it == scratch.Floats().end()) return std::nullopt;
        ofEnds[i] = it->second;
    }
    return ProductionLength(ofEnds[0], ofEnds[1], ofEnds[2]);
}

std::string Seconds(float seconds) { return FormatString("%g s", static_cast<double>(seconds)); }

// Empty when the run can start at `start`: before 0 it would show a picture the production never shows, at
// or after its end it would end at once.
std::string CheckStart(float start, const std::string& strScriptFile) {
    if (start < 0.0f) return Seconds(start) + " is before the production's start, 0 s";
    const std::optional<float> ofEnd = ScriptProductionEnd(strScriptFile);
    if (ofEnd && start >= *ofEnd) return Seconds(start) + " is at or after the production's end, " + Seconds(*ofEnd);
    return {};
}

// Each option shows what it takes (FILE, S, WxH[@HZ]) and nothing else: what goes with what is said in
// its description, in words.
class CHelpFormatter : public CLI::Formatter {
public:
    std::string make_option_opts(const CLI::Option* opt) const override {
        return opt->get_type_size() == 0 ? std::string() : " " + opt->get_type_name();
    }
};

constexpr const char* kHelpFooter = R"(Examples:
  lumaris --windowed --mode 1280x720
      play in a window of 1280x720, without the setup dialog
  lumaris --windowed --mode 1280x720 --start 60 --tools
      play from demo time 60 s with the log window and the control panel
  lumaris --capture lumaris.mkv --mode 1920x1080 --fps 60
      record the whole production with its music as a video
  lumaris --headless --mode 800x600 --fixed-fps 10 --until 31 --shot 12:a.png --shot 30:b.png
      render two stills without a display
  lumaris --benchmark --mode 1280x720
      measure the frame times of each scene

Exit status:
  0   the normal end, Escape, closing the window, Cancel in the setup dialog, --until
  1   after a "CRITICAL ERROR", or when an output (--shot, --log, --capture, the benchmark
      report) could not be written
  2   a bad option
)";

// Range checks say nothing in the placeholder; the description says the range.
CLI::Validator Between(int iLow, int iHigh) { return CLI::Range(iLow, iHigh).description(""); }

}  // namespace

CFrameRange ChunkOf(CFrameRange range, int iChunk, int iChunks) {
    const long long length = range.iEnd - range.iFirst;
    return {range.iFirst + static_cast<int>(length * iChunk / iChunks),
            range.iFirst + static_cast<int>(length * (iChunk + 1) / iChunks)};
}

std::optional<CFrameRange> ChunkPart(CFrameRange range, int iChunk, int iChunks) {
    if (range.iEnd - range.iFirst < iChunks) return std::nullopt;
    return ChunkOf(range, iChunk, iChunks);
}

float FrameTime(int iFrame, int iFps) { return static_cast<float>(static_cast<double>(iFrame) / iFps); }

int ParseCommandLine(int argc, char** argv) {
    COptions o;
    CLI::App app{"Lumaris: a real-time 3D demo", "lumaris"};
    app.set_version_flag("--version", "Lumaris 0.1.0");
    std::string mode, frames, codec;
    std::vector<std::string> shots;
    float start = 0, until = 0;
    bool windowed = false, fullscreen = false;
    app.formatter(std::make_shared<CHelpFormatter>());
    app.footer(kHelpFooter);
    app.add_flag("--no-setup", o.bNoSetup, "skip the setup dialog and take its preselected mode");
    auto* w = app.add_flag("--windowed", windowed, "play in a window");
    app.add_flag("--fullscreen", fullscreen, "play in full screen (not with --windowed)")->excludes(w);
    app.add_option("--mode", mode, "the display mode, e.g. 800x600 or 800x600@60 (implies --no-setup)")
        ->type_name("WxH[@HZ]");
    app.add_flag("--headless", o.bHeadless, "offscreen device, no window system (implies --no-setup)");
    app.add_option("--log", o.strLogFile, "also write every log line to FILE")->type_name("FILE");
    app.add_option("--script", o.strScriptFile, "read the demo script from FILE")->type_name("FILE");
    auto* optStart =
        app.add_option("--start", start, "start at demo time S (seconds, from 0 to before the production's end)")
            ->type_name("S");
    auto* optUntil =
        app.add_option("--until", until, "end with exit code 0 once the demo time reaches S (after the start)")
            ->type_name("S");
    app.add_option("--fixed-fps", o.iFixedFps, "advance the clock exactly 1/N s per frame (N from 1 to 10000)")
        ->type_name("N")
        ->check(Between(1, 10000));
    auto* optShot = app.add_option("--shot", shots,
                                   "save the first frame presented at demo time >= S as a PNG (repeatable); a run "
                                   "without a window and without --until or other output ends after the last shot")
                        ->type_name("S:FILE.png");
    app.add_flag("--tools", o.bTools, "show the log window and the control panel");
    auto* optHold = app.add_flag("--hold", o.bHold,
                                 "once the first frame is drawn, keep the demo time at its moment (--start) and "
                                 "stop the music: every frame shows that moment (not with --until)")
                       ->excludes(optUntil);
    auto* optBenchmark = app.add_flag("--benchmark", o.bBenchmark,
                                      "run headless at a fixed step and print frame-time statistics (not with --capture)")
                            ->excludes(optHold);
    app.add_flag("--profile", o.bProfile, "log the time of each stage of the frame every few seconds");
    app.add_flag("--gl-debug", o.bGlDebug, "log each GL error, undefined or deprecated use with its call; then exit 1");
    app.add_option("--gl", o.strGl, "the GL to draw with: auto (default: 4.5, else 3.3, else es3), 4.5, 3.3 or es3")
        ->type_name("KIND")
        ->check(CLI::IsMember({"auto", "4.5", "3.3", "es3"}).description(""));
    auto* optCapture = app.add_option("--capture", o.strCapture,
                                      "render offline to OUT: .mkv/.mp4 video with the music, or a folder of PNG frames")
                           ->type_name("OUT")
                           ->excludes(optBenchmark)
                           ->excludes(optHold);
    auto* optFps =
        app.add_option("--fps", o.iFps, "frames per second of --capture and --benchmark (default 60, at most 1000)")
            ->type_name("N")
            ->check(Between(1, 1000));
    app.add_option("--frames", frames,
                   "with --capture: frames A to B-1 only (frame n is at n/fps s); A: to the end")
        ->type_name("A:B")
        ->needs(optCapture)
        ->excludes(optStart)
        ->excludes(optUntil);
    std::string chunk;
    auto* optChunk = app.add_option("--chunk", chunk,
                                    "with --capture: split the range into N parts of near-equal length and render "
                                    "part K (0 to N-1), without the music")
                         ->type_name("K/N")
                         ->needs(optCapture);
    app.add_flag("--chunk-music", o.bChunkMusic, "with --chunk: keep the music in the part")->needs(optChunk);
    app.add_flag("--overwrite", o.bOverwrite, "with --capture to a folder: replace the frame_*.png it holds")
        ->needs(optCapture);
    app.add_option("--codec", codec, "h264 (default) or ffv1 (lossless, .mkv) for a video; png for a folder")
        ->type_name("C")
        ->needs(optCapture);
    try {
        app.parse(argc, argv);
        // "nan" and "inf" read as floats, but a run would never reach such a time.
        for (const auto& [opt, seconds] : {std::pair{optStart, start}, std::pair{optUntil, until}})
            if (*opt && !std::isfinite(seconds))
                throw CLI::ValidationError(opt->get_name(), "expected a finite time in seconds");
        if (*optStart)
            if (const std::string why = CheckStart(start, o.strScriptFile); !why.empty())
                throw CLI::ValidationError("--start", why);
        // An end at or before the start (0 s when not given) would end the run before its first frame.
        if (*optUntil && until <= start)
            throw CLI::ValidationError("--until", Seconds(until) + " is not after the start, " + Seconds(start));
        if (!mode.empty())
            if (const std::string why = ParseMode(mode, o); !why.empty()) throw CLI::ValidationError("--mode", why);
        for (const std::string& s : shots) {
            if (!ParseShot(s, o)) throw CLI::ValidationError("--shot", "expected S:FILE.png: " + s);
            // The run ends at the first frame at or past --until: a later shot would never be taken.
            if (*optUntil && o.shots.back().fTime > until)
                throw CLI::ValidationError("--shot", s + " lies after --until " + optUntil->as<std::string>() +
                                                         ": the run ends before it");
            // A held run stays at its start: a later shot would never be taken either.
            if (o.bHold && o.shots.back().fTime > start)
                throw CLI::ValidationError("--shot", s + " lies after the moment --hold keeps, " + Seconds(start));
        }
        for (const CShotRequest& shot : o.shots)
            if (const std::string why = MissingFolder(shot.strFile); !why.empty())
                throw CLI::ValidationError("--shot", why);
        if (const std::string why = MissingFolder(o.strLogFile); !why.empty()) throw CLI::ValidationError("--log", why);
        if (!frames.empty() && !ParseFrames(frames, o))
            throw CLI::ValidationError("--frames", "expected A:B with A < B, or A: " + frames);
        if (!chunk.empty() && !ParseChunk(chunk, o))
            throw CLI::ValidationError("--chunk", "expected K/N with 0 <= K < N: " + chunk);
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
        if (o.iChunks > 0 && o.oiEndFrame) {
            const std::optional<CFrameRange> part = ChunkPart({o.iFirstFrame, *o.oiEndFrame}, o.iChunk, o.iChunks);
            if (!part) {
                std::fprintf(stderr, "--chunk: more parts (%d) than frames in the range (%d)\n", o.iChunks,
                             *o.oiEndFrame - o.iFirstFrame);
                return 2;
            }
            o.iRangeFirst = o.iFirstFrame;
            o.iRangeEnd = *o.oiEndFrame;
            o.iFirstFrame = part->iFirst;
            o.oiEndFrame = part->iEnd;
        }
        o.ofStart = FrameTime(o.iFirstFrame, o.iFps);
        o.ofUntil.reset();
    }
    o.bShotsOnly = *optShot && !*optUntil && o.eCapture == CAPTURE_NONE && !o.bBenchmark;
    if (o.iModeWidth || o.bHeadless || o.bBenchmark) o.bNoSetup = true;
    g_Options = o;
    return -1;
}
