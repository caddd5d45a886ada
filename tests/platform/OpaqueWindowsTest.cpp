// What a window hands to the window system is opaque: alpha 1 in every pixel it presents (the render
// window's picture and letterbox bars, the dialogs and their canvases), on surfaces that have an alpha
// channel, where a compositor would blend any other alpha with what lies behind the window. The colours
// stay, and the back buffer, which shots and captures read, keeps its own alpha.
#include <gtest/gtest.h>

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/gfx/ReadBack.h"
#include "host/ui/DialogCanvas.h"
#include "platform/win/DialogView.h"
#include "platform/win/Platform.h"
#include "platform/win/WindowImpl.h"

namespace {

using namespace platform::win;
using namespace host::ui;

// The current window's framebuffer as last presented, bottom row first, RGBA. The offscreen driver's
// surfaces are single-buffered: what was swapped is what a read finds.
std::vector<unsigned char> WindowPixels(SDL_Window* window, int* w, int* h) {
    SDL_GL_GetDrawableSize(window, w, h);
    std::vector<unsigned char> rgba(static_cast<std::size_t>(*w) * *h * 4);
    GLint read = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, *w, *h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    return rgba;
}

int WindowAlphaBits() {
    GLint bits = 0, read = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, &bits);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    return bits;
}

int Translucent(const std::vector<unsigned char>& rgba) {
    int n = 0;
    for (std::size_t i = 3; i < rgba.size(); i += 4) n += rgba[i] != 255;
    return n;
}

// Windows made meanwhile get an alpha channel, as some drivers' window surfaces have (the program asks for
// none), and the device draws into its window (not headless) on the offscreen driver.
class AlphaSurfaces : public ::testing::Test {
protected:
    void SetUp() override {
        SetHeadless(true);
        ASSERT_TRUE(EnsureVideo());
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        SetHeadless(false);
    }
    void TearDown() override {
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
        SetHeadless(true);
    }
};

LRESULT PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return DefWindowProcA(hwnd, msg, wParam, lParam); }

// Presents a back buffer cleared to a colour with alpha 0, windowed and letterboxed, and says per case how
// many of the window's pixels are not opaque, the colour at its centre and the back buffer's first pixel
// as a shot reads it. Runs in a process of its own: the device's one GL context is made for the first
// surface it meets and takes only windows of the same kind.
void PresentAndReport() {
    SetHeadless(true);
    if (!EnsureVideo()) std::exit(2);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SetHeadless(false);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "alpha window";
    RegisterClassExA(&wc);
    struct Case {
        const char* name;
        BOOL windowed;
        UINT backWidth, backHeight;
        int width, height;   // the window's: in full screen the offscreen driver's display (no resize)
    };
    const Case cases[] = {{"windowed", TRUE, 64, 48, 64, 48}, {"letterboxed", FALSE, 64, 24, 1024, 768}};
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d) std::exit(3);
    for (const Case& c : cases) {
        HWND hwnd = CreateWindowExA(0, "alpha window", "a", WS_POPUP | WS_VISIBLE, 0, 0, c.width, c.height,
                                    nullptr, nullptr, nullptr, nullptr);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = c.backWidth;
        pp.BackBufferHeight = c.backHeight;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = c.windowed;
        pp.hDeviceWindow = hwnd;
        pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        IDirect3DDevice9* dev = nullptr;
        if (!hwnd || d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, hwnd, 0, &pp, &dev) != D3D_OK) std::exit(4);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00C86432u, 1.0f, 0);   // alpha 0
        dev->Present(nullptr, nullptr, nullptr, nullptr);
        if (WindowAlphaBits() != 8) std::exit(5);   // a surface without alpha: nothing to prove
        int w = 0, h = 0;
        const std::vector<unsigned char> px = WindowPixels(SdlWindowOf(hwnd), &w, &h);
        const unsigned char* centre = &px[(static_cast<std::size_t>(h / 2) * w + w / 2) * 4];
        host::gfx::Image back;
        host::gfx::ReadBackBuffer(dev, &back);
        std::fprintf(stderr, "%s: %d translucent, centre %02x%02x%02x, back buffer %08x\n", c.name, Translucent(px),
                     centre[0], centre[1], centre[2], back.pixels.empty() ? 0u : back.pixels[0]);
        dev->Release();
        DestroyWindow(hwnd);
    }
    d3d->Release();
    std::exit(0);
}

TEST(OpaqueRenderWindow, NoPixelOfThePictureOrTheLetterboxBarsIsTranslucentAndTheBackBufferIsAsDrawn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");   // a fresh process, with no GL context made yet
    EXPECT_EXIT(PresentAndReport(), ::testing::ExitedWithCode(0),
                "windowed: 0 translucent, centre c86432, back buffer ffc86432\n"
                "letterboxed: 0 translucent, centre c86432, back buffer ffc86432\n");
}

INT_PTR QuietProc(HWND, UINT, WPARAM, LPARAM) { return TRUE; }

// Translucent fills, lines and text, as the control panel's waveform and stage table draw them. ImGui's
// renderer blends alpha as (1, 1 - source alpha) over a face cleared to alpha 1, so they stay opaque.
class TranslucentCanvas final : public DialogCanvas {
public:
    void Paint(CanvasPainter& p) override {
        p.Fill(0, 0, p.Width(), p.Height() / 2, 0x40FF0000u);
        p.Line(0, p.Height() * 0.75f, p.Width(), p.Height() * 0.75f, 0x80004080u, 2.0f);
        p.Text(4, p.Height() / 2 + 4, 0xFF000000u, "12.5 ms  3.25 %");
    }
};

TEST_F(AlphaSurfaces, DialogsAndTheirCanvasesAreOpaque) {
    std::unique_ptr<DialogView> view = DialogView::Create();
    ASSERT_NE(view, nullptr);
    view->KeepPictures(true);   // read from the window's framebuffer before each swap
    SetDialogPresenter(view.get());
    HWND dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCE(116), nullptr, QuietProc, 0);
    ASSERT_NE(dlg, nullptr);
    TranslucentCanvas canvas;
    SetDialogCanvas(dlg, &canvas, 351, 60);
    ShowWindow(dlg, SW_SHOW);
    view->Frame();
    const Picture* p = view->LastPicture(dlg);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Translucent(p->rgba), 0);
    // The translucent fill is blended over the dialog's face, as before.
    const unsigned char* fill = &p->rgba[(static_cast<std::size_t>(p->height - 50) * p->width + 10) * 4];
    EXPECT_GT(fill[0], fill[1] + 40);
    DestroyWindow(dlg);
    SetDialogPresenter(nullptr);
}

}  // namespace
