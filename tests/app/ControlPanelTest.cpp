// The control panel dialog: made hidden or shown, and closing it hides it and posts a quit message that the
// frame loop ignores.
#include <gtest/gtest.h>

#include "app/ControlPanel.h"
#include "core/Registry.h"
#include "core/Timer.h"
#include "platform/win/Dialog.h"
#include "platform/win/WindowImpl.h"

namespace {

bool QuitPosted() {
    MSG m;
    bool quit = false;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) quit |= m.message == WM_QUIT;
    return quit;
}

TEST(ControlPanel, CreatedHiddenOrShownFromTemplate115) {
    for (bool show : {false, true}) {
        CControlPanel panel(nullptr);
        ASSERT_TRUE(panel.CreateControlPanel(show));
        HWND hwnd = panel.GetHWnd();
        EXPECT_EQ(hwnd->visible, show);
        EXPECT_EQ(hwnd->title, "Demo Control");
        EXPECT_NE(GetDlgItem(hwnd, 1004), nullptr) << "the start-time box";
        DestroyWindow(hwnd);
        QuitPosted();
    }
}

TEST(ControlPanel, ClosingHidesItAndPostsQuit) {
    // With a display the shown panel is painted while messages are read, and its timeline reads the demo
    // time, as in the program.
    CTimer timer;
    timer.InitTimer();
    SetDemoTimer(&timer);
    CControlPanel panel(nullptr);
    ASSERT_TRUE(panel.CreateControlPanel(true));
    QuitPosted();
    PostMessageA(panel.GetHWnd(), WM_CLOSE, 0, 0);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    DispatchMessageA(&m);
    EXPECT_FALSE(panel.GetHWnd()->visible);
    EXPECT_TRUE(QuitPosted());
    DestroyWindow(panel.GetHWnd());
    QuitPosted();
    SetDemoTimer(nullptr);
}

}  // namespace
