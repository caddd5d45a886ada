// The dialog canvas drawn with ImGui inside the dialog's window, under the template's controls.
#include "host/ui/DialogCanvas.h"

#include <SDL.h>
#include <imgui.h>

namespace host::ui {
namespace {

// Callers pass 0xAARRGGBB, while IM_COL32 takes red, green, blue, alpha and packs them in ImGui's
// own order. 0xFF102030 becomes red 16, green 32, blue 48, alpha 255.
ImU32 Colour(std::uint32_t argb) {
    return IM_COL32((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, (argb >> 24) & 0xFF);
}

// Serves one painting. Shapes go to the window's draw list in screen coordinates, through At;
// buttons and lists are placed by the window's cursor, so they add m_local instead. The
// constructor needs the dialog's ImGui window to be current, and reads the mouse once, so a whole
// painting sees the same state.
class ImGuiPainter final : public CanvasPainter {
public:
    ImGuiPainter(ImVec2 origin, ImVec2 localOrigin, float w, float h)
        : m_origin(origin), m_local(localOrigin), m_w(w), m_h(h), m_list(ImGui::GetWindowDrawList()) {
        const ImGuiIO& io = ImGui::GetIO();
        m_mouse.x = io.MousePos.x - origin.x;
        m_mouse.y = io.MousePos.y - origin.y;
        // The left and top edges belong to the area, the right and bottom ones do not: at width
        // 200, x = 199 is inside and 200 is outside.
        m_mouse.inside = m_mouse.x >= 0 && m_mouse.y >= 0 && m_mouse.x < w && m_mouse.y < h;
        m_mouse.left = io.MouseDown[0];
        m_mouse.right = io.MouseDown[1];
        m_mouse.leftPressed = ImGui::IsMouseClicked(0);
        m_mouse.rightPressed = ImGui::IsMouseClicked(1);
        m_mouse.shift = (SDL_GetModState() & KMOD_SHIFT) != 0;
        m_mouse.wheel = io.MouseWheel;
    }

    float Width() const override { return m_w; }
    float Height() const override { return m_h; }
    const CanvasMouse& Mouse() const override { return m_mouse; }
    void Fill(float x0, float y0, float x1, float y1, std::uint32_t argb) override {
        m_list->AddRectFilled(At(x0, y0), At(x1, y1), Colour(argb));
    }
    void Frame(float x0, float y0, float x1, float y1, std::uint32_t argb) override {
        m_list->AddRect(At(x0, y0), At(x1, y1), Colour(argb));
    }
    void Line(float x0, float y0, float x1, float y1, std::uint32_t argb, float thickness) override {
        m_list->AddLine(At(x0, y0), At(x1, y1), Colour(argb), thickness);
    }
    void Dot(float x, float y, float radius, std::uint32_t argb) override {
        m_list->AddCircleFilled(At(x, y), radius, Colour(argb));
    }
    void Text(float x, float y, std::uint32_t argb, const std::string& text) override {
        m_list->AddText(At(x, y), Colour(argb), text.c_str());
    }
    float TextWidth(const std::string& text) const override { return ImGui::CalcTextSize(text.c_str()).x; }
    // The text goes through "%s" so that a percent sign in it is not read as a format.
    void Tooltip(const std::string& text) override { ImGui::SetTooltip("%s", text.c_str()); }
    bool Button(float x, float y, float w, float h, const char* label) override {
        ImGui::SetCursorPos(ImVec2(m_local.x + x, m_local.y + y));
        return ImGui::Button(label, ImVec2(w, h));
    }
    int List(float x, float y, float w, float h, const std::vector<std::string>& items, int selected) override {
        ImGui::SetCursorPos(ImVec2(m_local.x + x, m_local.y + y));
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(1, 1, 1, 1));
        ImGui::BeginChild("##canvaslist", ImVec2(w, h), true);
        for (int i = 0; i < static_cast<int>(items.size()); ++i) {
            // The row number is the ID, so two lines with the same text stay separate rows.
            ImGui::PushID(i);
            // A click changes `selected` at once, so later rows are compared with the new choice;
            // rows above were already drawn with the old one.
            if (ImGui::Selectable(items[i].c_str(), i == selected)) selected = i;
            ImGui::PopID();
        }
        ImGui::EndChild();
        ImGui::PopStyleColor();
        return selected;
    }

private:
    ImVec2 At(float x, float y) const { return ImVec2(m_origin.x + x, m_origin.y + y); }

    ImVec2 m_origin, m_local;   // the area's corner on the screen and in the dialog window
    float m_w, m_h;
    ImDrawList* m_list;
    CanvasMouse m_mouse;
};

}  // namespace

// The mouse is copied at construction, so a band serves the painting it was made in. With y = 100
// and height 50, a mouse at 120 becomes 20 and is inside; at 160 it becomes 60 and is not. Buttons
// and wheel are copied even when the mouse is outside, so painting code has to check `inside`.
CanvasBand::CanvasBand(CanvasPainter& whole, float y, float height)
    : m_whole(whole), m_y(y), m_h(height), m_mouse(whole.Mouse()) {
    m_mouse.y -= y;
    m_mouse.inside = m_mouse.inside && m_mouse.y >= 0 && m_mouse.y < height;
}

void DialogCanvas::Draw(float screenX, float screenY, float windowX, float windowY, float width, float height) {
    // The painter lives for this call only; Paint must not keep a reference to it.
    ImGuiPainter painter(ImVec2(screenX, screenY), ImVec2(windowX, windowY), width, height);
    Paint(painter);
}

void SetDialogCanvas(HWND dialog, DialogCanvas* canvas, int width, int height) {
    platform::win::SetDialogArea(dialog, canvas, width, height);
}

}  // namespace host::ui
