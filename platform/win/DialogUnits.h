// Dialog units to pixels for the templates' 8-point font: 4 horizontal units are 6 pixels, 8 vertical 13.
#pragma once

namespace platform::win {

constexpr int kDialogBaseX = 6, kDialogBaseY = 13;   // dialog base units of the templates' font, in pixels

// A proportional font near the templates' 8-point one, where the machine has it.
constexpr float kDialogFontPixels = 11.0f;
constexpr const char* kDialogFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

constexpr int DialogUnitsToPixelsX(int units) { return (units * kDialogBaseX * 2 + 4) / 8; }
constexpr int DialogUnitsToPixelsY(int units) { return (units * kDialogBaseY * 2 + 8) / 16; }

}  // namespace platform::win
