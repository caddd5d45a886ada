/*
 * Prints a notice to stderr and the log, then keeps a progress line on a terminal. FromPlatform
 * hands out the object and notes it in a global; EndFrame redraws the line at intervals; Finish
 * closes it, from the destructor or the exit hook, whichever comes first.
 */
#include "app/OffscreenNotice.h"

#include <cstdio>
#include <cstdlib>

#include "app/Capture.h"
#include "core/Log.h"
#include "host/os/Process.h"
#include "platform/win/Platform.h"

const char* const COffscreenNotice::kText =
    "lumaris: no display found (DISPLAY and WAYLAND_DISPLAY are not set): playing offscreen, nothing will be "
    "shown; --capture lumaris.mkv records the production, Ctrl+C stops";

namespace {

constexpr double kUpdateEvery = 0.25;   // seconds of wall time between progress lines
constexpr int kEndSearchFps = 100;      // frame grid the production's end is looked up on

COffscreenNotice* g_pActiveNotice = nullptr;

// The production ends the process inside a frame: the line is ended then.
void FinishAtExit() {
    if (g_pActiveNotice) g_pActiveNotice->Finish();
}

}  // namespace

std::unique_ptr<COffscreenNotice> COffscreenNotice::FromPlatform() {
    if (!platform::win::NoDisplayFound()) return nullptr;
    std::fprintf(stderr, "%s\n", kText);
    std::fflush(stderr);
    g_Log.Append(kText).EndLine(g_cEndLine);
    if (!host::os::ErrorOutputIsTerminal()) return nullptr;
    std::unique_ptr<COffscreenNotice> pNotice(new COffscreenNotice());
    g_pActiveNotice = pNotice.get();
    // The static registers the hook once however many notices are made; atexit takes a plain
    // function without arguments, hence the global pointer.
    static const bool bHooked = std::atexit(FinishAtExit) == 0;
    (void)bHooked;
    return pNotice;
}

COffscreenNotice::~COffscreenNotice() {
    Finish();
    // Keeps the exit hook from reaching a destroyed object, while a newer notice's registration
    // stays.
    if (g_pActiveNotice == this) g_pActiveNotice = nullptr;
}

std::string COffscreenNotice::ProgressLine(float fDemoTime, float fEnd) {
    std::string strLine = FormatString("\roffscreen: demo time %.1f s", static_cast<double>(fDemoTime));
    if (fEnd > 0) strLine += FormatString(" of %.0f s", static_cast<double>(fEnd));
    return strLine;
}

void COffscreenNotice::EndFrame(float fDemoTime) {
    const auto tNow = std::chrono::steady_clock::now();
    if (m_bShown && std::chrono::duration<double>(tNow - m_tLast).count() < kUpdateEvery) return;
    m_tLast = tNow;
    if (m_fEnd < 0) {
        const std::optional<int> oiEnd = CCapture::ProductionEndFrame(0, kEndSearchFps);
        // 0 stands for an end not found, which also stops the lookup from repeating; frame 18500
        // gives 185 s.
        m_fEnd = oiEnd ? static_cast<float>(*oiEnd) / kEndSearchFps : 0.0f;
    }
    // The trailing spaces wipe what a longer line left, as when the time drops from 100.0 to 99.9.
    std::fprintf(stderr, "%s   ", ProgressLine(fDemoTime, m_fEnd).c_str());
    std::fflush(stderr);
    m_bShown = true;
}

void COffscreenNotice::Finish() {
    if (!m_bShown) return;
    m_bShown = false;
    std::fputc('\n', stderr);
    std::fflush(stderr);
}
