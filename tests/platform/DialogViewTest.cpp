// The ImGui drawing of dialogs on the offscreen driver: window size from the template, a picture that shows
// the controls, clicks and keys that come back as WM_COMMAND, and the GL context left as it was found.
#include <gtest/gtest.h>

#include <SDL.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/DialogView.h"
#include "platform/win/Platform.h"
#include "platform/win/WindowImpl.h"

namespace {

using namespace platform::win;

// Records live in globals because a dialog procedure is a plain function without a context
// pointer. SetUp clears them for each test.
std::vector<WPARAM> g_commands;
std::vector<UINT> g_messages;
// Keeps the whole wParam, with the control id in the low word and the notification code in the
// high word. BN_CLICKED is 0, so a button click is recorded as the bare id. TRUE reports each
// message as handled.
INT_PTR RecordingProc(HWND, UINT msg, WPARAM wParam, LPARAM) {
    g_messages.push_back(msg);
    if (msg == WM_COMMAND) g_commands.push_back(wParam);
    return TRUE;
}

// Mean absolute difference of a rectangle's pixels from its first pixel: 0 for a blank area.
double Variation(const Picture& p, int x0, int y0, int w, int h) {
    // Four bytes a pixel, rows from the top without padding. The area must lie inside the picture
    // and must not be empty, as the sum is divided by its size.
    const unsigned char* ref = &p.rgba[(static_cast<std::size_t>(y0) * p.width + x0) * 4];
    double sum = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            for (int c = 0; c < 3; ++c) sum += std::abs(p.rgba[(static_cast<std::size_t>(y) * p.width + x) * 4 + c] - ref[c]);
    // Divides by pixels, not by channels. For two pixels of which the second differs by 30 in red,
    // green and blue, the result is 90 / 2 = 45. Alpha is not counted.
    return sum / (w * h);
}

// Gives each test a view registered as the presenter of dialogs, plus helpers that feed SDL events
// in and run the message loop. Input travels from the SDL queue through the view to the dialog's
// controls and comes back as messages to RecordingProc.
class DialogViewTest : public ::testing::Test {
protected:
    std::unique_ptr<DialogView> view;
    // Destroyed by TearDown when not null. A test that destroys the dialog itself must reset it.
    HWND dlg = nullptr;

    void SetUp() override {
        // Has to come before EnsureVideo, which starts the video system in the chosen mode.
        SetHeadless(true);
        ASSERT_TRUE(EnsureVideo());
        view = DialogView::Create();
        ASSERT_NE(view, nullptr);
        // LastPicture is what the tests inspect, so the view is told to keep what it draws.
        view->KeepPictures(true);
        SetDialogPresenter(view.get());
        g_commands.clear();
        g_messages.clear();
    }
    void TearDown() override {
        // The dialog goes first, while the view is still registered and can free the window
        // belonging to it. The presenter is then cleared before the view dies, because only a raw
        // pointer was registered.
        if (dlg) DestroyWindow(dlg);
        SetDialogPresenter(nullptr);
        view.reset();
    }
    // Brings the setup dialog to the state that the tests count on: three modes, the middle one
    // selected, the check box checked. These messages cause no WM_COMMAND, so g_commands is still
    // empty afterwards.
    void OpenSetup() {
        dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCE(116), nullptr, RecordingProc, 0);
        ASSERT_NE(dlg, nullptr);
        for (const char* mode : {"640X480 60 Hz", "800X600 60 Hz", "1024X768 75 Hz"})
            SendDlgItemMessageA(dlg, 1009, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(mode));
        SendDlgItemMessageA(dlg, 1009, CB_SETCURSEL, 1, 0);
        SendDlgItemMessageA(dlg, 1010, BM_SETCHECK, BST_CHECKED, 0);
        ShowWindow(dlg, SW_SHOW);
        // The SDL window is made when the view draws a shown dialog, so one frame must run before
        // WindowOf has something to return.
        view->Frame();
        ASSERT_NE(view->WindowOf(dlg), nullptr);
    }
    // Runs message-loop passes: each paints the dialogs and hands out one message.
    void Passes(int n) {
        for (int i = 0; i < n; ++i) {
            MSG m;
            // Peeking does not wait, so the loop ends after n passes even when nothing arrives.
            // Messages beyond n stay queued, so callers must ask for enough passes.
            if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
        }
    }
    // SDL copies the event into its queue, so the caller may reuse its own. The result 1 means it
    // was queued and not filtered out.
    void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }
    void Click(int x, int y) {
        const Uint32 id = SDL_GetWindowID(view->WindowOf(dlg));
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = id;
        e.motion.x = x;
        e.motion.y = y;
        Push(e);
        // The pointer must be seen over the control before the button goes down, as ImGui decides
        // what is hovered frame by frame.
        Passes(2);
        // SDL_Event is a union, so the motion fields are wiped before the same bytes are used as
        // button fields.
        e = SDL_Event{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.windowID = id;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = SDL_PRESSED;
        e.button.x = x;
        e.button.y = y;
        Push(e);
        // Window, button and position stay as they were for the press, so the release lands on the
        // same spot.
        e.type = SDL_MOUSEBUTTONUP;
        e.button.state = SDL_RELEASED;
        Push(e);
        // A pass hands out at most one message. Six leave room for the press, the release and the
        // WM_COMMAND that follows.
        Passes(6);
    }
    void Key(SDL_Keycode sym) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = SDL_GetWindowID(view->WindowOf(dlg));
        e.key.keysym.sym = sym;
        // Both key code and scancode are filled in, as in a real key event. No key release is
        // sent.
        e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
        Push(e);
        Passes(3);
    }
    // The centre of a control given in dialog units.
    static int Cx(int x, int w) { return DialogUnitsToPixelsX(x) + DialogUnitsToPixelsX(w) / 2; }
    // Position and size are converted separately and halved in pixels. Across, at 1.5 pixels a
    // unit, Cx(182, 50) is 273 + 75 / 2 = 310.
    static int Cy(int y, int h) { return DialogUnitsToPixelsY(y) + DialogUnitsToPixelsY(h) / 2; }
};

TEST(DialogUnits, SetupDialogAndBannerSizesInPixels) {
    // The four results fit 6 pixels for 4 units across and 13 for 8 units down, rounded to
    // nearest: 234 * 6 / 4 = 351, 87 * 13 / 8 = 141.4, and 233 * 6 / 4 = 349.5 goes up to 350.
    EXPECT_EQ(DialogUnitsToPixelsX(234), 351);
    EXPECT_EQ(DialogUnitsToPixelsY(87), 141);
    EXPECT_EQ(DialogUnitsToPixelsX(233), 350);   // the banner's 350 x 112 pixels
    EXPECT_EQ(DialogUnitsToPixelsY(69), 112);
}

TEST_F(DialogViewTest, SetupDialogWindowHasTheTemplateSizeAndShowsBannerAndControls) {
    OpenSetup();
    int w = 0, h = 0;
    SDL_GetWindowSize(view->WindowOf(dlg), &w, &h);
    EXPECT_EQ(w, 351);
    EXPECT_EQ(h, 141);
    EXPECT_STREQ(SDL_GetWindowTitle(view->WindowOf(dlg)), "#quorvex");
    const Picture* p = view->LastPicture(dlg);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->width, 351);
    ASSERT_EQ(p->height, 141);
    // A blank area gives 0, so these limits only ask that something is drawn. The banner, being a
    // picture, has to vary more than a button or a list.
    EXPECT_GT(Variation(*p, 0, 0, 350, 112), 10.0) << "banner";
    EXPECT_GT(Variation(*p, DialogUnitsToPixelsX(182), DialogUnitsToPixelsY(70), 75, 22), 1.0) << "OK button";
    EXPECT_GT(Variation(*p, 0, DialogUnitsToPixelsY(70), 117, 20), 1.0) << "mode list";
    // Writes the picture to a file for viewing when the variable is set. The outcome of the test
    // does not depend on it.
    if (const char* out = std::getenv("LUMARIS_DIALOG_PNG"))
        stbi_write_png(out, p->width, p->height, 4, p->rgba.data(), p->width * 4);
}

TEST_F(DialogViewTest, ClickingOkAndCancelPostsTheirCommands) {
    OpenSetup();
    Click(Cx(182, 50), Cy(70, 14));
    Click(Cx(129, 50), Cy(70, 14));
    // The whole list is compared, so a doubled or additional command fails as well as a missing
    // one or the wrong order.
    EXPECT_EQ(g_commands, (std::vector<WPARAM>{IDOK, IDCANCEL}));
}

TEST_F(DialogViewTest, ClickingTheCheckBoxTogglesItsStateAndNotifies) {
    OpenSetup();
    // Aims 5 pixels in from the left edge of the control, where the box itself is drawn, not at
    // the middle of its label.
    Click(DialogUnitsToPixelsX(81) + 5, Cy(72, 8));
    // OpenSetup checked the box, so the first click clears it and the second sets it again.
    EXPECT_EQ(SendDlgItemMessageA(dlg, 1010, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_UNCHECKED));
    EXPECT_EQ(g_commands, (std::vector<WPARAM>{MAKEWPARAM(1010, BN_CLICKED)}));
    Click(DialogUnitsToPixelsX(81) + 5, Cy(72, 8));
    EXPECT_EQ(SendDlgItemMessageA(dlg, 1010, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED));
}

TEST_F(DialogViewTest, ChoosingAnotherModeInTheListSelectsIt) {
    OpenSetup();
    Click(Cx(0, 78), Cy(70, 12));   // opens the list, which drops upwards: the window is short
    // Opening the list must not change the selection; the search below depends on starting from
    // entry 1.
    ASSERT_EQ(SendDlgItemMessageA(dlg, 1009, CB_GETCURSEL, 0, 0), 1);
    // Find the last entry's row by clicking rows above the box from the top until the selection changes.
    for (int y = 2; y < DialogUnitsToPixelsY(70) && SendDlgItemMessageA(dlg, 1009, CB_GETCURSEL, 0, 0) == 1; y += 4) {
        Click(Cx(0, 78), y);
        // The click left entry 1 selected, so the box is clicked again to open the list for the
        // next row to try.
        if (SendDlgItemMessageA(dlg, 1009, CB_GETCURSEL, 0, 0) == 1) Click(Cx(0, 78), Cy(70, 12));
    }
    const LRESULT sel = SendDlgItemMessageA(dlg, 1009, CB_GETCURSEL, 0, 0);
    // Which of the other entries is hit first depends on the layout, so either is accepted. The
    // lower bound rules out CB_ERR, which is -1.
    EXPECT_NE(sel, 1);
    EXPECT_GE(sel, 0);
    EXPECT_EQ(g_commands.back(), MAKEWPARAM(1009, CBN_SELCHANGE));
}

TEST_F(DialogViewTest, EscapeCancelsAndEnterPressesTheDefaultButton) {
    OpenSetup();
    // RecordingProc records the cancel without closing the dialog, so the Enter key after it still
    // finds the window.
    Key(SDLK_ESCAPE);
    Key(SDLK_RETURN);
    EXPECT_EQ(g_commands, (std::vector<WPARAM>{IDCANCEL, IDOK}));
}

TEST_F(DialogViewTest, ClosingTheWindowSendsWmClose) {
    OpenSetup();
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    e.window.windowID = SDL_GetWindowID(view->WindowOf(dlg));
    Push(e);
    Passes(2);
    // Searches the record instead of comparing it, because other messages arrive as well. The
    // dialog is not destroyed by the message here, which leaves that to TearDown.
    EXPECT_NE(std::find(g_messages.begin(), g_messages.end(), WM_CLOSE), g_messages.end());
}

TEST_F(DialogViewTest, HiddenDialogsHaveNoVisibleWindowAndFreedOnesNone) {
    dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCE(115), nullptr, RecordingProc, 0);
    view->Frame();
    EXPECT_EQ(view->WindowOf(dlg), nullptr);   // created hidden: nothing to show yet
    ShowWindow(dlg, SW_SHOW);
    view->Frame();
    ASSERT_NE(view->WindowOf(dlg), nullptr);
    EXPECT_TRUE(SDL_GetWindowFlags(view->WindowOf(dlg)) & SDL_WINDOW_SHOWN);
    // Visibility follows the dialog at the next frame, so each change is followed by a Frame call
    // before it is checked.
    ShowWindow(dlg, SW_HIDE);
    view->Frame();
    EXPECT_FALSE(SDL_GetWindowFlags(view->WindowOf(dlg)) & SDL_WINDOW_SHOWN);
    DestroyWindow(dlg);
    // No frame is run in between: destroying the dialog must drop its SDL window at once.
    EXPECT_EQ(view->WindowOf(dlg), nullptr);
    dlg = nullptr;
}

TEST_F(DialogViewTest, DrawingLeavesTheCallersGlContextCurrent) {
    // Plays the part of a renderer that has its own GL context current while dialogs are drawn.
    SDL_Window* other = SDL_CreateWindow("device", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(other, nullptr);
    SDL_GLContext context = SDL_GL_CreateContext(other);
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(SDL_GL_MakeCurrent(other, context), 0);
    OpenSetup();
    Click(Cx(182, 50), Cy(70, 14));
    EXPECT_EQ(SDL_GL_GetCurrentContext(), context);
    // SDL makes a window and a context current as a pair, so both are checked; restoring the
    // context on another window would send drawing to the wrong place.
    EXPECT_EQ(SDL_GL_GetCurrentWindow(), other);
    DestroyWindow(dlg);
    dlg = nullptr;
    // Freeing the dialog's window is a second chance to lose the caller's context, so it is
    // checked again.
    EXPECT_EQ(SDL_GL_GetCurrentContext(), context);
    // The context is made not current before it is deleted, and its window goes last.
    SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(other);
}

TEST_F(DialogViewTest, TypingIntoTheEditBoxChangesItsText) {
    dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCE(115), nullptr, RecordingProc, 0);
    ShowWindow(dlg, SW_SHOW);
    view->Frame();
    // The click gives the edit box the focus; text typed without it would go nowhere.
    Click(Cx(54, 64), Cy(6, 14));
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = SDL_GetWindowID(view->WindowOf(dlg));
    std::strcpy(e.text.text, "90");
    Push(e);
    Passes(3);
    // Exactly 90 is expected, so no other digits may be in the box beside the typed ones.
    EXPECT_EQ(GetDlgItemInt(dlg, 1004, nullptr, FALSE), 90u);
    if (const char* out = std::getenv("LUMARIS_PANEL_PNG"); out && view->LastPicture(dlg))
        stbi_write_png(out, view->LastPicture(dlg)->width, view->LastPicture(dlg)->height, 4,
                       view->LastPicture(dlg)->rgba.data(), view->LastPicture(dlg)->width * 4);
    EXPECT_EQ(g_commands.back(), MAKEWPARAM(1004, EN_CHANGE));
}

TEST_F(DialogViewTest, LogListShowsItsNewestLineAtTheBottom) {
    dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCE(101), nullptr, RecordingProc, 0);
    for (int i = 0; i < 200; ++i) {
        const std::string line = "- Loading tick: " + std::to_string(i);
        SendDlgItemMessageA(dlg, 1002, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    }
    // Asks for the last of the 200 lines as the top one. A list box does not scroll past its end,
    // so this puts the last line at the bottom.
    SendDlgItemMessageA(dlg, 1002, LB_SETTOPINDEX, 199, 0);
    ShowWindow(dlg, SW_SHOW);
    Passes(6);
    const Picture* p = view->LastPicture(dlg);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->width, DialogUnitsToPixelsX(486));
    EXPECT_EQ(p->height, DialogUnitsToPixelsY(126));
    // Copied because later frames replace the picture the view keeps.
    const std::vector<unsigned char> shown = p->rgba;
    if (const char* out = std::getenv("LUMARIS_LOG_PNG")) stbi_write_png(out, p->width, p->height, 4, shown.data(), p->width * 4);
    // The first line is scrolled out of view, the last is in it.
    auto& lines = DialogOf(dlg)->controls[1002].items;
    lines.front() = "########################################";
    SDL_Delay(50);   // past the idle interval: drawn again without input
    Passes(3);
    EXPECT_EQ(view->LastPicture(dlg)->rgba, shown);
    lines.back() = "########################################";
    SDL_Delay(50);
    Passes(3);
    const std::vector<unsigned char> changed = view->LastPicture(dlg)->rgba;
    // This also gives the check before it its worth: the idle redraw does happen, so the equal
    // picture was not simply an old one.
    EXPECT_NE(changed, shown);
    // Scrolled to the top, the first line shows.
    SendDlgItemMessageA(dlg, 1002, LB_SETTOPINDEX, 0, 0);
    SDL_Delay(50);
    Passes(3);
    EXPECT_NE(view->LastPicture(dlg)->rgba, changed);
}

TEST(DecodeBitmap, SixteenColourBitmapWithAndWithoutFileHeader) {
    // A 2 x 2, 4-bit DIB: palette entry 1 red, 2 green; rows bottom first, each padded to 4 bytes.
    std::vector<unsigned char> dib(40 + 16 * 4 + 2 * 4, 0);
    // Writes the lowest byte first, the order DIB headers use.
    auto put32 = [&](std::size_t at, std::uint32_t v) { for (int i = 0; i < 4; ++i) dib[at + i] = static_cast<unsigned char>(v >> (8 * i)); };
    // Header fields by offset: 0 header size, 4 width, 8 height, 12 planes, 14 bits a pixel, 32
    // colours used. The positive height means that the bottom row is stored first.
    put32(0, 40);
    put32(4, 2);
    put32(8, 2);
    dib[12] = 1;
    dib[14] = 4;
    put32(32, 16);
    dib[40 + 4 * 1 + 2] = 255;   // entry 1: blue, green, red, 0
    dib[40 + 4 * 2 + 1] = 255;
    // Pixels start after the 40-byte header and 16 palette entries of 4 bytes, at 104. The high
    // four bits are the left pixel, so 0x12 is entry 1, then entry 2.
    dib[40 + 64] = 0x12;         // bottom row: red, green
    dib[40 + 64 + 4] = 0x21;     // top row: green, red
    const Picture bare = DecodeBitmap(dib.data(), dib.size());
    ASSERT_EQ(bare.width, 2);
    ASSERT_EQ(bare.height, 2);
    // RGBA from the top row down: green, red, then red, green. Alpha is 255 although the fourth
    // palette byte is 0.
    const std::vector<unsigned char> expected = {0, 255, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255};
    EXPECT_EQ(bare.rgba, expected);
    // The 14-byte file header holds the pixel offset at byte 10: 14 + 40 + 64 = 118, which fits in
    // one byte. The size field is left 0, so decoding must not rely on it.
    std::vector<unsigned char> file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 14 + 40 + 64, 0, 0, 0};
    file.insert(file.end(), dib.begin(), dib.end());
    EXPECT_EQ(DecodeBitmap(file.data(), file.size()).rgba, expected);
    // Ten bytes are less than a header, and the result is an empty picture.
    EXPECT_TRUE(DecodeBitmap(dib.data(), 10).rgba.empty());
}

}  // namespace
