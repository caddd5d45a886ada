/*
 * Draws the program's dialogs as ImGui windows inside the browser canvas, in an ImGui context of
 * their own. SDL events arrive through the hook that Create installs; TakeEvent keeps what belongs
 * to a dialog and stores the mouse state, which the next Draw hands to ImGui. Before a render
 * window is visible, Frame clears the canvas and draws the dialogs itself; afterwards OverFrame
 * draws them over a frame's picture. Draw records each dialog's rectangle, and the hit test for
 * later mouse events relies on it. Dialog actions go back as posted messages, and whichever ImGui
 * context was current is restored after each use.
 */
#include "platform/win/web/CanvasDialogs.h"

#include <SDL.h>
#include <emscripten.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/gfx/Device.h"
#include "platform/gfx/GlContext.h"
#include "platform/win/DialogStyle.h"
#include "platform/win/DialogUnits.h"
#include "platform/win/DialogWindow.h"
#include "platform/win/Platform.h"
#include "platform/win/WindowImpl.h"

namespace platform::win {
namespace {

// On a counter of 1,000,000 ticks per second this is about 33,333 ticks between idle drawings.
constexpr double kIdleInterval = 1.0 / 30.0;   // seconds between drawings without input
constexpr double kNoFrameFor = 0.2;            // seconds without a frame before the last one is shown again
const ImVec4 kPage{0.0f, 0.0f, 0.0f, 1.0f};    // the canvas around the dialogs before the render window

// The page's own answer to a full-screen request (index.html); the console says when there is none.
EM_JS(void, AskPageForFullscreen, (int on), {
    if (Module.lumarisFullscreen) Module.lumarisFullscreen(!!on);
    else console.log('lumaris: the page offers no full screen');
});

// The | 0 turns the page's sizes into whole numbers for the int results.
void ViewportSize(int* w, int* h) {
    *w = EM_ASM_INT({ return window.innerWidth | 0; });
    *h = EM_ASM_INT({ return window.innerHeight | 0; });
}

// The dialogs' look, with a title bar of the same face and a border: here a dialog is a window in the canvas.
void SetCanvasStyle() {
    // Must come first: the lines below override parts of the shared dialog style.
    SetDialogStyle();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowBorderSize = 1;
    style.Colors[ImGuiCol_TitleBg] = style.Colors[ImGuiCol_TitleBgCollapsed] = ImVec4(0.82f, 0.85f, 0.90f, 1.0f);
    style.Colors[ImGuiCol_TitleBgActive] = ImVec4(0.70f, 0.78f, 0.90f, 1.0f);
}

}  // namespace

// The flag crosses into JavaScript as a number, and !! there makes it a boolean again.
void RequestPageFullscreen(bool on) { AskPageForFullscreen(on ? 1 : 0); }

// Returns null when video, the GL context or an ImGui backend cannot be started. The hook is
// installed last, so no event reaches a view that is half built.
std::unique_ptr<CanvasDialogs> CanvasDialogs::Create() {
    if (!EnsureVideo()) return nullptr;
    platform::gfx::GlContext* gl = platform::gfx::GlContext::Get();
    if (!gl || !gl->MakeCurrent(nullptr)) return nullptr;
    std::unique_ptr<CanvasDialogs> view(new CanvasDialogs);
    // Read after MakeCurrent, which settles the window the context draws to; the SDL backend is
    // bound to it and CanvasWindow falls back on it.
    view->m_home = gl->CurrentWindow();
    ImGuiContext* previous = ImGui::GetCurrentContext();
    view->m_imgui = ImGui::CreateContext();
    ImGui::SetCurrentContext(view->m_imgui);
    ImGuiIO& io = ImGui::GetIO();
    // Null file names keep ImGui from writing its settings and log files.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    // The native dialogs' font where the page carries it, ImGui's own otherwise.
    if (!std::filesystem::exists(kDialogFontFile) || !io.Fonts->AddFontFromFileTTF(kDialogFontFile, kDialogFontPixels))
        io.Fonts->AddFontDefault();
    SetCanvasStyle();
    const bool started = ImGui_ImplSDL2_InitForOpenGL(view->m_home, SDL_GL_GetCurrentContext()) &&
                         ImGui_ImplOpenGL3_Init("#version 300 es");
    // Restored before the result is tested, so the failing path leaves the caller's context
    // current too.
    ImGui::SetCurrentContext(previous);
    if (!started) return nullptr;
    OutputDebugStringA((std::string("dialogs: in the canvas, GL ") + gl->Version()).c_str());
    // The hook holds a raw pointer. It stays valid when the unique_ptr is moved, and the
    // destructor removes the hook.
    SetEventHook([p = view.get()](const SDL_Event& e) { return p->TakeEvent(e); });
    return view;
}

// The hook goes first so that no event reaches a dying view. The backends shut down while their
// context is current, since they find their data through it. If that context was also the
// caller's, null is set instead of a dangling pointer.
CanvasDialogs::~CanvasDialogs() {
    SetEventHook(nullptr);
    if (!m_imgui) return;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(m_imgui);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(m_imgui);
    ImGui::SetCurrentContext(previous == m_imgui ? nullptr : previous);
}

// Searches from the newest window back, as AllWindows is in creation order, and skips those
// without an SDL window.
SDL_Window* CanvasDialogs::CanvasWindow() const {
    const std::vector<HWND>& windows = AllWindows();
    for (auto w = windows.rbegin(); w != windows.rend(); ++w)
        if ((*w)->sdl) return (*w)->sdl;
    return m_home;
}

bool CanvasDialogs::RenderWindowShown() const {
    return std::any_of(AllWindows().begin(), AllWindows().end(), [](HWND w) { return w->sdl && w->visible; });
}

// A dialog that has ended no longer counts, even while it is still listed, so input is released as
// soon as it ends.
bool CanvasDialogs::ModalWaiting() const {
    return std::any_of(AllDialogs().begin(), AllDialogs().end(), [](HWND d) {
        const DialogState* s = DialogOf(d);
        return d->visible && s && s->modal && !s->ended;
    });
}

// Tests the rectangles stored by the last Draw. Right and bottom edges are exclusive: a dialog at
// x 100 with width 200 takes 100 up to, but not including, 300. Hidden dialogs keep their entry,
// hence the test of visible.
bool CanvasDialogs::Over(float x, float y) const {
    for (const auto& [dialog, s] : m_shown)
        if (dialog->visible && x >= s.x && y >= s.y && x < s.x + s.w && y < s.y + s.h) return true;
    return false;
}

// Must run before the handle is freed for good, because Over dereferences the map's keys. It also
// makes a later dialog at the same address start with a fresh entry.
void CanvasDialogs::DialogGone(HWND dialog) { m_shown.erase(dialog); }

// True means the event was taken and does not become a window message. While a modal dialog waits,
// mouse, key and quit events are all kept from the render window.
bool CanvasDialogs::TakeEvent(const SDL_Event& e) {
    const bool modal = ModalWaiting();
    ImGuiContext* previous = ImGui::GetCurrentContext();
    // Puts the caller's ImGui context back on every return path of the switch.
    struct Restore {
        ImGuiContext* c;
        ~Restore() { ImGui::SetCurrentContext(c); }
    } restore{previous};
    ImGui::SetCurrentContext(m_imgui);
    switch (e.type) {
        case SDL_QUIT:
            // Quitting is turned into a close request for each waiting modal dialog; without one,
            // the event passes on to the program.
            for (HWND d : AllDialogs())
                if (const DialogState* s = DialogOf(d); s && s->modal && !s->ended) PostMessageA(d, WM_CLOSE, 0, 0);
            return modal;
        case SDL_MOUSEMOTION: {
            m_mouseX = static_cast<float>(e.motion.x);
            m_mouseY = static_cast<float>(e.motion.y);
            // A captured mouse still belongs to the dialogs outside their rectangles, so a drag or
            // slider can leave the window.
            const bool ours = modal || m_captured || Over(m_mouseX, m_mouseY);
            // Lets Frame skip the idle interval for the next three draws, so ImGui can settle
            // after the input.
            if (ours) m_pendingFrames = 3;
            return ours;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            m_mouseX = static_cast<float>(e.button.x);
            m_mouseY = static_cast<float>(e.button.y);
            if (down && !modal && !Over(m_mouseX, m_mouseY) && !m_captured) {
                // A click on the picture takes the keys from the dialogs, as the render window's focus does.
                m_unfocus = true;
                m_keysToDialogs = false;
                return false;
            }
            if (down) m_keysToDialogs = true;
            // A release whose press was not captured goes to the render window, unless a modal
            // dialog blocks it.
            if (!down && !m_captured) return modal;
            m_pendingFrames = 3;
            if (e.button.button == SDL_BUTTON_LEFT) {
                m_mouseHeld = down;
                // Remembers the press until the next Draw. Without it, a press and release between
                // two draws would leave m_mouseHeld false again and the click would be lost.
                if (down) m_mousePressed = true;
            } else if (e.button.button == SDL_BUTTON_RIGHT) {
                m_rightHeld = down;
                if (down) m_rightPressed = true;
            }
            // Capture lasts until both buttons are up: with left and right down, releasing left
            // alone keeps it.
            m_captured = m_mouseHeld || m_rightHeld;
            return true;
        }
        case SDL_MOUSEWHEEL:
            if (!modal && !Over(m_mouseX, m_mouseY)) return false;
            m_pendingFrames = 3;
            ImGui_ImplSDL2_ProcessEvent(&e);
            return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
            if (modal) {
                m_pendingFrames = 3;
                // The dialog manager's keys: Escape cancels, Enter presses the default button.
                for (HWND d : AllDialogs()) {
                    const DialogState* s = DialogOf(d);
                    // Key releases and text skip this loop's handling and go to ImGui below.
                    if (!s || !s->modal || s->ended || e.type != SDL_KEYDOWN) continue;
                    if (e.key.keysym.sym == SDLK_ESCAPE) {
                        PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
                        return true;
                    }
                    if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER)
                        if (const ControlTemplate* def = DefaultButton(*s->tpl)) {
                            PostCommand(d, def->id, BN_CLICKED);
                            return true;
                        }
                }
                ImGui_ImplSDL2_ProcessEvent(&e);
                return true;
            }
            // Typing into a dialog's edit box; every other key is the render window's.
            if (!m_keysToDialogs || !ImGui::GetIO().WantTextInput) return false;
            m_pendingFrames = 3;
            ImGui_ImplSDL2_ProcessEvent(&e);
            return true;
        default:
            return false;
    }
}

// Called between frames; does nothing without a visible dialog or before a draw is due, through
// pending input or the idle interval.
void CanvasDialogs::Frame() {
    if (std::none_of(AllDialogs().begin(), AllDialogs().end(), [](HWND d) { return d->visible; })) return;
    const Uint64 now = SDL_GetPerformanceCounter();
    const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    const bool due = m_pendingFrames > 0 || static_cast<double>(now - m_lastDraw) >= kIdleInterval * freq;
    if (!due) return;
    if (!RenderWindowShown()) {
        // Until the render window takes the canvas, it fills the browser's viewport.
        int w = 0, h = 0;
        ViewportSize(&w, &h);
        // Resizes just when the viewport has changed, and ignores an empty one.
        if (w > 0 && h > 0 && (w != m_viewW || h != m_viewH)) {
            SDL_SetWindowSize(m_home, w, h);
            m_viewW = w;
            m_viewH = h;
        }
        platform::gfx::GlContext::Get()->MakeCurrent(nullptr);
        Draw(true);
        FramePresented();   // the browser shows the canvas at its next frame: the next poll waits for it
        return;
    }
    // Frames bring the dialogs with them; while none comes (paused, held) the last is shown again.
    if (static_cast<double>(now - m_lastFrameSeen) >= kNoFrameFor * freq) platform::gfx::PresentLastFrameAgain();
}

void CanvasDialogs::OverFrame() {
    // Noted even when no dialog is visible, so Frame's wait for a missing frame counts from the
    // latest real one.
    m_lastFrameSeen = SDL_GetPerformanceCounter();
    if (std::any_of(AllDialogs().begin(), AllDialogs().end(), [](HWND d) { return d->visible; })) Draw(false);
}

// With clear set, the page colour is painted first; otherwise the picture already in the
// framebuffer stays beneath the dialogs.
void CanvasDialogs::Draw(bool clear) {
    SDL_Window* window = CanvasWindow();
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    if (w <= 0 || h <= 0) return;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(m_imgui);
    ImGuiIO& io = ImGui::GetIO();
    // The SDL backend's own new-frame step is not called here, so size, time and mouse are filled
    // in by hand.
    io.DisplaySize = ImVec2(static_cast<float>(w), static_cast<float>(h));
    io.DisplayFramebufferScale = ImVec2(1, 1);
    const Uint64 now = SDL_GetPerformanceCounter();
    // ImGui needs a positive time step, hence the lower bound; the first draw assumes 1/60 second.
    io.DeltaTime = m_lastDraw ? std::max(1e-4f, static_cast<float>(now - m_lastDraw) /
                                                   static_cast<float>(SDL_GetPerformanceFrequency()))
                              : 1.0f / 60.0f;
    io.MousePos = ImVec2(m_mouseX, m_mouseY);
    // A latched press shows as down for this one draw, then m_mouseHeld alone decides.
    io.MouseDown[0] = m_mouseHeld || m_mousePressed;
    io.MouseDown[1] = m_rightHeld || m_rightPressed;
    m_mousePressed = m_rightPressed = false;
    if (m_pendingFrames > 0) --m_pendingFrames;
    m_lastDraw = now;

    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    if (m_unfocus) ImGui::SetWindowFocus(nullptr);
    m_unfocus = false;
    const float title = ImGui::GetFrameHeight();
    for (HWND dialog : AllDialogs()) {
        const DialogState* state = DialogOf(dialog);
        SDL_Rect r;
        if (!dialog->visible || !state || !DialogWindow::Place(dialog, &r)) continue;
        Shown& s = m_shown[dialog];
        // A dialog comes to the front when it appears (focusing it every frame would close its lists).
        if (!s.placed) ImGui::SetNextWindowFocus();
        // The placed height excludes ImGui's title bar, so it is added: 300 by 200 with a 20 pixel
        // title becomes 300 by 220.
        const float dw = static_cast<float>(r.w), dh = static_cast<float>(r.h) + title;
        // Modal dialogs are positioned anew at each draw and so stay centred when the canvas
        // changes size; the others are placed once and can then be dragged.
        if (!s.placed || state->modal) {
            // A modal or centred dialog in the middle; the tools in the corners, the one the template puts
            // beyond the canvas's right edge at the top right, the others at the bottom left.
            float x = 0, y = std::max(0.0f, static_cast<float>(h) - dh);
            if (state->modal || (state->tpl->style & DS_CENTER)) {
                // An 800 pixel canvas and a 300 pixel dialog give x 250. A dialog larger than the
                // canvas starts at 0, keeping its title in view.
                x = std::max(0.0f, (static_cast<float>(w) - dw) / 2);
                y = std::max(0.0f, (static_cast<float>(h) - dh) / 2);
            } else if (static_cast<float>(DialogUnitsToPixelsX(state->tpl->x)) + dw > static_cast<float>(w)) {
                // For example, a template x of 600 pixels plus width 300 exceeds 800, so the
                // dialog goes to x 500.
                x = std::max(0.0f, static_cast<float>(w) - dw);
                y = 0;
            }
            ImGui::SetNextWindowPos(ImVec2(x, y));
            s.placed = true;
        }
        ImGui::SetNextWindowSize(ImVec2(dw, dh));
        ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
        if (state->modal) flags |= ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse;
        bool open = true;
        // ImGui identifies windows by name and hides what follows ##; the handle keeps dialogs
        // with equal titles apart.
        const std::string name = dialog->title + "##" + std::to_string(reinterpret_cast<std::uintptr_t>(dialog));
        ImGui::Begin(name.c_str(), state->modal ? nullptr : &open, flags);
        // Controls that ask for another draw get at least one, without shortening a longer count.
        if (!ImGui::IsWindowCollapsed() && s.controls.DrawInWindow(dialog, m_banner)) m_pendingFrames = std::max(m_pendingFrames, 1);
        // Read back after Begin, so that dragging and collapsing are reflected in Over's hit test.
        s.x = ImGui::GetWindowPos().x;
        s.y = ImGui::GetWindowPos().y;
        s.w = ImGui::GetWindowSize().x;
        s.h = ImGui::GetWindowSize().y;
        ImGui::End();
        // Posted, so the dialog's procedure decides about closing later, outside this loop.
        if (!open) PostMessageA(dialog, WM_CLOSE, 0, 0);
    }
    ImGui::Render();

    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glViewport(0, 0, w, h);
    if (clear) {
        // glClear obeys the scissor test and colour mask, so both are reset to reach the whole
        // canvas.
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(kPage.x, kPage.y, kPage.z, kPage.w);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    // ImGui's renderer puts back the state it changed, but not through the device's cache.
    platform::gfx::GlContext::Get()->State().Invalidate();
    ImGui::SetCurrentContext(previous);
}

}  // namespace platform::win
