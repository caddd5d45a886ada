#include "app/Shots.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/Log.h"
#include "core/Options.h"
#include "core/Registry.h"
#include "core/Timer.h"
#include "host/gfx/ReadBack.h"

namespace {
std::vector<bool> g_ShotsTaken;           // per --shot request
std::vector<CShotRequest> g_ShotsKnown;   // the requests g_ShotsTaken belongs to

bool SameShots(const std::vector<CShotRequest>& a, const std::vector<CShotRequest>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].fTime != b[i].fTime || a[i].strFile != b[i].strFile) return false;
    return true;
}
}  // namespace

// Only frames of the frame loop count (the loading screen presents before the clock is first sampled, at time 0).
void SaveDueShots() {
    if (g_Options.shots.empty() || !GetDemoTimer() || g_iFrameCount <= 1 || !GetDevice()) return;
    if (!SameShots(g_ShotsKnown, g_Options.shots)) {
        g_ShotsKnown = g_Options.shots;
        g_ShotsTaken.assign(g_Options.shots.size(), false);
    }
    const float t = GetDemoTimer()->GetTime();
    host::gfx::Image image;
    for (std::size_t i = 0; i < g_Options.shots.size(); ++i) {
        if (g_ShotsTaken[i] || t < g_Options.shots[i].fTime) continue;
        g_ShotsTaken[i] = true;
        if (image.pixels.empty() && !host::gfx::ReadBackBuffer(GetDevice(), &image)) continue;
        if (!host::gfx::SavePng(image, g_Options.shots[i].strFile)) {
            // A run that renders stills has failed without them: end now, with the system's reason.
            const std::string strText = "lumaris: cannot write " + g_Options.shots[i].strFile + ": " + std::strerror(errno);
            std::fprintf(stderr, "%s\n", strText.c_str());
            g_Log.Append(strText).EndLine(g_cEndLine);
            ExitProcess(1);
        }
        const std::string strSaved = FormatString("lumaris: saved %s (demo time %.3f s)", g_Options.shots[i].strFile.c_str(),
                                                  static_cast<double>(t));
        std::fprintf(stderr, "%s\n", strSaved.c_str());
        std::fflush(stderr);
        g_Log.Append(strSaved).EndLine(g_cEndLine);
    }
}

bool AllShotsTaken() {
    if (g_Options.shots.empty() || !SameShots(g_ShotsKnown, g_Options.shots)) return false;
    for (bool bTaken : g_ShotsTaken)
        if (!bTaken) return false;
    return true;
}
