// Dear ImGui's OpenGL 3 renderer as Debian builds it, for desktop GL, reads, sets and restores the polygon
// mode around its draws, and on contexts of version 3.1 or later the primitive restart state; OpenGL ES has
// neither (its primitive restart is another state, which the renderer's draws do not need), and each of
// those calls is a GL error there.
#pragma once

namespace platform::win {

// Points the renderer's calls for those states at stand-ins: the polygon mode reads as filled and setting
// it does nothing; primitive restart reads as off and enabling or disabling it does nothing; every other
// state goes through as before. For an OpenGL ES context, after each ImGui_ImplOpenGL3_Init (which loads
// the calls afresh).
void LeaveDesktopStatesOutOfImGui();

}  // namespace platform::win
