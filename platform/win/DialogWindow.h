// One dialog on screen: an SDL window at its template's place and size, an ImGui context of its own (the
// SDL2 backend's key map and events, the OpenGL3 backend's renderer) drawn with the dialogs' shared GL
// context, and the mouse as this window's own events report it, so nothing global of SDL (cursor, capture)
// is touched that the render window relies on. The caller keeps the current GL and ImGui contexts.
#pragma once
#include <SDL.h>

#include <cfloat>
#include <memory>

#include "platform/win/Bitmap.h"
#include "platform/win/DialogControls.h"

struct ImGuiContext;

namespace platform::win {

class DialogWindow {
public:
    // A hidden window for `dialog`, or null without a template or a window.
    static std::unique_ptr<DialogWindow> Create(HWND dialog);
    // Where that window goes and its size: SetWindowPos's place, else the template's kept on the screen (or
    // centred for DS_CENTER); the template's size in pixels, with the canvas under it. False without a template.
    static bool Place(HWND dialog, SDL_Rect* rect);
    ~DialogWindow();
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;

    // Makes the ImGui context and its backends on `gl`, a context made for any dialog window. False on failure.
    bool Start(SDL_GLContext gl, bool es);
    // True when the event was this window's: mouse, keys of the dialog manager, the rest through ImGui.
    bool TakeEvent(const SDL_Event& e);
    // Draws a frame; with `keepPicture` reads it back into Picture().
    void Draw(BannerTexture& banner, bool keepPicture);

    HWND Dialog() const { return m_dialog; }
    SDL_Window* Window() const { return m_window; }
    const Picture& LastPicture() const { return m_picture; }

    static constexpr int kFramesAfterInput = 3;

    bool shown = false;
    int pendingFrames = 0;          // frames still to draw at once, so a click's press and release both land
    Uint64 lastDraw = 0;            // performance counter at the last drawing

private:
    DialogWindow(HWND dialog, SDL_Window* window) : m_dialog(dialog), m_window(window) {}

    HWND m_dialog;
    SDL_Window* m_window;
    SDL_GLContext m_gl = nullptr;
    ImGuiContext* m_imgui = nullptr;
    DialogControls m_controls;
    float m_mouseX = -FLT_MAX, m_mouseY = -FLT_MAX;
    bool m_mouseHeld = false;
    bool m_mousePressed = false;    // a press since the last frame, kept even if released before it
    bool m_rightHeld = false, m_rightPressed = false;   // the same for the right button (canvases pan with it)
    Picture m_picture;
};

}  // namespace platform::win
