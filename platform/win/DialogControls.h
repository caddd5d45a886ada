// The controls of one dialog drawn with ImGui at their template places, from the state the dialog layer
// keeps; what the user changes goes into that state and comes back to the dialog as WM_COMMAND.
#pragma once
#include <cstddef>
#include <map>

#include "platform/win/BannerTexture.h"
#include "platform/win/Dialog.h"

namespace platform::win {

// Posts the WM_COMMAND a control sends its dialog, with the control's window in lParam.
void PostCommand(HWND dialog, int id, UINT code);

class DialogControls {
public:
    // Inside an ImGui frame of the dialog's window, with the dialogs' GL context current. True when the
    // next frame should come at once: a list box is still being scrolled.
    bool Draw(HWND dialog, BannerTexture& banner);
    // The same inside the current ImGui window, which the caller began and ends: the template's places
    // count from where the window's content starts (under a title bar, if it has one).
    bool DrawInWindow(HWND dialog, BannerTexture& banner);

    // A list box's lines and top index as last scrolled to, and frames still to scroll (ImGui clamps a
    // scroll with the last frame's content size, so it is repeated once).
    struct ListScroll {
        std::size_t count = 0;
        int top = 0;
        int framesLeft = 0;
    };

private:
    std::map<int, ListScroll> m_lists;   // by control id
};

}  // namespace platform::win
