// An area of a dialog's own below its template's controls, which its owner draws: the dialog's window grows
// to hold it, and each time the dialog is drawn the area's Draw runs inside the dialog's ImGui window, after
// the controls, clipped to the area. What draws there is the owner's business, not the dialog's.
#pragma once
#include "platform/win/Windows.h"

namespace platform::win {

class DialogArea {
public:
    virtual ~DialogArea() = default;
    // `screenX`/`screenY`: the area's top-left corner on the screen; `windowX`/`windowY`: the same corner
    // in the dialog's window; the area is `width` x `height` pixels.
    virtual void Draw(float screenX, float screenY, float windowX, float windowY, float width, float height) = 0;
};

// Gives `dialog` an area of `width` x `height` pixels under its template's controls (null: none). The area
// is not owned.
void SetDialogArea(HWND dialog, DialogArea* area, int width, int height);

}  // namespace platform::win
