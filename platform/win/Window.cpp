// Top-level windows on SDL2 and the one-thread message queue: PeekMessageA polls SDL and the posted
// messages, key presses become WM_KEYDOWN/WM_KEYUP with virtual-key codes, TranslateMessage adds WM_CHAR,
// and at most one WM_MOUSEMOVE of a window waits between its button messages.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <string_view>

#include "platform/win/Dialog.h"
#include "platform/win/DialogWindow.h"
#include "platform/win/Platform.h"
#include "platform/win/WindowImpl.h"

namespace platform::win {
namespace {

std::map<std::string, WNDCLASSEXA> g_classes;
std::vector<HWND> g_windows;
// Converted SDL events and posted messages share this queue. PeekMessageA reads the front, Queue
// and PostMessageA append, and only TranslateMessage inserts at the front.
std::deque<MSG> g_queue;
EventHook g_hook;
bool g_headless = false;
// Guards the SDL calls that need the video subsystem. It stays false after a failed start, so the
// next EnsureVideo tries again.
bool g_videoUp = false;
bool g_noDisplay = false;   // headless because no display was there, not because it was asked for
constexpr LPARAM kShiftBit = LPARAM{1} << 25;   // unused by Win32 in key messages: the shift state

std::vector<SDL_Window*> g_kept;   // destroyed as far as the program knows, hidden (see DestroySdlWindow)

// Compares the pointer without reading through it, so null and already destroyed handles can be
// tested. Only windows from CreateWindowExA are in the list, which is why several callers ask
// IsDialogWindow as well.
bool Alive(HWND hwnd) { return std::find(g_windows.begin(), g_windows.end(), hwnd) != g_windows.end(); }

HWND WindowOfId(Uint32 id) {
    for (HWND w : g_windows)
        if (w->sdl && SDL_GetWindowID(w->sdl) == id) return w;
    return nullptr;
}

#ifdef __EMSCRIPTEN__
// Every SDL window of the page (the GL context's own and the render window) listens to the one canvas, so
// mouse moves and key presses come once per window: a move is kept from the newest window only (the
// others scale it to their own size), and a key event that repeats the last one at the same instant (SDL
// marks it a repeat) is that event again.
bool SameEventAgain(const SDL_Event& e) {
    static SDL_KeyboardEvent last{};
    if (e.type == SDL_MOUSEMOTION) {
        for (auto w = g_windows.rbegin(); w != g_windows.rend(); ++w)
            if ((*w)->sdl) return SDL_GetWindowID((*w)->sdl) != e.motion.windowID;
        return false;
    }
    static SDL_TextInputEvent lastText{};
    if (e.type == SDL_TEXTINPUT) {
        const bool again = e.text.timestamp - lastText.timestamp <= 2 && SDL_strcmp(e.text.text, lastText.text) == 0;
        lastText = e.text;
        return again;
    }
    if (e.type != SDL_KEYDOWN && e.type != SDL_KEYUP) return false;
    const bool again = e.key.type == last.type && e.key.timestamp - last.timestamp <= 2 &&
                       e.key.keysym.scancode == last.keysym.scancode;
    last = e.key;
    return again;
}
#endif

// SDL names letter keys by their lower-case character, so 'a' (97) becomes 65. A result of 0 means
// the key has no code here, and Convert queues nothing for it.
int VirtualKey(SDL_Keycode key) {
    if (key >= 'a' && key <= 'z') return key - 'a' + 'A';
    if (key >= '0' && key <= '9') return key;
    // Relies on both ranges being contiguous: F3 is two past SDLK_F1 and gives 0x70 + 2 = 0x72.
    if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + (key - SDLK_F1);
    switch (key) {
        case SDLK_ESCAPE: return VK_ESCAPE;
        case SDLK_SPACE: return VK_SPACE;
        case SDLK_RETURN: return VK_RETURN;
        case SDLK_BACKSPACE: return VK_BACK;
        case SDLK_TAB: return VK_TAB;
        case SDLK_LEFT: return VK_LEFT;
        case SDLK_RIGHT: return VK_RIGHT;
        case SDLK_UP: return VK_UP;
        case SDLK_DOWN: return VK_DOWN;
        case SDLK_PAGEUP: return VK_PRIOR;
        case SDLK_PAGEDOWN: return VK_NEXT;
        case SDLK_HOME: return VK_HOME;
        case SDLK_END: return VK_END;
        case SDLK_DELETE: return VK_DELETE;
        case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
        case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
        case SDLK_LALT: case SDLK_RALT: return VK_MENU;
        case SDLK_KP_PLUS: return VK_ADD;
        case SDLK_KP_MINUS: return VK_SUBTRACT;
        case SDLK_EQUALS: return VK_OEM_PLUS;
        case SDLK_MINUS: return VK_OEM_MINUS;
        case SDLK_COMMA: return VK_OEM_COMMA;
        case SDLK_PERIOD: return VK_OEM_PERIOD;
        case SDLK_LEFTBRACKET: return VK_OEM_4;
        case SDLK_RIGHTBRACKET: return VK_OEM_6;
        default: return 0;
    }
}

// The character a key press types on a US layout, or 0 for keys that type none.
char CharOf(SDL_Keycode key, bool shift) {
    // The codes of these keys lie outside 32 to 126, so the range test below would turn them away;
    // they have to be handled first.
    switch (key) {
        case SDLK_ESCAPE: return 27;
        case SDLK_RETURN: case SDLK_KP_ENTER: return '\r';
        case SDLK_BACKSPACE: return 8;
        case SDLK_TAB: return '\t';
        case SDLK_KP_PLUS: return '+';
        case SDLK_KP_MINUS: return '-';
        default: break;
    }
    if (key < 32 || key > 126) return 0;
    if (!shift) return static_cast<char>(key);
    if (key >= 'a' && key <= 'z') return static_cast<char>(key - 'a' + 'A');
    // The two strings pair up by position and must stay the same length: '2' is at index 2 in the
    // first, and index 2 of the second is '@'.
    static constexpr char kPlain[] = "`1234567890-=[]\\;',./";
    static constexpr char kShifted[] = "~!@#$%^&*()_+{}|:\"<>?";
    for (int i = 0; kPlain[i]; ++i)
        if (kPlain[i] == key) return kShifted[i];
    // Reached with shift held by keys that have no shifted form in the tables, such as space.
    return static_cast<char>(key);
}

void Queue(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    g_queue.push_back(MSG{hwnd, message, wParam, lParam, SDL_GetTicks(), {0, 0}});
}

bool IsMouseMessage(UINT message) {
    return message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP;
}

// The buttons and keys held, as mouse messages carry them.
WPARAM MouseKeys(Uint32 buttons) {
    WPARAM keys = 0;
    if (buttons & SDL_BUTTON_LMASK) keys |= MK_LBUTTON;
    if (buttons & SDL_BUTTON_RMASK) keys |= MK_RBUTTON;
    if (buttons & SDL_BUTTON_MMASK) keys |= MK_MBUTTON;
    const SDL_Keymod mod = SDL_GetModState();
    if (mod & KMOD_SHIFT) keys |= MK_SHIFT;
    if (mod & KMOD_CTRL) keys |= MK_CONTROL;
    return keys;
}

// As in Win32, a move never waits behind another: while a window's WM_MOUSEMOVE waits with no button
// message after it, a new position replaces its position and buttons, so a slow frame reads one move to
// where the mouse is now, never a backlog. Moves stay in order with presses and releases.
void QueueMouseMove(HWND w, WPARAM keys, LPARAM position) {
    for (auto m = g_queue.rbegin(); m != g_queue.rend(); ++m) {
        if (m->hwnd != w || !IsMouseMessage(m->message)) continue;
        if (m->message != WM_MOUSEMOVE) break;
        m->wParam = keys;
        m->lParam = position;
        m->time = SDL_GetTicks();
        return;
    }
    Queue(w, WM_MOUSEMOVE, keys, position);
}

void Convert(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            HWND w = WindowOfId(e.key.windowID);
            const int vk = VirtualKey(e.key.keysym.sym);
            if (!w || !vk) return;
            LPARAM lp = 1 | (static_cast<LPARAM>(e.key.keysym.scancode & 0xFF) << 16);
            if (e.key.keysym.mod & KMOD_SHIFT) lp |= kShiftBit;
            if (e.type == SDL_KEYUP) lp |= static_cast<LPARAM>(0xC0000000u);
            Queue(w, e.type == SDL_KEYDOWN ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(vk), lp);
            return;
        }
        case SDL_MOUSEMOTION:
            if (HWND w = WindowOfId(e.motion.windowID))
                QueueMouseMove(w, MouseKeys(e.motion.state),
                               MAKELPARAM(static_cast<WORD>(e.motion.x), static_cast<WORD>(e.motion.y)));
            return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.button != SDL_BUTTON_LEFT) return;
            if (HWND w = WindowOfId(e.button.windowID))
                Queue(w, e.type == SDL_MOUSEBUTTONDOWN ? WM_LBUTTONDOWN : WM_LBUTTONUP, 0,
                      MAKELPARAM(static_cast<WORD>(e.button.x), static_cast<WORD>(e.button.y)));
            return;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE)
                if (HWND w = WindowOfId(e.window.windowID)) Queue(w, WM_CLOSE, 0, 0);
            return;
        default:
            return;
    }
}

void Pump() {
    if (!g_videoUp) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
#ifdef __EMSCRIPTEN__
        if (SameEventAgain(e)) continue;
#endif
        if (!g_hook || !g_hook(e)) Convert(e);
    }
}

}  // namespace

// Must come before the first successful EnsureVideo to affect the video driver; afterwards it
// changes only what IsHeadless reports.
void SetHeadless(bool headless) { g_headless = headless; }
bool IsHeadless() { return g_headless; }
bool NoDisplayFound() { return g_noDisplay; }

namespace {

bool Set(const char* variable) {
    const char* value = SDL_getenv(variable);
    return value && *value;
}

std::string Variable(const char* name) {
    return Set(name) ? std::string(name) + "=" + SDL_getenv(name) : std::string(name) + " unset";
}

bool SameName(const char* a, const char* b) { return a && b && SDL_strcasecmp(a, b) == 0; }

// Says on standard error why no window can be opened, with SDL's reason where it gave one. The program goes
// on to its own error.
void SayNoVideo(const std::string& what, const std::string& reason) {
    const std::string where = Variable("DISPLAY") + ", " + Variable("WAYLAND_DISPLAY");
    std::fprintf(stderr, "lumaris: no window can be opened: %s (%s)\n", what.c_str(),
                 (reason.empty() ? where : reason + "; " + where).c_str());
}

// The reason the display's own driver gives for not starting.
std::string WhyNotStarted() {
    for (const char* driver : {"x11", "wayland"}) {
        if (!Set(driver[0] == 'x' ? "DISPLAY" : "WAYLAND_DISPLAY")) continue;
        if (SDL_VideoInit(driver) == 0) {
            SDL_VideoQuit();
            continue;
        }
        return SDL_GetError();
    }
    return "no display answered";
}

bool g_videoRefused = false;   // said once; asking again would say it again

}  // namespace

bool EnsureVideo() {
    if (g_videoUp) return true;
    const char* asked = Set("SDL_VIDEODRIVER") ? SDL_getenv("SDL_VIDEODRIVER") : nullptr;
#ifndef __EMSCRIPTEN__   // the page's canvas is the display, and there is no compositor to ask
    if (!g_headless && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) g_headless = g_noDisplay = true;
    if (!g_headless && g_videoRefused) return false;
    // SDL goes to Wayland when asked to, or when there is no X display to try first.
    if (!g_headless && (SameName(asked, "wayland") || (!asked && !Set("DISPLAY"))) &&
        AskWaylandForSeat() == WaylandSeat::Missing) {
        SayNoVideo("the Wayland compositor has no seat (no keyboard, no pointer), which SDL's video needs", "");
        g_videoRefused = true;
        return false;
    }
#endif
#ifndef __EMSCRIPTEN__   // headless, the page's canvas is still the surface, only nothing is shown on it
    if (g_headless) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
#endif
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
#ifdef __EMSCRIPTEN__
    // SDL's swap would give the browser a turn of its own, a zero timeout in the middle of each frame: the
    // frame loop gives it one per frame, at its poll (BrowserTurn.cpp).
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_ASYNCIFY, "0");
#endif
    g_videoUp = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    std::string what = "SDL's video did not start", reason = g_videoUp ? "" : SDL_GetError();
    const char* driver = g_videoUp && !g_headless ? SDL_GetCurrentVideoDriver() : nullptr;
    if (driver && (SameName(driver, "offscreen") || SameName(driver, "dummy")) && !SameName(asked, driver)) {
        // SDL falls back to a driver without a screen when the display does not answer: nothing would
        // be seen, and a dialog would wait for ever.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        g_videoUp = false;
        what = "the display did not answer";
        reason = WhyNotStarted();
    }
    if (!g_videoUp) {
        if (g_headless) return false;
        SayNoVideo(what, reason);
        g_videoRefused = true;
        return false;
    }
    // Set before any GL window exists, so windows and contexts agree. Drawing goes to the device's own
    // framebuffer and dialogs need no depth: a window's surface is colour alone.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    return true;
}

SDL_Window* CreateSdlWindow(const char* title, int x, int y, int w, int h, unsigned flags) {
    return SDL_CreateWindow(title, x, y, w, h, flags);
}

void DestroySdlWindow(SDL_Window* window) {
    if (!window) return;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::string_view(driver) == "wayland") {
        SDL_HideWindow(window);
        g_kept.push_back(window);
        return;
    }
    SDL_DestroyWindow(window);
}

SDL_Window* SdlWindowOf(HWND hwnd) { return hwnd ? hwnd->sdl : nullptr; }
void DropMessagesFor(HWND hwnd) {
    std::erase_if(g_queue, [hwnd](const MSG& m) { return m.hwnd == hwnd; });
}
void SetEventHook(EventHook hook) { g_hook = std::move(hook); }
const std::vector<HWND>& AllWindows() { return g_windows; }

}  // namespace platform::win

using namespace platform::win;

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
    if (!wc || !wc->lpszClassName || g_classes.count(wc->lpszClassName)) {
        SetLastError(1410);  // the class already exists
        return 0;
    }
    // The map key is its own copy of the name, but the pointers inside the stored struct still
    // refer to the caller's memory. Only lpfnWndProc is read back from it.
    g_classes[wc->lpszClassName] = *wc;
    return static_cast<ATOM>(g_classes.size());
}

// Existing windows carry on, since each took its own copy of the procedure pointer when it was
// created.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE) { return g_classes.erase(className) ? TRUE : FALSE; }

HWND CreateWindowExA(DWORD, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width, int height,
                     HWND, HMENU, HINSTANCE, LPVOID) {
    auto cls = g_classes.find(className ? className : "");
    if (cls == g_classes.end()) {
        SetLastError(1407);  // no such class
        return nullptr;
    }
    if (!EnsureVideo()) {
        SetLastError(1400);
        return nullptr;
    }
    const bool visible = style & WS_VISIBLE;
    Uint32 flags = SDL_WINDOW_OPENGL | (visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
    if (style & WS_POPUP) flags |= SDL_WINDOW_BORDERLESS;
    const int px = x == CW_USEDEFAULT ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : x;
    const int py = y == CW_USEDEFAULT ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : y;
    SDL_Window* sdl = CreateSdlWindow(title ? title : "", px, py, std::max(width, 1), std::max(height, 1), flags);
    if (!sdl) {
        SetLastError(1400);
        return nullptr;
    }
    auto* w = new HWND__;
    w->className = className;
    w->wndProc = cls->second.lpfnWndProc;
    w->sdl = sdl;
    w->title = title ? title : "";
    w->style = style;
    w->x = px;
    w->y = py;
    w->width = width;
    w->height = height;
    w->visible = visible;
    g_windows.push_back(w);
    if (w->wndProc) w->wndProc(w, WM_CREATE, 0, 0);
    return w;
}

BOOL DestroyWindow(HWND hwnd) {
    if (IsDialogWindow(hwnd)) {
        if (hwnd->dlgProc) hwnd->dlgProc(hwnd, WM_DESTROY, 0, 0);
        DestroyDialog(hwnd);
        return TRUE;
    }
    if (!Alive(hwnd)) return FALSE;
    if (hwnd->wndProc) hwnd->wndProc(hwnd, WM_DESTROY, 0, 0);
    else if (hwnd->dlgProc) hwnd->dlgProc(hwnd, WM_DESTROY, 0, 0);
    if (hwnd->onDestroy) hwnd->onDestroy();
    g_windows.erase(std::find(g_windows.begin(), g_windows.end(), hwnd));
    std::erase_if(g_queue, [hwnd](const MSG& m) { return m.hwnd == hwnd; });
    DestroySdlWindow(hwnd->sdl);
    delete hwnd;
    return TRUE;
}

// The result is the previous visibility, not success: showing a hidden window returns FALSE.
// Without an SDL window only the flag changes.
BOOL ShowWindow(HWND hwnd, int cmdShow) {
    if (!Alive(hwnd) && !IsDialogWindow(hwnd)) return FALSE;
    const bool was = hwnd->visible;
    hwnd->visible = cmdShow != SW_HIDE;
    if (hwnd->sdl) hwnd->visible ? SDL_ShowWindow(hwnd->sdl) : SDL_HideWindow(hwnd->sdl);
    return was ? TRUE : FALSE;
}

// The handle is checked first, so visible is not read through a null or destroyed window.
BOOL IsWindowVisible(HWND hwnd) {
    return (Alive(hwnd) || IsDialogWindow(hwnd)) && hwnd->visible ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd) { return Alive(hwnd) ? TRUE : FALSE; }

BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int cx, int cy, UINT flags) {
    if (IsDialogWindow(hwnd)) {
        // A dialog's window is made when it is first shown, at the place given here; one already shown moves.
        if (flags & SWP_NOMOVE) return TRUE;
        hwnd->x = x;
        hwnd->y = y;
        hwnd->placed = true;
        if (DialogPresenter* presenter = GetDialogPresenter()) presenter->DialogMoved(hwnd);
        return TRUE;
    }
    if (!Alive(hwnd)) {
        SetLastError(1400);  // invalid window handle
        return FALSE;
    }
    if (!(flags & SWP_NOMOVE)) {
        hwnd->x = x;
        hwnd->y = y;
        if (hwnd->sdl) SDL_SetWindowPosition(hwnd->sdl, x, y);
    }
    if (!(flags & SWP_NOSIZE)) {
        hwnd->width = cx;
        hwnd->height = cy;
        if (hwnd->sdl) SDL_SetWindowSize(hwnd->sdl, cx, cy);
    }
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    if (!rect) return FALSE;
    SDL_Rect r{0, 0, 0, 0};
    if (IsDialogWindow(hwnd)) {
        if (!DialogWindow::Place(hwnd, &r)) return FALSE;
    } else if (Alive(hwnd)) {
        r = SDL_Rect{hwnd->x, hwnd->y, hwnd->width, hwnd->height};
        if (hwnd->sdl) {
            SDL_GetWindowPosition(hwnd->sdl, &r.x, &r.y);
            SDL_GetWindowSize(hwnd->sdl, &r.w, &r.h);
        }
    } else {
        SetLastError(1400);
        return FALSE;
    }
    *rect = RECT{r.x, r.y, r.x + r.w, r.y + r.h};
    return TRUE;
}

BOOL SystemParametersInfoA(UINT action, UINT, void* param, UINT) {
    SDL_Rect r{0, 0, 0, 0};
    if (action != SPI_GETWORKAREA || !param || IsHeadless() || !EnsureVideo() || SDL_GetDisplayUsableBounds(0, &r) != 0 ||
        r.w <= 0 || r.h <= 0)
        return FALSE;
    *static_cast<RECT*>(param) = RECT{r.x, r.y, r.x + r.w, r.y + r.h};
    return TRUE;
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
    if (!Alive(hwnd)) return FALSE;
    hwnd->title = text ? text : "";
    if (hwnd->sdl) SDL_SetWindowTitle(hwnd->sdl, hwnd->title.c_str());
    return TRUE;
}

HWND SetActiveWindow(HWND hwnd) {
    if (Alive(hwnd) && hwnd->sdl && !IsHeadless()) SDL_RaiseWindow(hwnd->sdl);
    return nullptr;
}

// Calls must balance: two hides and one show leave the counter at -1 and the cursor hidden. Calls
// made before video is up are counted but not applied to SDL.
int ShowCursor(BOOL show) {
    static int counter = 0;   // the cursor shows while the counter is not negative
    counter += show ? 1 : -1;
    if (g_videoUp) SDL_ShowCursor(counter >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return counter;
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR) { return nullptr; }

// WM_CLOSE is the only message with an effect, and it frees hwnd before returning.
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM, LPARAM) {
    if (msg == WM_CLOSE) DestroyWindow(hwnd);
    return 0;
}

BOOL PeekMessageA(LPMSG msg, HWND, UINT, UINT, UINT removeMsg) {
    GiveBrowserTurnAtPoll();
    AdvanceFixedClock();
    if (g_queue.empty()) Pump();
    // Dialogs are painted as the message loop runs, as on Windows; clicks come back as posted WM_COMMAND.
    PaintDialogs();
    if (g_queue.empty()) return FALSE;
    *msg = g_queue.front();
    if (removeMsg & PM_REMOVE) g_queue.pop_front();
    return TRUE;
}

// Call it after the key press was taken with PM_REMOVE and before the next PeekMessageA; otherwise
// the character would not directly follow its key.
BOOL TranslateMessage(const MSG* msg) {
    if (!msg || msg->message != WM_KEYDOWN || !g_videoUp) return FALSE;
    // Undoes the packing in Convert; SDL then maps the scancode to a key through the current
    // layout.
    const auto scancode = static_cast<SDL_Scancode>((msg->lParam >> 16) & 0xFF);
    const char c = CharOf(SDL_GetKeyFromScancode(scancode), msg->lParam & kShiftBit);
    // Arrows, function keys and the like type nothing. For the rest, the mask below keeps the
    // repeat count and scancode but drops the shift bit: 0x02040001 becomes 0x00040001.
    if (!c) return FALSE;
    // Posted ahead of everything else, so the character follows its key press.
    g_queue.push_front(MSG{msg->hwnd, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), msg->lParam & 0xFFFFFF,
                           msg->time, msg->pt});
    return TRUE;
}

// The handle is checked before it is read, so a message whose window has since been destroyed is
// discarded with result 0. A window procedure takes precedence over a dialog procedure.
LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg || (!Alive(msg->hwnd) && !IsDialogWindow(msg->hwnd))) return 0;
    HWND w = msg->hwnd;
    if (w->wndProc) return w->wndProc(w, msg->message, msg->wParam, msg->lParam);
    if (w->dlgProc) return w->dlgProc(w, msg->message, msg->wParam, msg->lParam);
    return 0;
}

// Accepts any handle, even null, since validity is checked at dispatch. Posted messages carry time
// 0, unlike those from Queue.
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    g_queue.push_back(MSG{hwnd, msg, wParam, lParam, 0, {0, 0}});
    return TRUE;
}

// The exit code travels in wParam. PeekMessageA still returns TRUE for WM_QUIT, so the message
// loop has to recognise it itself.
void PostQuitMessage(int exitCode) { PostMessageA(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0); }

// SDL's capture call takes no window, so hwnd does not choose which one receives the mouse.
HWND SetCapture(HWND hwnd) {
    if (g_videoUp) SDL_CaptureMouse(SDL_TRUE);
    return hwnd;
}

BOOL ReleaseCapture() {
    if (g_videoUp) SDL_CaptureMouse(SDL_FALSE);
    return TRUE;
}
