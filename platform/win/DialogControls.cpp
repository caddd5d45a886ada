/*
 * Draws a dialog's controls as ImGui items from the state kept for them. Draw opens an ImGui
 * window over the whole display and calls DrawInWindow, which walks the template, puts the cursor
 * at each control's place and hands a Control to the function that kDrawers pairs with its kind.
 * These functions write the user's changes into ControlState first and then post WM_COMMAND, so
 * the handler finds the new values. An area set with SetDialogArea is drawn below the controls.
 */
#include "platform/win/DialogControls.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/win/DialogArea.h"
#include "platform/win/DialogUnits.h"

namespace platform::win {
namespace {

// What drawing one control needs; the cursor is already at its place.
struct Control {
    HWND dialog;
    const ControlTemplate& tpl;
    ControlState* state;       // null for controls without state (static texts)
    float width, height;       // pixels
    float font;                // font height in pixels
    BannerTexture& banner;
    std::map<int, DialogControls::ListScroll>& lists;
    bool& again;               // set: draw the next frame at once
};

void DrawButton(Control& c) {
    const bool def = c.tpl.kind == ControlKind::DefaultButton;
    if (def) ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0.0f, 0.47f, 0.84f, 1.0f));
    if (ImGui::Button(c.tpl.text, ImVec2(c.width, c.height))) PostCommand(c.dialog, c.tpl.id, BN_CLICKED);
    if (def) ImGui::PopStyleColor();
}

void DrawCheckBox(Control& c) {
    if (!c.state) return;
    // ImGui makes the box as high as the font plus twice this padding, so it fills the control's
    // height: 10 units are 16 pixels, and an 11-pixel font gets 2.5 above and below. The max stops
    // the padding going negative where the control is lower than the text.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(1, std::max(0.0f, (c.height - c.font) / 2)));
    // Any other value than BST_CHECKED is drawn empty, and a click then makes it BST_CHECKED.
    bool checked = c.state->check == static_cast<int>(BST_CHECKED);
    if (ImGui::Checkbox(c.tpl.text, &checked)) {
        c.state->check = checked ? static_cast<int>(BST_CHECKED) : static_cast<int>(BST_UNCHECKED);
        PostCommand(c.dialog, c.tpl.id, BN_CLICKED);
    }
    ImGui::PopStyleVar();
}

void DrawComboBox(Control& c) {
    ControlState* cs = c.state;
    if (!cs) return;
    // The template's height is that of the dropped list; the closed box is one line high.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, (DialogUnitsToPixelsY(12) - c.font) / 2));
    ImGui::SetNextItemWidth(c.width);
    // A selection outside the items, such as -1, shows the state's text instead of indexing past
    // the list.
    const bool valid = cs->selection >= 0 && cs->selection < static_cast<int>(cs->items.size());
    const char* preview = valid ? cs->items[cs->selection].c_str() : cs->text.c_str();
    if (ImGui::BeginCombo("##combo", preview, ImGuiComboFlags_HeightLarge)) {
        for (int i = 0; i < static_cast<int>(cs->items.size()); ++i) {
            // ImGui derives an item's identity from its label, so the index keeps two items with
            // equal text apart.
            ImGui::PushID(i);
            // Picking the item that is already selected changes nothing and posts nothing.
            if (ImGui::Selectable(cs->items[i].c_str(), i == cs->selection) && i != cs->selection) {
                cs->selection = i;
                cs->text = cs->items[i];
                PostCommand(c.dialog, c.tpl.id, CBN_SELCHANGE);
            }
            // Only in the list's first frame, so that it opens at the selected item and the user
            // can then scroll freely.
            if (i == cs->selection && ImGui::IsWindowAppearing()) ImGui::SetScrollHereY();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    ImGui::PopStyleVar();
}

void DrawEdit(Control& c) {
    if (!c.state) return;
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4, std::max(0.0f, (c.height - c.font) / 2)));
    ImGui::SetNextItemWidth(c.width);
    if (ImGui::InputText("##edit", &c.state->text)) PostCommand(c.dialog, c.tpl.id, EN_CHANGE);
    ImGui::PopStyleVar();
}

void DrawStatic(Control& c) { ImGui::TextUnformatted(c.tpl.text); }

void DrawListBox(Control& c) {
    ControlState* cs = c.state;
    if (!cs) return;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(1, 1, 1, 1));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(3, 1));
    // EndChild is due whatever BeginChild returns, so the result is not looked at.
    ImGui::BeginChild("##list", ImVec2(c.width, c.height), true);
    // LB_SETTOPINDEX scrolls its line to the top as far as the list allows, so the newest line of the log
    // ends at the bottom.
    ImGuiListClipper clipper;
    // Only the lines in view are submitted, which keeps a long list cheap; the clipper counts on
    // all lines having the same height.
    clipper.Begin(static_cast<int>(cs->items.size()));
    while (clipper.Step())
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) ImGui::TextUnformatted(cs->items[i].c_str());
    DialogControls::ListScroll& scroll = c.lists[c.tpl.id];
    // The count is compared too, because added lines change how far the list can scroll even when
    // topIndex stays the same. While neither changes, the user's own scrolling is left alone.
    if (scroll.count != cs->items.size() || scroll.top != cs->topIndex) {
        scroll.count = cs->items.size();
        scroll.top = cs->topIndex;
        scroll.framesLeft = 2;
    }
    if (scroll.framesLeft > 0) {
        // The offset is whole lines: with 11 pixels of text and 4 of spacing, topIndex 20 scrolls
        // to 300. ImGui applies it when the child next begins, so `again` is set on the last
        // repeat as well.
        ImGui::SetScrollY(cs->topIndex * ImGui::GetTextLineHeightWithSpacing());
        --scroll.framesLeft;
        c.again = true;
    }
    ImGui::EndChild();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
}

// A bitmap static takes its picture's size; its text is the bitmap's resource number.
void DrawBitmap(Control& c) {
    int bw = 0, bh = 0;
    const unsigned tex = c.banner.Get(c.tpl.text ? std::atoi(c.tpl.text) : 0, bw, bh);
    ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(tex)),
                 ImVec2(static_cast<float>(bw), static_cast<float>(bh)));
}

struct Drawer {
    ControlKind kind;
    void (*draw)(Control&);
};

// One entry per kind: DrawInWindow calls every match, so a repeated kind would be drawn twice, and
// a kind without an entry is not drawn.
constexpr Drawer kDrawers[] = {
    {ControlKind::Button, DrawButton},     {ControlKind::DefaultButton, DrawButton}, {ControlKind::CheckBox, DrawCheckBox},
    {ControlKind::ComboBox, DrawComboBox}, {ControlKind::Edit, DrawEdit},            {ControlKind::Static, DrawStatic},
    {ControlKind::ListBox, DrawListBox},   {ControlKind::Bitmap, DrawBitmap},
};

}  // namespace

// A null `area` removes the one set before and zeroes the size. The state keeps the pointer, so
// the area must live until it is removed or the dialog is gone. DialogWindow::Place counts the
// size in, but nothing here resizes a window already open.
void SetDialogArea(HWND dialog, DialogArea* area, int width, int height) {
    if (DialogState* state = DialogOf(dialog)) {
        state->canvas = area;
        state->canvasWidth = area ? width : 0;
        state->canvasHeight = area ? height : 0;
    }
}

namespace {

// Inside the dialog's ImGui window, after the controls; `base` is where the dialog's client area starts in
// that window.
void DrawDialogArea(const DialogState& state, ImVec2 base) {
    if (!state.canvas) return;
    const ImVec2 local(base.x, base.y + static_cast<float>(DialogUnitsToPixelsY(state.tpl->height)));
    const ImVec2 window = ImGui::GetWindowPos();
    // Cursor positions count from the ImGui window, clipping and drawing from the display, so the
    // area is given both.
    const ImVec2 origin(window.x + local.x, window.y + local.y);
    const float w = static_cast<float>(state.canvasWidth), h = static_cast<float>(state.canvasHeight);
    ImGui::PushClipRect(origin, ImVec2(origin.x + w, origin.y + h), true);
    state.canvas->Draw(origin.x, origin.y, local.x, local.y, w, h);
    ImGui::PopClipRect();
}

}  // namespace

void PostCommand(HWND dialog, int id, UINT code) {
    // The id goes into the low word and the code into the high one: id 5 with CBN_SELCHANGE (1)
    // gives 0x00010005. Ids are cut to 16 bits.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(code)),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

bool DialogControls::Draw(HWND dialog, BannerTexture& banner) {
    if (!DialogOf(dialog)) return false;
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("##dialog", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse);
    const bool again = DrawInWindow(dialog, banner);
    ImGui::End();
    return again;
}

bool DialogControls::DrawInWindow(HWND dialog, BannerTexture& banner) {
    DialogState* state = DialogOf(dialog);
    if (!state) return false;
    bool again = false;
    const ImVec2 base = ImGui::GetCursorStartPos();
    const float font = ImGui::GetFontSize();
    for (const ControlTemplate& t : state->tpl->controls) {
        // Looked up with count first, since operator[] alone would add a state for a control that
        // has none.
        ControlState* cs = t.id >= 0 && state->controls.count(t.id) ? &state->controls[t.id] : nullptr;
        Control c{dialog,
                  t,
                  cs,
                  static_cast<float>(DialogUnitsToPixelsX(t.width)),
                  static_cast<float>(DialogUnitsToPixelsY(t.height)),
                  font,
                  banner,
                  m_lists,
                  again};
        // The template entry's address is the ImGui id, because control ids can repeat (static
        // texts) and every combo box has the same label. It has to stay the same from frame to
        // frame, or ImGui loses track of the active control.
        ImGui::PushID(&t);
        ImGui::SetCursorPos(ImVec2(base.x + static_cast<float>(DialogUnitsToPixelsX(t.x)),
                                   base.y + static_cast<float>(DialogUnitsToPixelsY(t.y))));
        for (const Drawer& d : kDrawers)
            if (d.kind == t.kind) d.draw(c);
        ImGui::PopID();
    }
    DrawDialogArea(*state, base);
    return again;
}

}  // namespace platform::win
