// The setup dialog's procedure against a fake adapter: the mode list and its preselection, OK and Cancel,
// the command line's choices, and the modal run with and without something to draw it.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/Options.h"
#include "app/SetupDialog.h"
#include "core/Log.h"
#include "platform/win/Dialog.h"

namespace {

// The setup dialog runs against a fake Direct3D adapter whose mode list each test can change. The
// fixture installs it through g_pfnCreateDirect3D and resets the globals in which the dialog
// leaves its results: the mode list, the selected mode and the full-screen flag. Most tests open a
// modeless copy with Open, send it messages as a user's actions would, and then read those globals
// and the log window's list. The others call Show, which runs the dialog to its end, either
// pressing OK by itself or waiting for a presenter that plays the user.
class FakeAdapter final : public IDirect3D9 {
public:
    std::vector<D3DDISPLAYMODE> modes;
    D3DDISPLAYMODE desktop{1280, 1024, 75, D3DFMT_X8R8G8B8};
    // Starts at 1 for the test's own reference. CreateFake adds one and Release takes one away, so
    // a count of 1 after the dialog has opened shows that it gave its reference back.
    int references = 1;

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return static_cast<ULONG>(++references); }
    ULONG Release() override { return static_cast<ULONG>(--references); }   // the test owns it
    UINT GetAdapterCount() override { return 1; }
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override {
        // Modes exist only for the default adapter in X8R8G8B8; a query for another adapter or
        // format gets a count of 0.
        return adapter == D3DADAPTER_DEFAULT && format == D3DFMT_X8R8G8B8 ? static_cast<UINT>(modes.size()) : 0;
    }
    HRESULT EnumAdapterModes(UINT, D3DFORMAT, UINT i, D3DDISPLAYMODE* mode) override {
        if (i >= modes.size()) return D3DERR_INVALIDCALL;
        *mode = modes[i];
        return D3D_OK;
    }
    HRESULT GetAdapterDisplayMode(UINT, D3DDISPLAYMODE* mode) override {
        *mode = desktop;
        return D3D_OK;
    }
    HRESULT GetAdapterIdentifier(UINT, DWORD, D3DADAPTER_IDENTIFIER9*) override { return E_FAIL; }
    HRESULT GetDeviceCaps(UINT, D3DDEVTYPE, D3DCAPS9*) override { return E_FAIL; }
    HRESULT CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*, IDirect3DDevice9**) override {
        return E_FAIL;
    }
};

FakeAdapter* g_pAdapter = nullptr;
// Takes the place of Direct3DCreate9. Like the real function it returns a new reference, or null
// when no adapter is set, which is how the failure test gets its error.
IDirect3D9* CreateFake(UINT) {
    if (g_pAdapter) ++g_pAdapter->references;
    return g_pAdapter;
}

constexpr D3DDISPLAYMODE Mode(UINT w, UINT h, UINT hz) { return {w, h, hz, D3DFMT_X8R8G8B8}; }
// Leaves the pixel format out of the comparison, so only size and rate decide.
bool Same(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
    return a.Width == b.Width && a.Height == b.Height && a.RefreshRate == b.RefreshRate;
}

// Reads the log from the list box of its window. The buffer is fixed, so the lines must stay
// shorter than 512 characters.
std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    const LRESULT n = SendDlgItemMessageA(g_Log.GetWindow(), 1002, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        char text[512] = {};
        SendDlgItemMessageA(g_Log.GetWindow(), 1002, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        lines.emplace_back(text);
    }
    return lines;
}

std::string ComboText(HWND dlg, int i) {
    char text[128] = {};
    SendDlgItemMessageA(dlg, 1009, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    return text;
}

class SetupDialog : public ::testing::Test {
protected:
    FakeAdapter adapter;
    HWND dlg = nullptr;

    void SetUp() override {
        // The options, log, mode list and selection are globals shared by the tests, so each one
        // begins from the same known state.
        g_Options = COptions{};
        g_Log = CLog(nullptr, nullptr);
        ASSERT_TRUE(g_Log.CreateLogWindow(false));
        g_DisplayModes.clear();
        g_SelectedMode = D3DDISPLAYMODE{};
        g_bFullscreen = true;
        adapter.modes = {Mode(640, 480, 60), Mode(800, 600, 60), Mode(800, 600, 72), Mode(800, 600, 85),
                         Mode(1024, 768, 75)};
        g_pAdapter = &adapter;
        g_pfnCreateDirect3D = CreateFake;
    }
    void TearDown() override {
        if (dlg) DestroyWindow(dlg);
        DestroyWindow(g_Log.GetWindow());
        g_Log = CLog(nullptr, nullptr);
        // Puts the real creation function back before the adapter, a member of this fixture, goes
        // away.
        g_pfnCreateDirect3D = Direct3DCreate9;
        g_pAdapter = nullptr;
        g_Options = COptions{};
    }
    // The procedure on a modeless copy of the dialog, so the test can act between its messages.
    void Open() {
        // WM_INITDIALOG is handled inside this call, so the mode list, the preselection and the
        // check box are already filled in when it returns.
        dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCE(116), nullptr, SetupDialogProc, 0);
        ASSERT_NE(dlg, nullptr);
    }
    LRESULT Selection() const { return SendDlgItemMessageA(dlg, 1009, CB_GETCURSEL, 0, 0); }
    LRESULT Checked() const { return SendDlgItemMessageA(dlg, 1010, BM_GETCHECK, 0, 0); }
    static long SelectedLines() {
        const auto lines = LogLines();
        return std::count_if(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.rfind("Selected display mode:", 0) == 0; });
    }
};

TEST_F(SetupDialog, PreselectsTheLast800x600OrElseTheFirstMode) {
    struct Case {
        std::vector<D3DDISPLAYMODE> modes;
        int preselected;
    };
    // The position in the list decides, not the rate: in the second case the entry at index 1 wins
    // with 60 Hz, although 85 Hz stands before it. Without an 800x600 entry the choice falls to
    // index 0.
    const Case cases[] = {
        {{Mode(640, 480, 60), Mode(800, 600, 60), Mode(800, 600, 72), Mode(800, 600, 85), Mode(1024, 768, 75)}, 3},
        {{Mode(800, 600, 85), Mode(800, 600, 60), Mode(1024, 768, 60)}, 1},
        {{Mode(1024, 768, 60), Mode(1280, 1024, 60)}, 0},
        {{Mode(800, 600, 60)}, 0},
    };
    for (const Case& c : cases) {
        adapter.modes = c.modes;
        Open();
        EXPECT_EQ(Selection(), c.preselected);
        ASSERT_EQ(g_DisplayModes.size(), c.modes.size());
        // The preselection is stored in g_SelectedMode as soon as the dialog opens, before OK is
        // pressed.
        EXPECT_TRUE(Same(g_SelectedMode, c.modes[static_cast<std::size_t>(c.preselected)]));
        EXPECT_EQ(SendDlgItemMessageA(dlg, 1009, CB_GETCOUNT, 0, 0), static_cast<LRESULT>(c.modes.size()));
        EXPECT_EQ(Checked(), static_cast<LRESULT>(BST_CHECKED));
        EXPECT_EQ(adapter.references, 1) << "the Direct3D object is released";
        DestroyWindow(dlg);
        // Cleared so that TearDown does not destroy the same window a second time.
        dlg = nullptr;
    }
}

TEST_F(SetupDialog, ListEntriesKeepEnumerationOrderAndReadWidthXHeightRate) {
    Open();
    EXPECT_EQ(ComboText(dlg, 0), "640X480 60 Hz");
    EXPECT_EQ(ComboText(dlg, 3), "800X600 85 Hz");
    EXPECT_EQ(ComboText(dlg, 4), "1024X768 75 Hz");
}

TEST_F(SetupDialog, OkUntouchedKeepsThePreselectionAndFullScreenAndLogsOnce) {
    Open();
    EXPECT_EQ(SelectedLines(), 0) << "nothing is logged before OK";
    SendMessageA(dlg, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(Same(g_SelectedMode, Mode(800, 600, 85)));
    EXPECT_TRUE(g_bFullscreen);
    EXPECT_EQ(SelectedLines(), 1);
    EXPECT_EQ(LogLines().back(), "Selected display mode: width:  800 height: 600 hz: 85");
    // The dialog is marked as ended but its window still exists until TearDown, so its state can
    // be queried here.
    EXPECT_TRUE(platform::win::DialogOf(dlg)->ended);
}

TEST_F(SetupDialog, OkTakesTheChosenModeAndTheUncheckedBox) {
    Open();
    SendDlgItemMessageA(dlg, 1009, CB_SETCURSEL, 4, 0);
    SendDlgItemMessageA(dlg, 1010, BM_SETCHECK, BST_UNCHECKED, 0);
    // Setting the selection by message does not send this notification by itself, so the test
    // sends it as a user's choice would.
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(1009, CBN_SELCHANGE), 0);   // notifications change nothing
    EXPECT_EQ(SelectedLines(), 0);
    SendMessageA(dlg, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(Same(g_SelectedMode, Mode(1024, 768, 75)));
    EXPECT_FALSE(g_bFullscreen);
    EXPECT_EQ(LogLines().back(), "Selected display mode: width:  1024 height: 768 hz: 75");
}

TEST_F(SetupDialog, OkWithNoEntrySelectedKeepsThePreselectedMode) {
    Open();
    // An index of -1 clears the selection. OK then has no entry to take, and the mode stored at
    // opening stays.
    SendDlgItemMessageA(dlg, 1009, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SendMessageA(dlg, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(Same(g_SelectedMode, Mode(800, 600, 85)));
}

TEST_F(SetupDialog, AdapterWithoutModesOffersTheDesktopMode) {
    adapter.modes.clear();
    Open();
    // With nothing to enumerate, the current desktop mode becomes the single entry, so the list is
    // never empty and index 0 can be selected.
    ASSERT_EQ(g_DisplayModes.size(), 1u);
    EXPECT_EQ(ComboText(dlg, 0), "1280X1024 75 Hz");
    EXPECT_EQ(Selection(), 0);
    EXPECT_TRUE(Same(g_SelectedMode, adapter.desktop));
}

TEST_F(SetupDialog, CancelEndsTheProcessWithZero) {
    Open();
    // The statement runs in a child process, so ending the process does not end the test run, and
    // the dialog in this process stays open for TearDown.
    EXPECT_EXIT(SendMessageA(dlg, WM_COMMAND, IDCANCEL, 0), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(SelectedLines(), 0);
}

TEST_F(SetupDialog, NoDirect3DObjectRaisesTheError) {
    g_pAdapter = nullptr;
    try {
        // The error is raised while the dialog is being created and passes out through Open, so
        // dlg stays null and TearDown has no dialog to destroy.
        Open();
        FAIL() << "no error raised";
    } catch (CErrorException* e) {
        EXPECT_EQ(e->GetText(), "Could not create the IDirect3D9 object!");
        delete e;
    }
}

TEST_F(SetupDialog, CommandLineModeAndFullScreenChoice) {
    struct Case {
        int w, h, hz;
        std::optional<bool> fullscreen;
        D3DDISPLAYMODE expected;
        std::size_t listed;   // entries in the list afterwards
        bool expectedFullscreen;
    };
    // A rate of 0 means none was asked for: 1024x768 then takes its listed 75 Hz, and 800x600 the
    // last of its three entries, 85 Hz. The last case expects full screen although the one before
    // it chose a window, so an unset choice goes back to the default. It also expects 6 entries,
    // not 7, so each run builds the list anew.
    const Case cases[] = {
        {1024, 768, 0, false, Mode(1024, 768, 75), 5, false},
        {800, 600, 72, true, Mode(800, 600, 72), 5, true},
        {800, 600, 0, std::nullopt, Mode(800, 600, 85), 5, true},
        {1024, 768, 60, false, Mode(1024, 768, 60), 6, false},   // not listed: added with its rate
        {333, 222, 0, std::nullopt, Mode(333, 222, 75), 6, true},   // not listed: the desktop's rate
    };
    for (const Case& c : cases) {
        g_Options.iModeWidth = c.w;
        g_Options.iModeHeight = c.h;
        g_Options.iModeRefresh = c.hz;
        g_Options.obFullscreen = c.fullscreen;
        // Lets Show finish without a user, so the loop can run through the cases.
        g_Options.bNoSetup = true;
        CSetupDialog(nullptr).Show();
        EXPECT_TRUE(Same(g_SelectedMode, c.expected)) << c.w << "x" << c.h << "@" << c.hz;
        EXPECT_EQ(g_DisplayModes.size(), c.listed);
        EXPECT_EQ(g_bFullscreen, c.expectedFullscreen);
        EXPECT_EQ(LogLines().back(), "Selected display mode: width:  " + std::to_string(c.expected.Width) +
                                         " height: " + std::to_string(c.expected.Height) +
                                         " hz: " + std::to_string(c.expected.RefreshRate));
    }
}

TEST_F(SetupDialog, ShowWithNoSetupPressesOkUndrawn) {
    g_Options.bNoSetup = true;
    // Counted before the call, since other dialogs may already exist; only the difference matters.
    const std::size_t dialogs = platform::win::AllDialogs().size();
    EXPECT_FALSE(CSetupDialog(nullptr).Show());
    EXPECT_TRUE(Same(g_SelectedMode, Mode(800, 600, 85)));
    EXPECT_EQ(SelectedLines(), 1);
    EXPECT_EQ(platform::win::AllDialogs().size(), dialogs) << "the dialog is freed when it ends";
}

// Plays the user: at its first frame it picks the first mode and clicks OK through the message queue.
struct ClickingPresenter : platform::win::DialogPresenter {
    int frames = 0;
    std::vector<HWND> gone;
    void Frame() override {
        // Frame is called repeatedly while the dialog waits, but the click must happen just once.
        if (frames++ > 0) return;
        HWND d = platform::win::AllDialogs().back();
        SendDlgItemMessageA(d, 1009, CB_SETCURSEL, 0, 0);
        // Posted rather than sent, so OK is handled later by the dialog's message loop and the
        // dialog does not end in the middle of this call.
        PostMessageA(d, WM_COMMAND, IDOK, 0);
    }
    void DialogGone(HWND d) override { gone.push_back(d); }
};

TEST_F(SetupDialog, ShownModallyItWaitsForTheUsersOk) {
    ClickingPresenter presenter;
    platform::win::SetDialogPresenter(&presenter);
    CSetupDialog(nullptr).Show();
    // The presenter is a local object, so it is removed before it goes out of scope.
    platform::win::SetDialogPresenter(nullptr);
    EXPECT_GE(presenter.frames, 1);
    // The first entry differs from the preselected 800x600 at 85 Hz, so this result can only come
    // from the presenter's choice.
    EXPECT_TRUE(Same(g_SelectedMode, Mode(640, 480, 60)));
    EXPECT_EQ(LogLines().back(), "Selected display mode: width:  640 height: 480 hz: 60");
    EXPECT_EQ(presenter.gone.size(), 1u) << "the dialog is freed when it ends";
}

}  // namespace
