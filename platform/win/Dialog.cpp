/*
 * Builds dialogs from templates, answers the messages sent to their controls and runs the modal
 * loop. MakeDialog ties a window to a DialogState and lists it in g_dialogs; DialogOf consults
 * that list before it reads a handle, so a freed dialog yields null. Messages to controls end in
 * ControlMessage, which works on the stored state alone. Drawing goes through one shared
 * presenter, and a modal dialog runs until its state is marked ended.
 */
#include "platform/win/Dialog.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/win/DialogView.h"
#ifdef __EMSCRIPTEN__
#include "platform/win/web/CanvasDialogs.h"
#endif
#include "platform/win/Platform.h"
#include "platform/win/WindowImpl.h"

namespace platform::win {
namespace {

DialogPresenter* g_presenter = nullptr;
bool g_presenterTried = false;   // the ImGui presenter is started at most once, on first need
WPARAM g_autoCommand = 0;
std::vector<HWND> g_dialogs;

// The installed presenter, or the ImGui one started now if dialogs can be shown. Never freed: it lives as
// long as the process, like the windows it draws.
DialogPresenter* ActivePresenter() {
    if (g_presenter || g_presenterTried) return g_presenter;
    // Set before the attempt, so a start that fails is not repeated at each poll.
    // SetDialogPresenter(nullptr) clears the flag and allows another try.
    g_presenterTried = true;
#ifdef __EMSCRIPTEN__
    if (CanShowDialogs()) g_presenter = CanvasDialogs::Create().release();
#else
    if (CanShowDialogs()) g_presenter = DialogView::Create().release();
#endif
    return g_presenter;
}

// A template is named either by a number packed into the pointer or by its decimal digits, so
// "101" and the packed 101 find the same one.
int TemplateNumber(LPCSTR name) { return IS_INTRESOURCE(name) ? static_cast<int>(reinterpret_cast<std::uintptr_t>(name)) : std::atoi(name); }

// Returns null for an unknown template. WM_INITDIALOG is left to the callers, which send it once
// the dialog is listed and its controls can be reached.
HWND MakeDialog(LPCSTR templateName, DLGPROC proc, bool modal) {
    const DialogTemplate* tpl = FindDialogTemplate(TemplateNumber(templateName));
    if (!tpl) return nullptr;
    auto state = std::make_shared<DialogState>();
    state->tpl = tpl;
    state->modal = modal;
    auto* dlg = new HWND__;
    dlg->className = "#32770";
    dlg->dlgProc = proc;
    dlg->title = tpl->caption;
    dlg->style = tpl->style;
    dlg->x = tpl->x;
    dlg->y = tpl->y;
    dlg->width = tpl->width;
    dlg->height = tpl->height;
    dlg->visible = tpl->style & WS_VISIBLE;
    for (const ControlTemplate& c : tpl->controls) {
        // Without an id a control cannot be addressed, so it gets neither state nor a window and
        // exists in the template alone.
        if (c.id < 0) continue;
        ControlState& cs = state->controls[c.id];
        // A bitmap's text is its resource number, not a caption, so it stays out of the control's
        // text.
        if (c.kind != ControlKind::Bitmap && c.text) cs.text = c.text;
        auto* item = new HWND__;
        item->className = "control";
        // The parent and the id are what SendMessageA uses to turn a message to this window into
        // one for the control's state.
        item->parent = dlg;
        item->controlId = c.id;
        state->controlWindows[c.id] = item;
    }
    dlg->dialog = state;
    g_dialogs.push_back(dlg);
    return dlg;
}

// The order matters: the presenter hears of it while the window still exists, and the control
// windows go before the dialog leaves g_dialogs, because DialogOf returns null for an unlisted
// dialog.
void FreeDialog(HWND dlg) {
    if (g_presenter) g_presenter->DialogGone(dlg);
    DropMessagesFor(dlg);
    if (DialogState* s = DialogOf(dlg))
        for (auto& [id, w] : s->controlWindows) delete w;
    std::erase(g_dialogs, dlg);
    delete dlg;
}

bool IsDialog(HWND w) { return std::find(g_dialogs.begin(), g_dialogs.end(), w) != g_dialogs.end(); }

LRESULT ControlMessage(ControlState& c, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Null for an index past the end; a negative index arrives as a huge unsigned one and is
    // refused by the same test.
    auto text = [&](std::size_t i) -> const std::string* { return i < c.items.size() ? &c.items[i] : nullptr; };
    switch (msg) {
        case WM_SETTEXT: c.text = lParam ? reinterpret_cast<const char*>(lParam) : ""; return TRUE;
        case WM_GETTEXTLENGTH: return static_cast<LRESULT>(c.text.size());
        case WM_GETTEXT: {
            if (wParam == 0) return 0;
            // wParam counts the terminator too: "Hello" into a buffer of 4 copies "Hel" and
            // returns 3.
            const std::size_t n = std::min<std::size_t>(c.text.size(), wParam - 1);
            std::memcpy(reinterpret_cast<char*>(lParam), c.text.data(), n);
            reinterpret_cast<char*>(lParam)[n] = '\0';
            return static_cast<LRESULT>(n);
        }
        case BM_GETCHECK: return c.check;
        case BM_SETCHECK: c.check = static_cast<int>(wParam); return 0;
        case LB_ADDSTRING:
        case CB_ADDSTRING:
            c.items.emplace_back(lParam ? reinterpret_cast<const char*>(lParam) : "");
            return static_cast<LRESULT>(c.items.size() - 1);
        case LB_RESETCONTENT:
        case CB_RESETCONTENT: c.items.clear(); c.selection = -1; c.topIndex = 0; return 0;
        case LB_GETCOUNT:
        case CB_GETCOUNT: return static_cast<LRESULT>(c.items.size());
        case LB_GETTEXTLEN: return text(wParam) ? static_cast<LRESULT>(text(wParam)->size()) : LB_ERR;
        case LB_GETTEXT:
        case CB_GETLBTEXT:
            if (!text(wParam)) return LB_ERR;
            // The message carries no buffer size, so the caller must provide room for the entry
            // and its terminator.
            std::memcpy(reinterpret_cast<char*>(lParam), text(wParam)->c_str(), text(wParam)->size() + 1);
            return static_cast<LRESULT>(text(wParam)->size());
        case LB_GETTOPINDEX: return c.topIndex;
        case LB_SETTOPINDEX:
            // Index 0 is accepted for an empty list, so scrolling to the top succeeds even with no
            // lines.
            if (wParam >= c.items.size() && !(c.items.empty() && wParam == 0)) return LB_ERR;
            c.topIndex = static_cast<int>(wParam);
            return 0;
        case CB_GETCURSEL: return c.selection;
        case CB_SETCURSEL:
            // An index of -1 is the way to clear the selection, and it returns CB_ERR just as an
            // index past the end does. Both leave nothing selected.
            if (static_cast<std::intptr_t>(wParam) < 0 || wParam >= c.items.size()) {
                c.selection = -1;
                return CB_ERR;
            }
            c.selection = static_cast<int>(wParam);
            return c.selection;
        default: return 0;
    }
}

}  // namespace

DialogState* DialogOf(HWND dialog) {
    return dialog && IsDialog(dialog) ? static_cast<DialogState*>(dialog->dialog.get()) : nullptr;
}
void SetDialogPresenter(DialogPresenter* presenter) {
    g_presenter = presenter;
    // A presenter given here keeps the built-in one from being started; null makes that start
    // possible again.
    g_presenterTried = presenter != nullptr;
}
DialogPresenter* GetDialogPresenter() { return g_presenter; }
void SetModalAutoCommand(WPARAM command) { g_autoCommand = command; }
bool CanShowDialogs() { return EnsureVideo() && !IsHeadless(); }
const std::vector<HWND>& AllDialogs() { return g_dialogs; }

void PaintDialogs() {
    if (!g_presenter) {
        // A presenter is not started for hidden dialogs, so a program that shows none never brings
        // one up from here.
        if (g_presenterTried || std::none_of(g_dialogs.begin(), g_dialogs.end(), [](HWND d) { return d->visible; }))
            return;
        ActivePresenter();
    }
    if (g_presenter) g_presenter->Frame();
}
void PaintDialogsOverFrame() {
    if (g_presenter) g_presenter->OverFrame();
}
bool IsDialogWindow(HWND w) { return IsDialog(w); }
void DestroyDialog(HWND w) { FreeDialog(w); }

}  // namespace platform::win

using namespace platform::win;

// The procedure gets WM_INITDIALOG before the caller has the handle, so it must use the one passed
// to it. Its return value is ignored.
HWND CreateDialogParamA(HINSTANCE, LPCSTR templateName, HWND, DLGPROC proc, LPARAM init) {
    HWND dlg = MakeDialog(templateName, proc, false);
    if (dlg && proc) proc(dlg, WM_INITDIALOG, 0, init);
    return dlg;
}

// Returns -1 when the template is unknown, otherwise the result given to EndDialog, or IDCANCEL if
// the dialog was never ended.
INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR templateName, HWND, DLGPROC proc, LPARAM init) {
    HWND dlg = MakeDialog(templateName, proc, true);
    if (!dlg) return -1;
    dlg->visible = true;
    DialogState* state = DialogOf(dlg);
    if (proc) proc(dlg, WM_INITDIALOG, 0, init);
    // Skipped when WM_INITDIALOG already ended the dialog. A set command also rules out the loop
    // below, so a procedure that does not end on it gives IDCANCEL instead of waiting for input.
    if (!state->ended && g_autoCommand && proc) proc(dlg, WM_COMMAND, g_autoCommand, 0);
    // The dialog's own message loop: PeekMessageA paints it, and the clicks come back as messages.
    if (!state->ended && !g_autoCommand && ActivePresenter()) {
        while (!state->ended) {
            MSG msg;
            if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            } else {
                Sleep(5);   // idle: the presenter paces its drawing, the loop need not spin
            }
        }
    }
    // Read before FreeDialog, which destroys the state along with the window.
    const INT_PTR result = state->ended ? state->result : IDCANCEL;
    FreeDialog(dlg);
    return result;
}

// Marks and hides the dialog without freeing it, since the caller is usually the dialog's own
// procedure, still running on that window. DialogBoxParamA sees the mark and frees it; a modeless
// dialog stays in g_dialogs until DestroyDialog.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    DialogState* s = DialogOf(dialog);
    if (!s) return FALSE;
    s->ended = true;
    s->result = result;
    dialog->visible = false;
    return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
    DialogState* s = DialogOf(dialog);
    if (!s) return nullptr;
    auto it = s->controlWindows.find(id);
    return it == s->controlWindows.end() ? nullptr : it->second;
}

// Zero is both a valid number and the answer on failure; `translated` tells them apart. Leading
// spaces are skipped, but the rest must be digits to the end, so "12a" fails.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
    if (translated) *translated = FALSE;
    DialogState* s = DialogOf(dialog);
    if (!s || !s->controls.count(id)) return 0;
    const std::string& t = s->controls[id].text;
    std::size_t i = t.find_first_not_of(' ');
    if (i == std::string::npos) return 0;
    bool negative = false;
    // A minus sign counts only for a signed read: "-12" then gives 0xFFFFFFF4, which the caller
    // casts back to int, while an unsigned read fails on it.
    if (isSigned && t[i] == '-') { negative = true; ++i; }
    if (i >= t.size() || t[i] < '0' || t[i] > '9') return 0;
    unsigned long long v = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) v = v * 10 + static_cast<unsigned>(t[i] - '0');
    if (i != t.size() || v > 0xFFFFFFFFull) return 0;
    if (translated) *translated = TRUE;
    return negative ? static_cast<UINT>(-static_cast<long long>(v)) : static_cast<UINT>(v);
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
    // WM_SETTEXT answers TRUE, while an unknown dialog or id answers 0, so the result tells
    // whether the control exists. Null text empties it.
    return SendDlgItemMessageA(dialog, id, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
    DialogState* s = DialogOf(dialog);
    // The id is checked first because operator[] on the map would create a control the template
    // does not have.
    if (!s || !s->controls.count(id)) return 0;
    return ControlMessage(s->controls[id], msg, wParam, lParam);
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!hwnd) return 0;
    // The parent is tested first, as a control's window has no procedure of its own. Whatever the
    // route, the message is handled before this returns and is not queued.
    if (hwnd->parent) return SendDlgItemMessageA(hwnd->parent, hwnd->controlId, msg, wParam, lParam);
    if (hwnd->wndProc) return hwnd->wndProc(hwnd, msg, wParam, lParam);
    if (hwnd->dlgProc) return hwnd->dlgProc(hwnd, msg, wParam, lParam);
    return 0;
}
