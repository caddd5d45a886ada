// The dialogs in the page: the browser gives the program one canvas and one WebGL 2 context, so every
// dialog is an ImGui window inside that canvas, drawn with the device's own context. Before the render
// window exists (the setup dialog) the canvas fills the browser's viewport and shows the dialogs alone;
// afterwards they are drawn over each frame Present puts in the canvas, and over the last frame again when
// they change while no frame comes. Input over a dialog, or while a modal dialog waits, is the dialog's;
// the rest goes on to the render window.
#pragma once
#include <map>
#include <memory>

#include "platform/win/BannerTexture.h"
#include "platform/win/Dialog.h"
#include "platform/win/DialogControls.h"

struct ImGuiContext;
struct SDL_Window;
union SDL_Event;

namespace platform::win {

class CanvasDialogs final : public DialogPresenter {
public:
    // Null when the device's GL context cannot be had. Installs itself as the SDL event hook.
    static std::unique_ptr<CanvasDialogs> Create();
    ~CanvasDialogs() override;

    void Frame() override;
    void OverFrame() override;
    void DialogGone(HWND dialog) override;

private:
    CanvasDialogs() = default;
    bool TakeEvent(const SDL_Event& e);
    SDL_Window* CanvasWindow() const;   // the SDL window the canvas belongs to now
    bool RenderWindowShown() const;
    void Draw(bool clear);
    bool ModalWaiting() const;
    bool Over(float x, float y) const;

    struct Shown {
        DialogControls controls;
        bool placed = false;        // given its first place in the canvas
        float x = 0, y = 0, w = 0, h = 0;   // where it was last drawn, title bar included
    };

    SDL_Window* m_home = nullptr;   // the device context's own window: the canvas before the render window
    ImGuiContext* m_imgui = nullptr;
    std::map<HWND, Shown> m_shown;
    BannerTexture m_banner;
    float m_mouseX = -1e9f, m_mouseY = -1e9f;
    bool m_mouseHeld = false, m_mousePressed = false;
    bool m_rightHeld = false, m_rightPressed = false;
    bool m_unfocus = false;         // a click outside the dialogs: none keeps the keyboard
    bool m_keysToDialogs = true;    // the last click was on a dialog (or none came yet)
    bool m_captured = false;        // a press began over a dialog: its moves and release are the dialog's
    int m_pendingFrames = 3;        // frames to draw at once, so a click's press and release both land
    unsigned long long m_lastDraw = 0, m_lastFrameSeen = 0;   // performance counter
    int m_viewW = 0, m_viewH = 0;   // the viewport the canvas was sized to before the render window
};

}  // namespace platform::win
