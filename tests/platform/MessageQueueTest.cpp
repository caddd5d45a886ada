// Window messages from SDL input on the offscreen driver: key codes, translation to WM_CHAR, one message
// per PeekMessageA, moves that never queue up, and posted messages.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <vector>

#include "platform/win/Platform.h"
#include "platform/win/WindowImpl.h"

namespace {

// Each fixture test pushes SDL events, lets Pass() turn them into window messages one at a time,
// and checks what RecordingProc appended to g_seen. All windows of the test class share that
// vector, so it has to be cleared after set-up work and before the step being measured. Messages
// appear in it in dispatch order, which is why the tests can compare by index. The last two tests
// need no window and call the message queue and the clipboard directly.
std::vector<MSG> g_seen;
LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Time and cursor point are stored as zero, so only the message and its two parameters are
    // worth comparing.
    if (msg != WM_CREATE) g_seen.push_back(MSG{hwnd, msg, wParam, lParam, 0, {0, 0}});
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class Window : public ::testing::Test {
protected:
    HWND hwnd = nullptr;
    void SetUp() override {
        platform::win::SetHeadless(true);
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = "test window";
        RegisterClassExA(&wc);
        hwnd = CreateWindowExA(0, "test window", "t", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 64, 48,
                               nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
        MSG m;
        // Leftover messages are removed without being dispatched; the clear below then drops what
        // window creation, or the previous test's teardown, recorded. Index 0 is therefore the
        // first message a test causes itself.
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {}
        g_seen.clear();
    }
    // The window goes first, because a class cannot be unregistered while a window of it exists,
    // and the next SetUp registers the same name again.
    void TearDown() override {
        DestroyWindow(hwnd);
        UnregisterClassA("test window", nullptr);
    }
    // A pushed event does not change SDL's own keyboard state, so the modifiers have to travel in
    // `mod`. The scancode is derived from the key code to keep the two fields consistent.
    void Key(SDL_Keycode sym, bool down, Uint16 mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = SDL_GetWindowID(hwnd->sdl);
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
    // `buttons` is a mask such as SDL_BUTTON_LMASK, unlike the button index that Button() stores.
    void Motion(int x, int y, Uint32 buttons) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = SDL_GetWindowID(hwnd->sdl);
        e.motion.x = x;
        e.motion.y = y;
        e.motion.state = buttons;
        SDL_PushEvent(&e);
    }
    void Button(bool down, int x, int y) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = SDL_GetWindowID(hwnd->sdl);
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
    // The frame loop's pass: one message taken, translated and dispatched.
    bool Pass() {
        MSG m;
        // False means the queue is empty, so `while (Pass()) {}` drains it, including each WM_CHAR
        // that TranslateMessage adds along the way.
        if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) return false;
        TranslateMessage(&m);
        DispatchMessageA(&m);
        return true;
    }
};

TEST_F(Window, KeyPressesBecomeVirtualKeysAndCharacters) {
    struct Case {
        SDL_Keycode sym;
        Uint16 mod;
        WPARAM vk;
        int ch;   // -1: no WM_CHAR
    };
    // Shifted equals and keypad plus both give '+' but differ in virtual key; the W key has the
    // virtual key 'W' while its character is the lower-case 'w'.
    const Case cases[] = {
        {SDLK_ESCAPE, KMOD_NONE, VK_ESCAPE, 27}, {SDLK_SPACE, KMOD_NONE, VK_SPACE, ' '},
        {SDLK_EQUALS, KMOD_LSHIFT, VK_OEM_PLUS, '+'}, {SDLK_KP_PLUS, KMOD_NONE, VK_ADD, '+'},
        {SDLK_MINUS, KMOD_NONE, VK_OEM_MINUS, '-'}, {SDLK_w, KMOD_NONE, 'W', 'w'},
        {SDLK_F1, KMOD_NONE, VK_F1, -1}, {SDLK_LEFT, KMOD_NONE, VK_LEFT, -1},
        {SDLK_COMMA, KMOD_NONE, VK_OEM_COMMA, ','}, {SDLK_PERIOD, KMOD_NONE, VK_OEM_PERIOD, '.'},
        {SDLK_LEFTBRACKET, KMOD_NONE, VK_OEM_4, '['}, {SDLK_RIGHTBRACKET, KMOD_NONE, VK_OEM_6, ']'},
        {SDLK_PAGEDOWN, KMOD_NONE, VK_NEXT, -1},
    };
    for (const Case& c : cases) {
        g_seen.clear();
        Key(c.sym, true, c.mod);
        while (Pass()) {}
        ASSERT_FALSE(g_seen.empty()) << c.sym;
        EXPECT_EQ(g_seen[0].message, WM_KEYDOWN);
        EXPECT_EQ(g_seen[0].wParam, c.vk);
        if (c.ch < 0) {
            EXPECT_EQ(g_seen.size(), 1u) << c.sym;
        } else {
            // Only presses are pushed, so exactly two messages are due; the assertion also guards
            // the access to index 1.
            ASSERT_EQ(g_seen.size(), 2u) << c.sym;
            EXPECT_EQ(g_seen[1].message, WM_CHAR);
            EXPECT_EQ(g_seen[1].wParam, static_cast<WPARAM>(c.ch));
        }
    }
}

// Three inputs are queued before the first pass. The passes give WM_KEYDOWN, WM_CHAR, then
// WM_KEYUP for 'a'; the press of 'b' is not pumped here.
TEST_F(Window, OneMessagePerPass) {
    Key(SDLK_a, true);
    Key(SDLK_a, false);
    Key(SDLK_b, true);
    ASSERT_TRUE(Pass());
    EXPECT_EQ(g_seen.size(), 1u);
    ASSERT_TRUE(Pass());   // the WM_CHAR of 'a' comes before the other input
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[1].message, WM_CHAR);
    ASSERT_TRUE(Pass());
    EXPECT_EQ(g_seen[2].message, WM_KEYUP);
    EXPECT_EQ(g_seen[2].wParam, static_cast<WPARAM>('A'));
}

// For x 17 and y 33 the packed lParam is 0x00210011.
TEST_F(Window, MousePositionInLowAndHighWords) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(hwnd->sdl);
    e.motion.x = 17;
    e.motion.y = 33;
    SDL_PushEvent(&e);
    while (Pass()) {}
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].message, WM_MOUSEMOVE);
    EXPECT_EQ(LOWORD(static_cast<std::uintptr_t>(g_seen[0].lParam)), 17);
    EXPECT_EQ(HIWORD(static_cast<std::uintptr_t>(g_seen[0].lParam)), 33);
}

// The moves run from (1, 299) to (200, 100), then comes a key press, then a move to (250, 40). The
// first pass must already report (250, 40), ahead of the key, and no second move may follow.
TEST_F(Window, MovesWhileAFrameTakesTooLongBecomeOneMoveToTheLastPosition) {
    for (int i = 1; i <= 200; ++i) Motion(i, 300 - i, SDL_BUTTON_LMASK);
    Key(SDLK_a, true);   // other input does not keep a move waiting behind it
    Motion(250, 40, SDL_BUTTON_LMASK);
    ASSERT_TRUE(Pass());
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].message, WM_MOUSEMOVE);
    EXPECT_EQ(LOWORD(static_cast<std::uintptr_t>(g_seen[0].lParam)), 250);
    EXPECT_EQ(HIWORD(static_cast<std::uintptr_t>(g_seen[0].lParam)), 40);
    EXPECT_EQ(g_seen[0].wParam, MK_LBUTTON);
    while (Pass()) {}
    std::vector<UINT> rest;
    for (std::size_t i = 1; i < g_seen.size(); ++i) rest.push_back(g_seen[i].message);
    EXPECT_EQ(rest, (std::vector<UINT>{WM_KEYDOWN, WM_CHAR}));
}

// Unlike a key press, a button event separates moves: x 10 and 11 merge before the press, 20 and
// 30 merge before the release, so seven events become five messages.
TEST_F(Window, MovesStayInOrderWithPressesAndReleases) {
    Motion(10, 10, 0);
    Motion(11, 10, 0);
    Button(true, 11, 10);
    Motion(20, 10, SDL_BUTTON_LMASK);
    Motion(30, 12, SDL_BUTTON_LMASK);
    Button(false, 30, 12);
    Motion(31, 12, 0);
    while (Pass()) {}
    struct Seen {
        UINT message;
        WPARAM keys;
        int x;
    };
    const Seen wanted[] = {{WM_MOUSEMOVE, 0, 11}, {WM_LBUTTONDOWN, 0, 11}, {WM_MOUSEMOVE, MK_LBUTTON, 30},
                           {WM_LBUTTONUP, 0, 30}, {WM_MOUSEMOVE, 0, 31}};
    ASSERT_EQ(g_seen.size(), std::size(wanted));
    for (std::size_t i = 0; i < g_seen.size(); ++i) {
        EXPECT_EQ(g_seen[i].message, wanted[i].message) << i;
        EXPECT_EQ(g_seen[i].wParam, wanted[i].keys) << i;
        EXPECT_EQ(LOWORD(static_cast<std::uintptr_t>(g_seen[i].lParam)), wanted[i].x) << i;
    }
}

// No Pass() runs here, so WM_DESTROY can only be recorded if DestroyWindow calls the window
// procedure itself. A second call on the same handle must fail.
TEST_F(Window, DestroyDeliversWmDestroyBeforeReturning) {
    HWND other = CreateWindowExA(0, "test window", "x", WS_POPUP, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    g_seen.clear();
    EXPECT_TRUE(DestroyWindow(other));
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].message, WM_DESTROY);
    EXPECT_FALSE(DestroyWindow(other));
}

// PeekMessageA returns true for WM_QUIT too, so a loop has to look at the message to know it
// should end. The second peek shows that it was removed.
TEST(MessageQueue, QuitMessageIsAnOrdinaryMessage) {
    PostQuitMessage(0);
    MSG m{};
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST(Clipboard, TextCanBePastedAfterClose) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(OpenClipboard(nullptr));   // already held
    EmptyClipboard();
    // Six bytes hold "hello" and its terminating zero, which CF_TEXT requires. After
    // SetClipboardData the clipboard owns the block, so the test does not free it.
    HGLOBAL block = GlobalAlloc(GMEM_DDESHARE, 6);
    std::memcpy(GlobalLock(block), "hello", 6);
    GlobalUnlock(block);
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
    EXPECT_EQ(platform::win::ClipboardText(), "hello");
}

}  // namespace
