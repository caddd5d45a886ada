/*
 * Turns one window's SDL events into input for its dialog, and the dialog's state into frames.
 * Create makes the window hidden, and Start has to succeed before events or drawing reach ImGui.
 * TakeEvent stores the mouse, posts messages for the dialog's keys and passes the rest to ImGui's
 * SDL backend; Draw hands the stored mouse to ImGui, runs DialogControls and swaps. Both raise
 * pendingFrames, which the caller counts down.
 */
#include "platform/win/DialogWindow.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <filesystem>

#include "platform/win/DialogStyle.h"
#include "platform/win/DialogUnits.h"
#include "platform/win/ImGuiDesktopStates.h"
#include "platform/win/Platform.h"
#include "platform/win/WindowImpl.h"

namespace platform::win {

bool DialogWindow::Place(HWND dialog, SDL_Rect* rect) {
    const DialogState* state = DialogOf(dialog);
    if (!state || !state->tpl) return false;
    const DialogTemplate& t = *state->tpl;
    // A canvas below the controls widens and lengthens the window.
    const int w = std::max(DialogUnitsToPixelsX(t.width), state->canvas ? state->canvasWidth : 0);
    const int h = DialogUnitsToPixelsY(t.height) + (state->canvas ? state->canvasHeight : 0);
    SDL_Rect screen{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &screen) != 0 || screen.w <= 0) screen = {0, 0, 1 << 16, 1 << 16};
    // The centre stands only for a DS_CENTER dialog that has not been placed; the branches below
    // replace it for the others.
    int x = screen.x + (screen.w - w) / 2, y = screen.y + (screen.h - h) / 2;
    if (dialog->placed) {
        x = dialog->x;
        y = dialog->y;
    } else if (!(t.style & DS_CENTER)) {
        // Kept on the screen, as the dialog manager keeps top-level dialogs.
        x = std::clamp(screen.x + DialogUnitsToPixelsX(t.x), screen.x, std::max(screen.x, screen.x + screen.w - w));
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // does not allow: a dialog 1200 high on a screen of 1080 gets max(0, -120) = 0 and sits at
        // the top edge.
        y = std::clamp(screen.y + DialogUnitsToPixelsY(t.y), screen.y, std::max(screen.y, screen.y + screen.h - h));
    }
    *rect = SDL_Rect{x, y, w, h};
    return true;
}

std::unique_ptr<DialogWindow> DialogWindow::Create(HWND dialog) {
    SDL_Rect r;
    if (!Place(dialog, &r)) return nullptr;
    const DialogTemplate& t = *DialogOf(dialog)->tpl;
    // SDL does the centring itself here; a place set by SetWindowPos goes before DS_CENTER.
    const bool centred = (t.style & DS_CENTER) && !dialog->placed;
    const int x = centred ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : r.x, y = centred ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : r.y;
    const int w = r.w, h = r.h;
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (t.exStyle & WS_EX_TOOLWINDOW) flags |= SDL_WINDOW_SKIP_TASKBAR;
    SDL_Window* window = CreateSdlWindow(t.caption, x, y, w, h, flags);
    if (!window) return nullptr;
    return std::unique_ptr<DialogWindow>(new DialogWindow(dialog, window));
}

DialogWindow::~DialogWindow() {
    // Null unless Start succeeded, and then only the window has to go. The backends free their
    // objects through the current contexts, so both are made current before the shutdowns.
    if (m_imgui) {
        SDL_GL_MakeCurrent(m_window, m_gl);
        ImGui::SetCurrentContext(m_imgui);
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext(m_imgui);
        // The GL context is shared with the other dialog windows and lives on, so it is let go
        // before this window is destroyed.
        SDL_GL_MakeCurrent(nullptr, nullptr);
    }
    DestroySdlWindow(m_window);
}

bool DialogWindow::Start(SDL_GLContext gl, bool es) {
    if (SDL_GL_MakeCurrent(m_window, gl) != 0) return false;
    SDL_GL_SetSwapInterval(0);   // never hold up the frame loop waiting for a retrace
    ImGuiContext* imgui = ImGui::CreateContext();
    ImGui::SetCurrentContext(imgui);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;   // no files written
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    // A proportional font near the templates' 8-point one; ImGui's own where it is not installed.
    if (!std::filesystem::exists(kDialogFontFile) || !io.Fonts->AddFontFromFileTTF(kDialogFontFile, kDialogFontPixels))
        io.Fonts->AddFontDefault();
    SetDialogStyle();
    if (!ImGui_ImplSDL2_InitForOpenGL(m_window, gl) || !ImGui_ImplOpenGL3_Init(es ? "#version 300 es" : "#version 150")) {
        ImGui::DestroyContext(imgui);
        return false;
    }
    // After the renderer's Init, which fills the table of GL entry points that this call changes.
    if (es) LeaveDesktopStatesOutOfImGui();
    // Set only when everything has worked, because the destructor takes m_imgui as the sign that
    // there are backends to shut down.
    m_gl = gl;
    m_imgui = imgui;
    return true;
}

bool DialogWindow::TakeEvent(const SDL_Event& e) {
    // Any event, even one that is not input, asks for a fresh run of frames.
    pendingFrames = kFramesAfterInput;
    const DialogState* state = DialogOf(m_dialog);
    switch (e.type) {
        case SDL_MOUSEMOTION:
            m_mouseX = static_cast<float>(e.motion.x);
            m_mouseY = static_cast<float>(e.motion.y);
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_RIGHT) {
                m_rightHeld = e.type == SDL_MOUSEBUTTONDOWN;
                if (m_rightHeld) m_rightPressed = true;
            }
            if (e.button.button != SDL_BUTTON_LEFT) return true;
            m_mouseX = static_cast<float>(e.button.x);
            m_mouseY = static_cast<float>(e.button.y);
            m_mouseHeld = e.type == SDL_MOUSEBUTTONDOWN;
            // Remembered apart from m_mouseHeld, which a release before the next frame would
            // already have cleared.
            if (m_mouseHeld) m_mousePressed = true;
            return true;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) PostMessageA(m_dialog, WM_CLOSE, 0, 0);
            // ImGui reads -FLT_MAX as no mouse, so nothing stays highlighted after the pointer has
            // left.
            if (e.window.event == SDL_WINDOWEVENT_LEAVE) m_mouseX = m_mouseY = -FLT_MAX;
            break;
        case SDL_KEYDOWN:
            // The dialog manager's keys: Escape cancels, Enter presses the default button.
            if (e.key.keysym.sym == SDLK_ESCAPE) {
                PostMessageA(m_dialog, WM_COMMAND, IDCANCEL, 0);
                return true;
            }
            if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) {
                // Without a default button Enter goes on to ImGui like any other key.
                if (const ControlTemplate* def = state ? DefaultButton(*state->tpl) : nullptr) {
                    PostCommand(m_dialog, def->id, BN_CLICKED);
                    return true;
                }
            }
            break;
        default:
            break;
    }
    // The backend feeds whichever ImGui context is current, and each dialog window has its own.
    ImGui::SetCurrentContext(m_imgui);
    ImGui_ImplSDL2_ProcessEvent(&e);
    return true;
}

void DialogWindow::Draw(BannerTexture& banner, bool keepPicture) {
    if (SDL_GL_MakeCurrent(m_window, m_gl) != 0) return;
    ImGui::SetCurrentContext(m_imgui);
    ImGuiIO& io = ImGui::GetIO();
    int w = 0, h = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(m_window, &w, &h);
    SDL_GL_GetDrawableSize(m_window, &dw, &dh);
    io.DisplaySize = ImVec2(static_cast<float>(w), static_cast<float>(h));
    // Drawable pixels per window unit: a 300-wide window with a 600-wide drawable gives 2. A
    // window without a size keeps the last scale rather than dividing by zero.
    if (w > 0 && h > 0) io.DisplayFramebufferScale = ImVec2(static_cast<float>(dw) / w, static_cast<float>(dh) / h);
    const Uint64 now = SDL_GetPerformanceCounter();
    // ImGui needs a time step above zero, hence the lower limit; the first frame has no earlier
    // one to measure from and takes 1/60 second.
    io.DeltaTime = lastDraw ? std::max(1e-4f, static_cast<float>(now - lastDraw) /
                                                  static_cast<float>(SDL_GetPerformanceFrequency()))
                            : 1.0f / 60.0f;
    io.MousePos = ImVec2(m_mouseX, m_mouseY);
    // A click that began and ended between two frames shows as down in this frame and up in the
    // next, so ImGui still sees both halves.
    io.MouseDown[0] = m_mouseHeld || m_mousePressed;
    io.MouseDown[1] = m_rightHeld || m_rightPressed;
    m_mousePressed = m_rightPressed = false;

    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    // Raises the count to at least 1 but never shortens a longer run left by input.
    if (m_controls.Draw(m_dialog, banner)) pendingFrames = std::max(pendingFrames, 1);
    ImGui::Render();

    glViewport(0, 0, dw, dh);
    glClearColor(kDialogFace.x, kDialogFace.y, kDialogFace.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    // Read before the swap, after which the back buffer's contents are undefined.
    if (keepPicture) {
        Picture& p = m_picture;
        p.width = dw;
        p.height = dh;
        p.rgba.resize(static_cast<std::size_t>(dw) * dh * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, dw, dh, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
        // GL's rows start at the bottom.
        const std::size_t row = static_cast<std::size_t>(dw) * 4;
        // Swaps rows from the outside in: of 5 rows, 0 and 4 then 1 and 3 change places, and the
        // middle one stays.
        for (int y = 0; y < dh / 2; ++y)
            std::swap_ranges(p.rgba.begin() + y * row, p.rgba.begin() + (y + 1) * row, p.rgba.begin() + (dh - 1 - y) * row);
    }
    SDL_GL_SwapWindow(m_window);
    FramePresented();
}

}  // namespace platform::win
