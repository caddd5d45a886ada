// The render window on the headless device: creation and its log, the windowed place, full screen with the
// cursor hidden, the frame loop's flags from its procedure, and the switch to full screen by F1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/DemoWindow.h"
#include "app/WinMain.h"
#include "core/Log.h"
#include "core/Registry.h"
#include "platform/win/Dialog.h"
#include "platform/win/Platform.h"
#include "platform/win/WindowImpl.h"
#include "render/D3DX.h"

namespace {

// The log has no file in these tests, so its lines are read back from the list box, control 1002,
// of the log window. That window has to exist before the code under test writes anything.
std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    const LRESULT n = SendDlgItemMessageA(g_Log.GetWindow(), 1002, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        // LB_GETTEXT is not told the size of the buffer, so each line must fit in 512 characters
        // with its terminator.
        char text[512] = {};
        SendDlgItemMessageA(g_Log.GetWindow(), 1002, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        lines.emplace_back(text);
    }
    return lines;
}

// True when `expected` appear in `lines` in this order, others between them allowed.
bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
    // Index of the next expected line. A log line can satisfy one expectation at most, so a line
    // expected twice has to be logged twice.
    std::size_t next = 0;
    for (const std::string& line : lines)
        if (next < expected.size() && line == expected[next]) ++next;
    return next == expected.size();
}

int CursorCounter() {
    // ShowCursor returns the counter after its change. Raising and lowering it leaves it as it
    // was, and the value before is one less than the first result.
    const int shown = ShowCursor(TRUE);
    ShowCursor(FALSE);
    return shown - 1;
}

// Empties the whole queue without dispatching anything, so it also serves to clear old messages
// before a check.
bool QuitPosted() {
    MSG m;
    bool quit = false;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) quit |= m.message == WM_QUIT;
    return quit;
}

// Holds one demo window together with the globals around it: the log, the device, the loop flags
// and the registered window class. A test may end with the window or the device missing, so
// TearDown checks for both.
class DemoWindow : public ::testing::Test {
protected:
    CDemoWindow* window = nullptr;

    void SetUp() override {
        // Has to come before any window or device is made.
        platform::win::SetHeadless(true);
        g_Log = CLog(nullptr, nullptr);
        ASSERT_TRUE(g_Log.CreateLogWindow(false));
        g_bRunning = true;
        g_bReload = false;
    }
    void TearDown() override {
        // The device draws into the window, so it is released first. It was created by InitDevice
        // and is owned through the global, which is cleared after the delete.
        if (CD3DX* p = GetD3DX()) {
            p->ReleaseDevice();
            delete p;
            SetD3DX(nullptr);
        }
        if (window) {
            g_bReload = true;   // closing here must not count as the user's
            DestroyWindow(window->GetHWnd());
            delete window;
        }
        SetDemoWindow(nullptr);
        // A class can only be unregistered once its windows are gone. Left registered, it would
        // make IniWindow fail in the next test.
        UnregisterClassA("#Quorvex Demo", nullptr);
        QuitPosted();
        DestroyWindow(g_Log.GetWindow());
        g_Log = CLog(nullptr, nullptr);
        g_bRunning = true;
        g_bReload = false;
    }
    // The device needs the window's handle, hence the order. A failed ASSERT leaves only this
    // helper, not the test that called it.
    void Make(bool fullscreen, UINT w = 800, UINT h = 600) {
        window = new CDemoWindow(nullptr, D3DDISPLAYMODE{w, h, 60, D3DFMT_X8R8G8B8});
        ASSERT_TRUE(window->IniWindow(fullscreen));
        ASSERT_TRUE(window->InitDevice());
        SetDemoWindow(window);
    }
};

TEST_F(DemoWindow, WindowedFormIsPlacedAt230WithTheModeSizeAndLogsItsScope) {
    Make(false);
    HWND hwnd = window->GetHWnd();
    EXPECT_EQ(hwnd->className, "#Quorvex Demo");
    EXPECT_EQ(hwnd->title, "#Quorvex - Lumaris");
    EXPECT_EQ(hwnd->style, WS_OVERLAPPEDWINDOW);
    EXPECT_EQ(hwnd->x, 230);
    EXPECT_EQ(hwnd->y, 230);
    EXPECT_EQ(hwnd->width, 800);
    EXPECT_EQ(hwnd->height, 600);
    EXPECT_TRUE(hwnd->visible);
    EXPECT_FALSE(window->IsFullscreen());
    EXPECT_NE(GetDevice(), nullptr);
    // The window's scope closes before the device's opens. Other lines may stand between these, so
    // only their order counts.
    EXPECT_TRUE(InOrder(LogLines(), {"Start: CDemoWindow::IniWindow()", "- Creating window with w: 800 h: 600",
                                     "End: CDemoWindow::IniWindow()", "Start: CD3DX::Init", "- Device created!",
                                     "End: CD3DX::Init"}));
}

TEST_F(DemoWindow, FullScreenFormIsAPopupAndHidesTheCursor) {
    const int before = CursorCounter();
    Make(true, 640, 480);
    EXPECT_EQ(window->GetHWnd()->style, WS_POPUP | WS_VISIBLE);
    EXPECT_TRUE(window->IsFullscreen());
    // Windows shows the cursor while its counter is 0 or more, so hiding takes the counter down by
    // one. The count outlives the window, which is why the test raises it again at the end.
    EXPECT_EQ(CursorCounter(), before - 1);
    ShowCursor(TRUE);
}

TEST_F(DemoWindow, ClassAlreadyRegisteredFailsWithTheLastErrorLines) {
    Make(false);
    // The second window uses the same class name as the first, which is still registered.
    CDemoWindow second(nullptr, D3DDISPLAYMODE{800, 600, 60, D3DFMT_X8R8G8B8});
    EXPECT_FALSE(second.IniWindow(false));
    const auto lines = LogLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[lines.size() - 4], "Start: CDemoWindow::IniWindow()");
    EXPECT_EQ(lines[lines.size() - 3], "- RegisterClassEx FAILED!");
    // 1410 is the Windows code for a class that already exists. The message after it can vary with
    // the system, so only the start of the line is compared.
    EXPECT_EQ(lines[lines.size() - 2].rfind("Last Error 1410: ", 0), 0u) << lines[lines.size() - 2];
    // The scope's closing line is written on the failure path too.
    EXPECT_EQ(lines.back(), "End: CDemoWindow::IniWindow()");
}

TEST_F(DemoWindow, DeviceFailureShowsTheErrorBoxAndRegistersNothing) {
    window = new CDemoWindow(nullptr, D3DDISPLAYMODE{0, 0, 60, D3DFMT_X8R8G8B8});   // no full-screen size
    ASSERT_TRUE(window->IniWindow(true));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(window->InitDevice());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ERROR"), std::string::npos) << err;
    EXPECT_NE(err.find("Failed to create D3D Device"), std::string::npos) << err;
    // Nothing may be left in the global after a failure, as other code would take it for a working
    // device.
    EXPECT_EQ(GetD3DX(), nullptr);
    ShowCursor(TRUE);
}

TEST_F(DemoWindow, SetTitleShowsTheText) {
    Make(false);
    window->SetTitle("Time 1.00, Fps: -1.00");
    EXPECT_EQ(window->GetTitle(), "Time 1.00, Fps: -1.00");
    EXPECT_EQ(window->GetHWnd()->title, "Time 1.00, Fps: -1.00");
}

TEST_F(DemoWindow, ProcedureSetsTheFrameLoopFlags) {
    struct Case {
        UINT msg;
        WPARAM wParam;
        bool reload;
        bool running;   // afterwards
        bool quit;      // WM_QUIT posted
    };
    // Any WM_DESTROY posts a quit message, but it clears the running flag only when no reload is
    // under way. That difference lets the window be replaced while the program goes on.
    const Case cases[] = {
        {WM_CHAR, 27, false, false, true},     // Escape
        {WM_CHAR, 'a', false, true, false},
        {WM_KEYDOWN, VK_ESCAPE, false, true, false},   // the key itself does nothing; its character does
        {WM_DESTROY, 0, false, false, true},   // the window goes: the program ends
        {WM_DESTROY, 0, true, true, true},     // the window goes for a rebuild: it goes on
    };
    Make(false);
    for (const Case& c : cases) {
        g_bRunning = true;
        g_bReload = c.reload;
        // Removes the quit message of the case before, which would otherwise count for this one.
        QuitPosted();
        // The procedure is called directly, so WM_DESTROY arrives without the window being
        // destroyed and one window serves all cases.
        const LRESULT result = DemoWindowProc(window->GetHWnd(), c.msg, c.wParam, 0);
        EXPECT_EQ(g_bRunning, c.running) << c.msg << " " << c.wParam;
        EXPECT_EQ(QuitPosted(), c.quit) << c.msg << " " << c.wParam;
        if (c.msg == WM_DESTROY) {
            EXPECT_EQ(result, 1);
        }
    }
    g_bReload = false;
}

TEST_F(DemoWindow, ClosingTheWindowEndsTheLoop) {
    Make(false);
    QuitPosted();
    PostMessageA(window->GetHWnd(), WM_CLOSE, 0, 0);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_CLOSE);
    // Dispatching the close message destroys the window at once, and the WM_DESTROY sent during
    // that clears the flag.
    DispatchMessageA(&m);
    EXPECT_FALSE(g_bRunning);
    delete window;   // the window is gone already
    // With the pointer null, TearDown does not destroy or delete the window a second time.
    window = nullptr;
}

TEST_F(DemoWindow, F1RebuildsWindowAndDeviceInFullScreenOnce) {
    Make(false);
    const int cursor = CursorCounter();
    HWND old = window->GetHWnd();
    // Marks where the log stands, so that the lines from the first creation are left out of the
    // comparison below.
    const std::size_t before = LogLines().size();
    // The whole rebuild happens inside this call: the old window goes, and the new window and
    // device are ready when it returns. The handle in old is dead from here on.
    DemoWindowProc(old, WM_KEYDOWN, VK_F1, 0);
    EXPECT_TRUE(g_bReload);
    EXPECT_TRUE(g_bRunning) << "the old window's destruction does not end the program";
    EXPECT_TRUE(window->IsFullscreen());
    ASSERT_NE(window->GetHWnd(), nullptr);
    EXPECT_EQ(window->GetHWnd()->style, WS_POPUP | WS_VISIBLE);
    EXPECT_EQ(window->GetWidth(), 800);
    ASSERT_NE(GetD3DX(), nullptr);
    EXPECT_NE(GetDevice(), nullptr);
    EXPECT_EQ(CursorCounter(), cursor - 1);
    const auto lines = LogLines();
    const std::vector<std::string> added(lines.begin() + static_cast<long>(before), lines.end());
    ASSERT_FALSE(added.empty());
    EXPECT_EQ(added.front(), "Going to fullscreen...");
    EXPECT_EQ(added.back(), "Done!");
    EXPECT_TRUE(InOrder(added, {"Going to fullscreen...", "Start: CDemoWindow::IniWindow()",
                                "- Creating window with w: 800 h: 600", "End: CDemoWindow::IniWindow()",
                                "Start: CD3DX::Init", "- Device created!", "End: CD3DX::Init", "Done!"}));
    // The frame loop must not take this message as the end, since the program goes on with the new
    // window.
    EXPECT_TRUE(QuitPosted()) << "the old window's WM_DESTROY posts a quit message";

    // The new device draws and presents.
    BeginFrame(0xFF204060);
    EndFrame();

    // F1 again: already full screen, only the rebuild flag.
    g_bReload = false;
    HWND current = window->GetHWnd();
    DemoWindowProc(current, WM_KEYDOWN, VK_F1, 0);
    EXPECT_TRUE(g_bReload);
    EXPECT_EQ(window->GetHWnd(), current);
    // An unchanged line count shows that neither window nor device was made again.
    EXPECT_EQ(LogLines().size(), lines.size());
    g_bReload = false;
    ShowCursor(TRUE);
}

}  // namespace
