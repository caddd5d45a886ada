// The dialog templates the program carries, as data: caption, place and size in dialog units, font,
// and every control with its id, kind, text, place and style.
#include "platform/win/Dialog.h"

namespace platform::win {
namespace {

using K = ControlKind;

// The list box covers the template's whole 486 × 126 area, and LBS_NOINTEGRALHEIGHT keeps that
// height instead of trimming it to whole text lines. LBS_WANTKEYBOARDINPUT makes the box pass key
// presses to its parent as WM_VKEYTOITEM.
constexpr ControlTemplate kLogControls[] = {
    {1002, K::ListBox, "", 0, 0, 486, 126,
     WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER | WS_TABSTOP | LBS_NOTIFY | LBS_HASSTRINGS |
         LBS_NOINTEGRALHEIGHT | LBS_WANTKEYBOARDINPUT},
};

// Controls that code has to reach carry an id of their own; the plain label shares -1, the usual
// id for a control that is not looked up.
constexpr ControlTemplate kControlPanelControls[] = {
    {IDOK, K::DefaultButton, "GO!", 129, 7, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
    {1004, K::Edit, "", 54, 6, 64, 14, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
    {-1, K::Static, "Start time:", 12, 12, 35, 8, WS_CHILD | WS_VISIBLE},
    {1005, K::Button, "Dump Parser", 6, 30, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP},
    {1006, K::Button, "Reload", 6, 48, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP},
    {1007, K::Button, "Pause", 132, 72, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP},
    {1008, K::Button, "Play", 72, 72, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP},
};

// The setup dialog: banner, mode list, full-screen box, Cancel and OK.
constexpr ControlTemplate kSetupControls[] = {
    {-1, K::Bitmap, "118", 0, 0, 233, 69, WS_CHILD | WS_VISIBLE | SS_BITMAP},
    {1009, K::ComboBox, "", 0, 70, 78, 142, WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP},
    {1010, K::CheckBox, "Fullscreen", 81, 72, 45, 8, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX | BS_FLAT | WS_TABSTOP},
    {IDCANCEL, K::Button, "Cancel", 129, 70, 50, 14, WS_CHILD | WS_VISIBLE | BS_FLAT | WS_TABSTOP},
    {IDOK, K::DefaultButton, "OK", 182, 70, 50, 14, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON | BS_FLAT | WS_TABSTOP},
};

// The first number of each entry is the key FindDialogTemplate searches by, so it has to be
// unique: with a duplicate, only the earlier entry would be found. DS_SETFONT goes with the font
// name and size that follow the styles. DS_CENTER in 116 makes its 0, 0 position irrelevant, while
// 115 really uses its x of 1100.
constexpr DialogTemplate kTemplates[] = {
    {101, "Demo Log", 0, 0, 486, 126, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT | DS_FIXEDSYS,
     WS_EX_WINDOWEDGE, "MS Shell Dlg", 8, kLogControls},
    {115, "Demo Control", 1100, 0, 186, 95,
     WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_3DLOOK | DS_SETFONT | DS_FIXEDSYS, 0, "MS Shell Dlg",
     8, kControlPanelControls},
    {116, "#quorvex", 0, 0, 234, 87, WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_CENTER | DS_SETFONT | DS_FIXEDSYS,
     WS_EX_TOOLWINDOW, "MS Shell Dlg", 8, kSetupControls},
};

}  // namespace

// A linear search by number. The result points into the constant table, so it stays valid for the
// whole run and must not be deleted.
const DialogTemplate* FindDialogTemplate(int number) {
    for (const DialogTemplate& t : kTemplates)
        if (t.number == number) return &t;
    // An unknown number, such as 102, ends here, so callers have to test for null.
    return nullptr;
}

}  // namespace platform::win
