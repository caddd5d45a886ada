#include "platform/win/ImGuiPolygonMode.h"

#ifdef __EMSCRIPTEN__
// The browser build's renderer is built for OpenGL ES (web/deps.sh) and has no polygon-mode calls.
void platform::win::LeavePolygonModeOutOfImGui() {}
#else
// The renderer's own GL loader, whose table of entry points it calls through (not libepoxy's names).
#include <backends/imgui_impl_opengl3_loader.h>

namespace platform::win {

namespace {

PFNGLGETINTEGERVPROC g_getIntegerv = nullptr;   // the loader's own, which the stand-in passes on to

void APIENTRY GetIntegervFilled(GLenum name, GLint* data) {
    if (name == GL_POLYGON_MODE) {
        data[0] = data[1] = GL_FILL;
        return;
    }
    g_getIntegerv(name, data);
}

void APIENTRY SetNoPolygonMode(GLenum, GLenum) {}

}  // namespace

void LeavePolygonModeOutOfImGui() {
    if (imgl3wProcs.gl.GetIntegerv != GetIntegervFilled) g_getIntegerv = imgl3wProcs.gl.GetIntegerv;
    if (!g_getIntegerv) return;
    imgl3wProcs.gl.GetIntegerv = GetIntegervFilled;
    imgl3wProcs.gl.PolygonMode = SetNoPolygonMode;
}

}  // namespace platform::win
#endif
