// Message boxes: an SDL box when a display is there; headless, the caption and text go to stderr and the
// call returns at once as if OK was pressed. In the page the box is the page's own (its end page shows it),
// not the browser's alert, which would stop the page until it is answered.
#include <SDL.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <cstdio>

#include "platform/win/Platform.h"
#include "platform/win/Windows.h"

int MessageBoxExA(HWND, LPCSTR text, LPCSTR caption, UINT type, WORD) {
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    std::fflush(stderr);
    if (platform::win::IsHeadless() || !platform::win::EnsureVideo() || platform::win::IsHeadless()) return IDOK;
#ifdef __EMSCRIPTEN__
    const int shown = EM_ASM_INT({
        if (!Module.lumarisMessageBox) return 0;
        Module.lumarisMessageBox(UTF8ToString($0), UTF8ToString($1));
        return 1;
    }, caption ? caption : "", text ? text : "");
    if (shown) return IDOK;
#endif
    const Uint32 flags = (type & MB_ICONERROR) ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    SDL_ShowSimpleMessageBox(flags, caption ? caption : "", text ? text : "", nullptr);
    return IDOK;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    return MessageBoxExA(owner, text, caption, type, 0);
}
