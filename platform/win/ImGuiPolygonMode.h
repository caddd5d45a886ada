// Dear ImGui's OpenGL 3 renderer as Debian builds it, for desktop GL, reads, sets and restores the polygon
// mode around its draws; OpenGL ES has no polygon mode, and each of those calls is a GL error there.
#pragma once

namespace platform::win {

// Points the renderer's polygon-mode calls at stand-ins: the mode reads as filled, and setting it does
// nothing. For an OpenGL ES context, after each ImGui_ImplOpenGL3_Init (which loads the calls afresh).
void LeavePolygonModeOutOfImGui();

}  // namespace platform::win
