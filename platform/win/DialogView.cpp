// The dialog presenter: opens and closes a window per visible dialog, owns the one GL context they all draw
// with, paces the drawing, and routes SDL events by window to the dialog they belong to.
#include "platform/win/DialogView.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>

#include <string>

#include "platform/gfx/GlCaps.h"
#include "platform/gfx/GlDebug.h"
#include "platform/win/DialogWindow.h"
#include "platform/win/Platform.h"
#include "platform/win/WindowImpl.h"

namespace platform::win {
namespace {

constexpr double kIdleInterval = 1.0 / 30.0;   // seconds between drawings without input

// Saves the current GL context and ImGui context and puts them back when it goes.
class CurrentGuard {
public:
    CurrentGuard() : m_window(SDL_GL_GetCurrentWindow()), m_context(SDL_GL_GetCurrentContext()), m_imgui(ImGui::GetCurrentContext()) {}
    ~CurrentGuard() {
        if (SDL_GL_GetCurrentContext() != m_context || SDL_GL_GetCurrentWindow() != m_window)
            SDL_GL_MakeCurrent(m_window, m_context);
        ImGui::SetCurrentContext(m_imgui);
    }
    CurrentGuard(const CurrentGuard&) = delete;
    CurrentGuard& operator=(const CurrentGuard&) = delete;

private:
    SDL_Window* m_window;
    SDL_GLContext m_context;
    ImGuiContext* m_imgui;
};

// The window an input or window event is for; 0 for other events.
Uint32 WindowIdOf(const SDL_Event& e) {
    switch (e.type) {
        case SDL_WINDOWEVENT: return e.window.windowID;
        case SDL_KEYDOWN:
        case SDL_KEYUP: return e.key.windowID;
        case SDL_TEXTINPUT: return e.text.windowID;
        case SDL_TEXTEDITING: return e.edit.windowID;
        case SDL_MOUSEMOTION: return e.motion.windowID;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: return e.button.windowID;
        case SDL_MOUSEWHEEL: return e.wheel.windowID;
        default: return 0;
    }
}

// A context of the kind the device draws on, of the version the dialogs' renderer needs: GL 3.3 core, or
// OpenGL ES 3.0 where the device is on ES (or asked to be), or where desktop GL is not offered. The device
// asks for its own version when it makes its context, so the requests are put back afterwards.
SDL_GLContext MakeDialogContext(SDL_Window* window, bool* es) {
    int major = 0, minor = 0, profile = 0;
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &minor);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
    const bool onEs = platform::gfx::Caps().es || platform::gfx::RequestedGlPath() == platform::gfx::GlPath::Es3;
    SDL_GLContext gl = nullptr;
    for (const bool tryEs : {false, true}) {
        if (gl || (onEs && !tryEs)) continue;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, tryEs ? 0 : 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, tryEs ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
        gl = SDL_GL_CreateContext(window);
        *es = tryEs;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, profile);
    if (gl) OutputDebugStringA((std::string("dialogs: GL ") + reinterpret_cast<const char*>(glGetString(GL_VERSION))).c_str());
    // The dialogs' GL calls are held to what the device's are: a fault ends the run at the next Present.
    if (gl && platform::gfx::GlDebugEnabled()) platform::gfx::InstallGlDebug();
    return gl;
}

}  // namespace

DialogView::DialogView() = default;

std::unique_ptr<DialogView> DialogView::Create() {
    if (!EnsureVideo()) return nullptr;
    std::unique_ptr<DialogView> view(new DialogView);
    SetEventHook([p = view.get()](const SDL_Event& e) { return p->TakeEvent(e); });
    return view;
}

DialogView::~DialogView() {
    SetEventHook(nullptr);
    CurrentGuard guard;
    while (!m_windows.empty()) Close(*m_windows.back());
    if (m_gl) {
        SDL_GL_DeleteContext(m_gl);   // its textures go with it
        m_gl = nullptr;
    }
}

DialogWindow* DialogView::Find(HWND dialog) const {
    for (const auto& w : m_windows)
        if (w->Dialog() == dialog) return w.get();
    return nullptr;
}

SDL_Window* DialogView::WindowOf(HWND dialog) const {
    const DialogWindow* w = Find(dialog);
    return w ? w->Window() : nullptr;
}

const Picture* DialogView::LastPicture(HWND dialog) const {
    const DialogWindow* w = Find(dialog);
    return w && !w->LastPicture().rgba.empty() ? &w->LastPicture() : nullptr;
}

DialogWindow* DialogView::Open(HWND dialog) {
    std::unique_ptr<DialogWindow> window = DialogWindow::Create(dialog);
    if (!window) return nullptr;
    if (!m_gl) m_gl = MakeDialogContext(window->Window(), &m_bGlEs);
    if (!m_gl || !window->Start(m_gl, m_bGlEs)) return nullptr;
    m_windows.push_back(std::move(window));
    return m_windows.back().get();
}

void DialogView::Close(DialogWindow& window) {
    std::erase_if(m_windows, [&window](const std::unique_ptr<DialogWindow>& w) { return w.get() == &window; });
}

void DialogView::DialogGone(HWND dialog) {
    if (DialogWindow* w = Find(dialog)) {
        CurrentGuard guard;
        Close(*w);
    }
}

void DialogView::DialogMoved(HWND dialog) {
    if (DialogWindow* w = Find(dialog)) SDL_SetWindowPosition(w->Window(), dialog->x, dialog->y);
}

bool DialogView::TakeEvent(const SDL_Event& e) {
    if (e.type == SDL_QUIT) {
        // The session asks the program to end while a modal dialog waits: the dialog is closed.
        bool taken = false;
        for (const auto& w : m_windows)
            if (const DialogState* s = DialogOf(w->Dialog()); s && s->modal && !s->ended) {
                PostMessageA(w->Dialog(), WM_CLOSE, 0, 0);
                taken = true;
            }
        return taken;
    }
    const Uint32 id = WindowIdOf(e);
    if (!id) return false;
    DialogWindow* window = nullptr;
    for (const auto& w : m_windows)
        if (SDL_GetWindowID(w->Window()) == id) window = w.get();
    if (!window) return false;
    CurrentGuard guard;
    return window->TakeEvent(e);
}

void DialogView::Frame() {
    for (HWND dialog : AllDialogs()) {
        DialogWindow* w = Find(dialog);
        if (dialog->visible && !w) {
            CurrentGuard guard;
            w = Open(dialog);
            if (!w) {
                // Nothing can show it: a modal dialog must not wait for a click that cannot come.
                if (const DialogState* s = DialogOf(dialog); s && s->modal) EndDialog(dialog, IDCANCEL);
                continue;
            }
        }
        if (!w || w->shown == dialog->visible) continue;
        w->shown = dialog->visible;
        if (w->shown) {
            SDL_ShowWindow(w->Window());
            SDL_RaiseWindow(w->Window());
            w->pendingFrames = DialogWindow::kFramesAfterInput;
        } else {
            SDL_HideWindow(w->Window());
        }
    }
    const Uint64 now = SDL_GetPerformanceCounter();
    const Uint64 idle = static_cast<Uint64>(kIdleInterval * static_cast<double>(SDL_GetPerformanceFrequency()));
    bool any = false;
    for (const auto& w : m_windows) any |= w->shown && (w->pendingFrames > 0 || now - w->lastDraw >= idle);
    if (!any) return;
    CurrentGuard guard;
    for (const auto& w : m_windows) {
        if (!w->shown || (w->pendingFrames == 0 && now - w->lastDraw < idle)) continue;
        if (w->pendingFrames > 0) --w->pendingFrames;   // before drawing, which may ask for one more
        w->Draw(m_banner, m_bKeepPictures);
        w->lastDraw = now;
    }
}

}  // namespace platform::win
