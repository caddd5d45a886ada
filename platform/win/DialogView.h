// Draws the dialog layer's dialogs with Dear ImGui: each visible dialog in an SDL window of its own, at its
// template's place and size in dialog units, with one GL context owned here. Drawing never leaves another
// context current: whatever was current before (the device's) is current again afterwards.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win/Dialog.h"

struct SDL_Window;
union SDL_Event;

namespace platform::win {

// Dialog units to pixels for the templates' 8-point font: 4 horizontal units are 6 pixels, 8 vertical 13.
int DialogUnitsToPixelsX(int units);
int DialogUnitsToPixelsY(int units);

// A 32-bit picture, rows top first, RGBA.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

// Decodes a bitmap resource: a BMP file, or a bare DIB as Windows stores bitmap resources. Empty on failure.
Picture DecodeBitmap(const unsigned char* data, std::size_t size);

class DialogView final : public DialogPresenter {
public:
    // Null when no GL context can be made. Installs itself as the SDL event hook.
    static std::unique_ptr<DialogView> Create();
    ~DialogView() override;

    // Shows and hides the dialogs' windows as their state says and draws the visible ones: at once after
    // input, otherwise at most 30 times a second.
    void Frame() override;
    void DialogGone(HWND dialog) override;

    // For tests and screenshots: the window showing `dialog` (null if none), and the picture last drawn in it
    // while pictures are kept.
    SDL_Window* WindowOf(HWND dialog) const;
    void KeepPictures(bool keep) { m_bKeepPictures = keep; }
    const Picture* LastPicture(HWND dialog) const;

    struct View;

private:
    DialogView() = default;
    bool TakeEvent(const SDL_Event& e);
    View* Find(HWND dialog) const;
    View* Open(HWND dialog);
    void Close(View& view);
    void Draw(View& view);
    void DrawControls(View& view);
    unsigned BannerTexture(int number, int& width, int& height);

    void* m_gl = nullptr;                      // the presenter's own GL context
    std::vector<std::unique_ptr<View>> m_views;
    bool m_bKeepPictures = false;
    unsigned m_banner = 0;                     // GL texture of the bitmap resource, made on first use
    int m_iBannerNumber = 0, m_iBannerWidth = 0, m_iBannerHeight = 0;
};

}  // namespace platform::win
