// Settings and test hooks of the platform layer that have no Win32 counterpart.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace platform::win {

// Headless: no window system is used; windows and GL contexts live on SDL's offscreen driver,
// message boxes write to stderr and the clipboard stays inside the process.
void SetHeadless(bool headless);
bool IsHeadless();
// True once windows went to the offscreen driver because DISPLAY and WAYLAND_DISPLAY were unset, not
// because headless was asked for.
bool NoDisplayFound();

// Deterministic time: each PeekMessageA (one per frame-loop pass) advances the performance counter by
// exactly `nanoseconds`; 0 returns to the real monotonic clock.
void SetFixedStep(std::int64_t nanoseconds);
bool IsFixedStep();

// The device presented a frame, shown or (headless) only drawn: in the page, the frame loop's next poll
// waits for the browser's next frame, once per frame.
void FramePresented();
// Time the page's one thread has handed to the browser so far, in nanoseconds (always 0 natively): the
// program draws nothing meanwhile, so a frame's timing may leave it out.
std::int64_t TimeGivenToBrowserNs();
// In the page: asks the browser to show the canvas on the whole screen, or to leave full screen.
void RequestPageFullscreen(bool on);

// SDL's video subsystem, started once on first use.
bool EnsureVideo();

// Where OutputDebugStringA's texts go, one call per text; an empty function sends them to stderr again.
void SetDebugOutput(std::function<void(const char*)> listener);

// The text last put on the clipboard with CF_TEXT, as another program would paste it.
std::string ClipboardText();

}  // namespace platform::win
