// What the platform layer keeps for each window and dialog. Internal to platform/: HWND points here.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/Windows.h"

struct SDL_Window;
union SDL_Event;

struct HWND__ {
    std::string className;
    WNDPROC wndProc = nullptr;          // a window's procedure, or
    DLGPROC dlgProc = nullptr;          // a dialog's procedure
    SDL_Window* sdl = nullptr;          // null for dialogs drawn inside another window and when headless
    std::string title;
    DWORD style = 0;
    int x = 0, y = 0, width = 0, height = 0;
    bool visible = false;
    bool placed = false;                // a dialog's x, y: screen pixels from SetWindowPos, not its template's
    std::shared_ptr<void> dialog;       // the dialog layer's state of the controls
    HWND parent = nullptr;              // for a dialog's control: the dialog
    int controlId = 0;                  // for a dialog's control: its id
    std::function<void()> onDestroy;    // lets the graphics layer drop what it made for this window
};

namespace platform::win {

// The SDL window of `hwnd`, or null.
SDL_Window* SdlWindowOf(HWND hwnd);

// Converts queued SDL events; a hook (the dialog layer) may take an event before it becomes a message.
using EventHook = std::function<bool(const SDL_Event&)>;
void SetEventHook(EventHook hook);

// Every SDL window of the program is made and destroyed through these. On Wayland with libdecor, SDL 2.26
// crashes in libdecor's configure callback of a window made after one was destroyed while others lived, or
// made shortly before one was destroyed; hiding never trips it. There a destroyed window is only hidden and
// kept until the process ends (the program destroys two windows in a run: the setup dialog's and, on F1,
// the windowed render window).
SDL_Window* CreateSdlWindow(const char* title, int x, int y, int w, int h, unsigned flags);
void DestroySdlWindow(SDL_Window* window);

// Sets alpha 1 in every pixel of the current context's window framebuffer, which must be bound for drawing,
// leaving its colours; the write mask, clear colour and scissor test are as they were. Called after a
// window's last drawing and before its swap. Nothing to do on a surface without alpha. (Dialogs need none:
// ImGui blends alpha as (1, 1 - source alpha) over a face cleared to alpha 1.)
void MakeOpaque();

// The browser's turn (BrowserTurn.cpp): PeekMessageA gives it at each poll, Sleep while it sleeps.
void GiveBrowserTurnAtPoll();
void SleepGivingBrowserTurn(unsigned milliseconds);

// The seats of the compositor at WAYLAND_DISPLAY (wayland-0 when unset).
enum class WaylandSeat { NoCompositor, Missing, Present };
WaylandSeat AskWaylandForSeat();

// Windows alive, in creation order.
const std::vector<HWND>& AllWindows();

// Called by PeekMessageA: one tick of the fixed-step clock.
void AdvanceFixedClock();

// Dialogs are windows too; they are kept by the dialog layer.
bool IsDialogWindow(HWND hwnd);
void DestroyDialog(HWND hwnd);

// Removes the queued messages of a window or dialog that goes, so none reaches a freed handle.
void DropMessagesFor(HWND hwnd);

}  // namespace platform::win
