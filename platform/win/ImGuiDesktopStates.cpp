#include "platform/win/ImGuiDesktopStates.h"

#ifdef __EMSCRIPTEN__
// The browser build's renderer is built for OpenGL ES (web/deps.sh) and makes none of these calls.
void platform::win::LeaveDesktopStatesOutOfImGui() {}
#else
// The renderer's own GL loader, whose table of entry points it calls through (not libepoxy's names).
#include <backends/imgui_impl_opengl3_loader.h>

namespace platform::win {

namespace {

// The loader's own entries, which the stand-ins pass on to.
PFNGLGETINTEGERVPROC g_getIntegerv = nullptr;
PFNGLISENABLEDPROC g_isEnabled = nullptr;
PFNGLENABLEPROC g_enable = nullptr;
PFNGLDISABLEPROC g_disable = nullptr;

void APIENTRY GetIntegervFilled(GLenum name, GLint* data) {
    if (name == GL_POLYGON_MODE) {
        data[0] = data[1] = GL_FILL;
        return;
    }
    g_getIntegerv(name, data);
}
void APIENTRY SetNoPolygonMode(GLenum, GLenum) {}
GLboolean APIENTRY IsEnabledWithoutRestart(GLenum cap) {
    return cap == GL_PRIMITIVE_RESTART ? GL_FALSE : g_isEnabled(cap);
}
void APIENTRY EnableWithoutRestart(GLenum cap) {
    if (cap != GL_PRIMITIVE_RESTART) g_enable(cap);
}
void APIENTRY DisableWithoutRestart(GLenum cap) {
    if (cap != GL_PRIMITIVE_RESTART) g_disable(cap);
}

template <typename Entry>
void Replace(Entry& entry, Entry& kept, Entry standIn) {
    if (entry != standIn) kept = entry;
    if (kept) entry = standIn;
}

}  // namespace

void LeaveDesktopStatesOutOfImGui() {
    Replace(imgl3wProcs.gl.GetIntegerv, g_getIntegerv, &GetIntegervFilled);
    Replace(imgl3wProcs.gl.IsEnabled, g_isEnabled, &IsEnabledWithoutRestart);
    Replace(imgl3wProcs.gl.Enable, g_enable, &EnableWithoutRestart);
    Replace(imgl3wProcs.gl.Disable, g_disable, &DisableWithoutRestart);
    if (g_getIntegerv) imgl3wProcs.gl.PolygonMode = &SetNoPolygonMode;
}

}  // namespace platform::win
#endif
