// Draws the dialog layer's dialogs with Dear ImGui: each visible dialog in an SDL window of its own
// (DialogWindow), at its template's place and size in dialog units, with one GL context owned here. Drawing
// never leaves another context current: whatever was current before (the device's) is current again
// afterwards.
#pragma once
#include <memory>
#include <vector>

#include "platform/win/BannerTexture.h"
#include "platform/win/Bitmap.h"
#include "platform/win/Dialog.h"
#include "platform/win/DialogUnits.h"

struct SDL_Window;
union SDL_Event;

namespace platform::win {

class DialogWindow;

class DialogView final : public DialogPresenter {
public:
    // Null when no GL context can be made. Installs itself as the SDL event hook.
    static std::unique_ptr<DialogView> Create();
    ~DialogView() override;

    // Shows and hides the dialogs' windows as their state says and draws the visible ones: at once after
    // input, otherwise at most 30 times a second.
    void Frame() override;
    void DialogGone(HWND dialog) override;
    void DialogMoved(HWND dialog) override;

    // For tests and screenshots: the window showing `dialog` (null if none), and the picture last drawn in it
    // while pictures are kept.
    SDL_Window* WindowOf(HWND dialog) const;
    void KeepPictures(bool keep) { m_bKeepPictures = keep; }
    const Picture* LastPicture(HWND dialog) const;

private:
    DialogView();
    // Routes an SDL event to the dialog window it is for; false when it is for none of them.
    bool TakeEvent(const SDL_Event& e);
    DialogWindow* Find(HWND dialog) const;
    DialogWindow* Open(HWND dialog);
    void Close(DialogWindow& window);

    void* m_gl = nullptr;                      // the presenter's own GL context
    bool m_bGlEs = false;                      // m_gl is OpenGL ES
    std::vector<std::unique_ptr<DialogWindow>> m_windows;
    bool m_bKeepPictures = false;
    BannerTexture m_banner;                    // lives in m_gl
};

}  // namespace platform::win
