// Dialogs from the program's templates. The state of every control (edit text, list-box lines, combo items
// and selection, check state) lives here, so dialog procedures run and can be tested with no display;
// a presenter (the ImGui drawing) only shows that state and turns clicks into WM_COMMAND.
#pragma once
#include <map>
#include <span>
#include <string>
#include <vector>

#include "platform/win/Windows.h"

// Control messages and values.
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BN_CLICKED = 0;        // notification codes: the high word of a control's WM_COMMAND
constexpr UINT CBN_SELCHANGE = 1;
constexpr UINT EN_CHANGE = 0x0300;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr WPARAM BST_UNCHECKED = 0;
constexpr WPARAM BST_CHECKED = 1;
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETLBTEXT = 0x0148;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr UINT LB_ADDSTRING = 0x0180;
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_GETTEXT = 0x0189;
constexpr UINT LB_GETTEXTLEN = 0x018A;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr UINT LB_GETTOPINDEX = 0x018E;
constexpr UINT LB_SETTOPINDEX = 0x0197;
constexpr LRESULT LB_ERR = -1;
constexpr LRESULT CB_ERR = -1;

// Styles the templates use.
constexpr DWORD DS_SETFONT = 0x40;
constexpr DWORD DS_MODALFRAME = 0x80;
constexpr DWORD DS_3DLOOK = 0x0004;
constexpr DWORD DS_FIXEDSYS = 0x0008;
constexpr DWORD DS_CENTER = 0x0800;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD LBS_NOTIFY = 0x0001;
constexpr DWORD LBS_HASSTRINGS = 0x0040;
constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;
constexpr DWORD LBS_WANTKEYBOARDINPUT = 0x0400;
constexpr DWORD CBS_DROPDOWN = 0x0002;
constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
constexpr DWORD SS_BITMAP = 0x000E;
constexpr DWORD BS_FLAT = 0x8000;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
constexpr DWORD BS_AUTOCHECKBOX = 0x0003;

constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) { return static_cast<WPARAM>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16)); }

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM init);
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM init);
BOOL EndDialog(HWND dialog, INT_PTR result);
HWND GetDlgItem(HWND dialog, int id);
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);

namespace platform::win {

enum class ControlKind { Button, DefaultButton, CheckBox, Edit, Static, ListBox, ComboBox, Bitmap };

struct ControlTemplate {
    int id;               // -1 for static texts without an id
    ControlKind kind;
    const char* text;     // caption, or the bitmap's resource number as text for Bitmap
    int x, y, width, height;   // dialog units
    DWORD style;
};

struct DialogTemplate {
    int number;
    const char* caption;
    int x, y, width, height;   // dialog units
    DWORD style;
    DWORD exStyle;
    const char* font;
    int fontSize;
    std::span<const ControlTemplate> controls;
};

// The templates the program carries (resources/DialogTemplates.cpp).
const DialogTemplate* FindDialogTemplate(int number);

struct ControlState {
    std::string text;
    std::vector<std::string> items;   // list-box lines or combo-box entries, in insertion order
    int selection = -1;
    int topIndex = 0;
    int check = 0;
};

class DialogArea;

struct DialogState {
    const DialogTemplate* tpl = nullptr;
    DialogArea* canvas = nullptr;            // a drawing area under the controls (DialogArea.h); not owned
    int canvasWidth = 0, canvasHeight = 0;   // its pixels
    std::map<int, ControlState> controls;
    std::map<int, HWND> controlWindows;
    bool modal = false;
    bool ended = false;
    INT_PTR result = 0;
};

DialogState* DialogOf(HWND dialog);

// Draws dialogs and delivers clicks; runs once per pass of a modal loop and once per frame for modeless ones.
// Without a presenter (headless, or before one is installed) modal dialogs run `autoAnswer` after WM_INITDIALOG.
struct DialogPresenter {
    virtual ~DialogPresenter() = default;
    virtual void Frame() = 0;               // draws every visible dialog, turns input into posted WM_COMMAND
    virtual void DialogGone(HWND) {}        // the dialog is freed: drop whatever shows it
    virtual void DialogMoved(HWND) {}       // SetWindowPos gave the dialog another place
    virtual void OverFrame() {}             // a frame was just put in a window the dialogs are drawn in
};
// Installs a presenter (null: none). Without one, the first dialog to be shown on a window system starts the
// ImGui presenter (DialogView.h); headless, nothing is drawn.
void SetDialogPresenter(DialogPresenter* presenter);
DialogPresenter* GetDialogPresenter();
// A command sent to a modal dialog right after WM_INITDIALOG (for example IDOK for --no-setup); 0 = none.
// With no command and nothing to show the dialog, DialogBoxParamA returns IDCANCEL after WM_INITDIALOG.
void SetModalAutoCommand(WPARAM command);
// True when dialogs can be drawn: a window system is up and the process is not headless.
bool CanShowDialogs();
// Called by PeekMessageA: draws the visible dialogs (the presenter paces itself).
void PaintDialogs();
// Called by Present where the dialogs share the render window (the page's one canvas): draws them over the
// frame just put there.
void PaintDialogsOverFrame();
// Dialogs alive, in creation order.
const std::vector<HWND>& AllDialogs();

}  // namespace platform::win
