// Process entry on Linux: reads the command line, sets up the platform layer and enters WinMain.
#include "app/Options.h"
#include "app/WinMain.h"
#include "platform/gfx/GlCaps.h"
#include "platform/gfx/GlDebug.h"
#include "platform/win/Platform.h"

int main(int argc, char** argv) {
    if (const int code = ParseCommandLine(argc, argv); code >= 0) return code;
    platform::win::SetHeadless(g_Options.bHeadless);
    if (g_Options.bGlDebug) platform::gfx::EnableGlDebug();
    using platform::gfx::GlPath;
    platform::gfx::RequestGlPath(g_Options.strGl == "4.5"   ? GlPath::Gl45
                                 : g_Options.strGl == "3.3" ? GlPath::Gl33
                                 : g_Options.strGl == "es3" ? GlPath::Es3
                                                            : GlPath::Auto);
    if (g_Options.iFixedFps > 0) platform::win::SetFixedStep(1'000'000'000LL / g_Options.iFixedFps);
    // Ends through ExitProcess rather than by returning: in the page, main has been unwound and resumed at its
    // polls, and a return from the resumed main ends nothing.
    ExitProcess(static_cast<UINT>(WinMain(GetModuleHandleA(nullptr), nullptr, nullptr, 0)));
}
