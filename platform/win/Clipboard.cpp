// The clipboard: CF_TEXT goes to SDL's clipboard on a display, and is always kept in the process so that
// headless runs and tests can read what was copied. Global memory blocks are plain heap blocks.
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win/Platform.h"
#include "platform/win/Windows.h"

namespace platform::win {
namespace {
bool g_open = false;
std::string g_text;
}  // namespace

std::string ClipboardText() { return g_text; }
}  // namespace platform::win

using namespace platform::win;

BOOL OpenClipboard(HWND) {
    if (g_open) return FALSE;   // held by someone else
    g_open = true;
    return TRUE;
}

BOOL EmptyClipboard() {
    if (!g_open) return FALSE;
    g_text.clear();
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
    if (!g_open || format != CF_TEXT || !data) return nullptr;
    g_text = static_cast<const char*>(data);
    if (!IsHeadless() && SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetClipboardText(g_text.c_str());
    std::free(data);   // the clipboard owns the block now and keeps only its text
    return reinterpret_cast<HANDLE>(1);
}

BOOL CloseClipboard() {
    const bool was = g_open;
    g_open = false;
    return was ? TRUE : FALSE;
}

HGLOBAL GlobalAlloc(UINT, SIZE_T bytes) { return std::calloc(bytes ? bytes : 1, 1); }
LPVOID GlobalLock(HGLOBAL mem) { return mem; }
BOOL GlobalUnlock(HGLOBAL) { return TRUE; }
HGLOBAL GlobalFree(HGLOBAL mem) {
    std::free(mem);
    return nullptr;
}
