/*
 * Writes the dialogs' look into the current ImGui context, so each new context needs its own call,
 * and finds the button that Enter presses.
 */
#include "platform/win/DialogStyle.h"

namespace platform::win {

void SetDialogStyle() {
    // First, because it fills the whole colour table and would overwrite the colours set below.
    ImGui::StyleColorsLight();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = style.FrameRounding = style.ScrollbarRounding = style.GrabRounding = 0;
    style.WindowPadding = ImVec2(0, 0);
    style.WindowBorderSize = 0;
    style.FrameBorderSize = 1;
    style.FramePadding = ImVec2(4, 1);
    style.ItemInnerSpacing = ImVec2(4, 2);
    style.Colors[ImGuiCol_WindowBg] = kDialogFace;
    style.Colors[ImGuiCol_Button] = ImVec4(0.88f, 0.88f, 0.88f, 1.0f);
    style.Colors[ImGuiCol_ButtonHovered] = ImVec4(0.90f, 0.95f, 1.0f, 1.0f);
    style.Colors[ImGuiCol_ButtonActive] = ImVec4(0.80f, 0.89f, 0.98f, 1.0f);
    style.Colors[ImGuiCol_Border] = ImVec4(0.68f, 0.68f, 0.68f, 1.0f);
    style.Colors[ImGuiCol_FrameBg] = ImVec4(1, 1, 1, 1);
}

// The first match counts; the pointer is into `t` and lasts no longer than its controls.
const ControlTemplate* DefaultButton(const DialogTemplate& t) {
    for (const ControlTemplate& c : t.controls)
        if (c.kind == ControlKind::DefaultButton) return &c;
    return nullptr;
}

}  // namespace platform::win
