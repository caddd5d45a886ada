#include "app/DemoWindow.h"

#include <algorithm>
#include <optional>

#include "app/ComposingTools.h"
#include "app/TimelineControl.h"
#include "app/WinMain.h"
#include "core/Log.h"
#include "core/Registry.h"
#include "render/D3DX.h"

namespace {
constexpr const char* kClassName = "#Quorvex Demo";
constexpr int kWindowedX = 230, kWindowedY = 230;
constexpr LONG kTitleBar = 30;   // room kept above a client area for the title bar a window manager adds
constexpr LONG kGap = 8;         // between windows side by side
CDemoWindow* g_pDemoWindow = nullptr;

bool Overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
bool Inside(const RECT& r, const RECT& area) {
    return r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom;
}
// A client rectangle with its title bar.
RECT Framed(const RECT& client) { return RECT{client.left, client.top - kTitleBar, client.right, client.bottom}; }
}  // namespace

// Null unregisters the window and sets the facts back to a zero size and no module.
void SetDemoWindow(CDemoWindow* pWindow) {
    g_pDemoWindow = pWindow;
    if (pWindow)
        SetWindowFacts(pWindow->GetWidth(), pWindow->GetHeight(), pWindow->GetInstance());
    else
        SetWindowFacts(0, 0, nullptr);
}
CDemoWindow* GetDemoWindow() { return g_pDemoWindow; }

CDemoWindow::CDemoWindow(HINSTANCE hInstance, D3DDISPLAYMODE mode)
    : m_hInstance(hInstance), m_hWnd(nullptr), m_strTitle("#Quorvex - Lumaris"), m_bFullscreen(false), m_Mode(mode) {}

// The window itself is not destroyed: after Escape it goes with the process, after closing it is gone already.
CDemoWindow::~CDemoWindow() = default;

bool CDemoWindow::IniWindow(bool bFullscreen) {
    g_Log.StartScope("CDemoWindow::IniWindow()");
    m_bFullscreen = bFullscreen;

    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = DemoWindowProc;
    wc.hInstance = m_hInstance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>(COLOR_WINDOW + 1));
    wc.lpszClassName = kClassName;
    if (!RegisterClassExA(&wc)) {
        g_Log.LogLastError("RegisterClassEx");
        g_Log.EndScope();
        return false;
    }

    g_Log.Append("- Creating window with w: ")
        .AppendInt(GetWidth())
        .Append(" h: ")
        .AppendInt(GetHeight())
        .EndLine(g_cEndLine);
    const DWORD dwStyle = m_bFullscreen ? WS_POPUP | WS_VISIBLE : WS_OVERLAPPEDWINDOW;
    m_hWnd = CreateWindowExA(0, kClassName, m_strTitle.c_str(), dwStyle, CW_USEDEFAULT, CW_USEDEFAULT, GetWidth(),
                             GetHeight(), nullptr, nullptr, m_hInstance, nullptr);
    if (!m_hWnd) {
        g_Log.LogLastError("CreateWindow");
        g_Log.EndScope();
        return false;
    }
    ShowWindow(m_hWnd, SW_SHOW);
    UpdateWindow(m_hWnd);

    if (m_bFullscreen) {
        ShowCursor(FALSE);
    } else if (m_ptPlace = WindowedPlace(); !SetWindowPos(m_hWnd, nullptr, m_ptPlace.x, m_ptPlace.y, 0, 0, SWP_NOSIZE)) {
        g_Log.LogLastError("SetWindowPos");
        g_Log.EndScope();
        return false;
    }
    g_Log.EndScope();
    return true;
}

// At (230, 230) where the window fits on the screen's usable area, else centred on it; a window larger
// than that area starts at its edge, so its title bar stays on the screen, and the log says so.
POINT CDemoWindow::WindowedPlace() const {
    RECT area{};
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0)) return POINT{kWindowedX, kWindowedY};
    const LONG lWidth = area.right - area.left, lHeight = area.bottom - area.top;
    if (kWindowedX + GetWidth() <= area.right && kWindowedY + GetHeight() <= area.bottom && kWindowedX >= area.left &&
        kWindowedY >= area.top)
        return POINT{kWindowedX, kWindowedY};
    if (GetWidth() > lWidth || GetHeight() > lHeight)
        g_Log.Append("- The window is larger than the screen's usable area of ")
            .AppendInt(static_cast<int>(lWidth))
            .Append(" x ")
            .AppendInt(static_cast<int>(lHeight))
            .EndLine(g_cEndLine);
    return POINT{area.left + std::max<LONG>(0, (lWidth - GetWidth()) / 2),
                 area.top + std::max<LONG>(0, (lHeight - GetHeight()) / 2)};
}

void CDemoWindow::PlaceToolWindow(HWND hTool, bool bBelowFirst, const std::vector<HWND>& others) const {
    RECT area{}, tool{};
    if (m_bFullscreen || !SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0) || !GetWindowRect(hTool, &tool)) return;
    const LONG lWidth = tool.right - tool.left, lHeight = tool.bottom - tool.top + kTitleBar;   // with its title bar
    const RECT render = Framed(RECT{m_ptPlace.x, m_ptPlace.y, m_ptPlace.x + GetWidth(), m_ptPlace.y + GetHeight()});
    std::vector<RECT> taken{render};
    for (HWND hOther : others)
        if (RECT r{}; hOther && GetWindowRect(hOther, &r)) taken.push_back(Framed(r));
    // Clear of the render window and, in the first round, of the other tool windows too.
    auto clear = [&](LONG x, LONG y, std::size_t nTaken) {
        const RECT r{x, y, x + lWidth, y + lHeight};
        return Inside(r, area) && std::none_of(taken.begin(), taken.begin() + static_cast<std::ptrdiff_t>(nTaken),
                                               [&](const RECT& t) { return Overlap(r, t); });
    };
    // Each side first level with the render window, then after each window already on that side.
    enum ESide { RIGHT, BELOW, LEFT, ABOVE };
    const ESide order[2][4] = {{RIGHT, LEFT, BELOW, ABOVE}, {BELOW, RIGHT, ABOVE, LEFT}};
    std::optional<POINT> place;
    for (std::size_t nTaken : {taken.size(), std::size_t{1}}) {
        for (ESide side : order[bBelowFirst ? 1 : 0]) {
            const bool bAcross = side == RIGHT || side == LEFT;
            const LONG lFixed = side == RIGHT   ? render.right + kGap
                                : side == LEFT  ? render.left - kGap - lWidth
                                : side == BELOW ? render.bottom + kGap
                                                : render.top - kGap - lHeight;
            std::vector<LONG> slides{bAcross ? render.top : render.left};
            for (const RECT& t : taken) slides.push_back((bAcross ? t.bottom : t.right) + kGap);
            for (LONG lSlide : slides) {
                const POINT pt = bAcross ? POINT{lFixed, lSlide} : POINT{lSlide, lFixed};
                if (clear(pt.x, pt.y, nTaken)) {
                    place = pt;
                    break;
                }
            }
            if (place) break;
        }
        if (place) break;
    }
    if (!place) {
        // No room beside it: over the render window's picture, its title bar left free.
        place = POINT{std::max(area.left, area.right - lWidth), render.top + kTitleBar};
        for (const RECT& t : taken)
            if (clear(place->x, t.bottom + kGap, taken.size())) {
                place->y = t.bottom + kGap;
                break;
            }
    }
    SetWindowPos(hTool, nullptr, place->x, place->y + kTitleBar, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

bool CDemoWindow::InitDevice() {
    CD3DX* pD3DX = new CD3DX(m_hWnd, GetWidth(), GetHeight(), static_cast<int>(m_Mode.RefreshRate), m_bFullscreen);
    if (pD3DX->Init()) {
        // Registered only once Init has succeeded, so GetD3DX() never hands out a wrapper that
        // failed; a failed one is released and deleted here.
        SetD3DX(pD3DX);
        return true;
    }
    pD3DX->ReleaseDevice();
    delete pD3DX;
    MessageBoxA(nullptr, "Failed to create D3D Device", "ERROR", MB_OK);
    return false;
}

void CDemoWindow::SetTitle(std::string_view strTitle) {
    // Asked every pass of the frame loop. The window always shows m_strTitle (a window made anew takes it),
    // so a title that did not change is left alone, and one that did reuses the text's storage.
    if (strTitle == m_strTitle) return;
    m_strTitle.assign(strTitle);
    SetWindowTextA(m_hWnd, m_strTitle.c_str());
}

void CDemoWindow::GoFullscreen() {
    if (m_bFullscreen) return;
    g_Log.Append("Going to fullscreen...").EndLine(g_cEndLine);
    m_bFullscreen = true;
    if (CD3DX* pD3DX = GetD3DX()) {
        pD3DX->ReleaseDevice();
        delete pD3DX;
        SetD3DX(nullptr);   // nothing may reach the old wrapper while the new one is made
    }
    // Sends WM_DESTROY to DemoWindowProc before it returns, so g_bReload must already be true, or
    // the switch would end the run.
    DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
    // Works only once no window of the class is left, and without it RegisterClassExA in IniWindow
    // would fail on the duplicate name.
    UnregisterClassA(kClassName, m_hInstance);
    // Without a window or a device the demo cannot go on: end as a failed start-up would.
    if (!IniWindow(true)) throw new CErrorException("Can't initiate the window!");
    if (!InitDevice()) throw new CErrorException("Can't initiate the device!");
    g_Log.Append("Done!").EndLine(g_cEndLine);
}

LRESULT DemoWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
        case WM_DESTROY:
            if (!g_bReload) g_bRunning = false;
            PostQuitMessage(0);
            return 1;
        case WM_KEYDOWN:
            if (wParam == VK_F1) {
                g_bReload = true;
                GetDemoWindow()->GoFullscreen();
            }
            if (wParam == VK_F2) ToggleToolWindows();
            g_Timeline.Key(wParam);
            ToolsKeyDown(wParam);
            break;
        case WM_KEYUP:
            ToolsKeyUp(wParam);
            break;
        case WM_CHAR:
            // Escape is taken as character 27, ahead of the timeline; other characters reach the
            // tools only when the timeline returns false.
            if (wParam == 27) {
                PostQuitMessage(0);
                g_bRunning = false;
            } else if (!g_Timeline.Char(wParam)) {
                ToolsChar(wParam);
            }
            break;
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
            ToolsMouse(hWnd, uMsg, lParam);
            break;
        default:
            break;
    }
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}
