// The look the dialogs share on every backend (their own windows natively, windows in the page's canvas):
// flat, light and square, near the look of the templates' dialogs.
#pragma once
#include <imgui.h>

#include "platform/win/Dialog.h"

namespace platform::win {

inline const ImVec4 kDialogFace{0.94f, 0.94f, 0.94f, 1.0f};   // the dialog background

// Sets ImGui's current style to the dialogs' look.
void SetDialogStyle();
// The template's default push button (Enter presses it), or null.
const ControlTemplate* DefaultButton(const DialogTemplate& t);

}  // namespace platform::win
