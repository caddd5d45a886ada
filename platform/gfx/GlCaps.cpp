/*
 * Holds two process-wide values, the path asked for and the caps in force; until SetCaps replaces
 * them, the caps are GlCaps's defaults, whatever path was requested.
 */
#include "platform/gfx/GlCaps.h"

namespace platform::gfx {

namespace {
GlPath g_requested = GlPath::Auto;
GlCaps g_caps;
}  // namespace

void RequestGlPath(GlPath path) { g_requested = path; }
GlPath RequestedGlPath() { return g_requested; }

const char* GlPathName(GlPath path) {
    switch (path) {
        case GlPath::Gl45: return "4.5";
        case GlPath::Gl33: return "3.3";
        case GlPath::Es3: return "es3";
        default: return "auto";
    }
}

const GlCaps& Caps() { return g_caps; }
void SetCaps(const GlCaps& caps) { g_caps = caps; }

}  // namespace platform::gfx
