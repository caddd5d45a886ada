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
// Whether standard error is a terminal (a progress line that rewrites itself makes sense there only).
bool ErrorOutputIsTerminal();

// Deterministic time: each PeekMessageA (one per frame-loop pass) advances the performance counter by
// exactly `nanoseconds`; 0 returns to the real monotonic clock.
void SetFixedStep(std::int64_t nanoseconds);
bool IsFixedStep();

// Large blocks (a picture, a texture's storage or its CPU copy, a decoded frame) get pages of their own and
// go back to the system the moment they are freed, by whichever thread frees them and however long after
// the last trim. Call once at start-up, before the first large allocation.
void ReturnLargeBlocksWhenFreed();

// SDL's video subsystem, started once on first use.
bool EnsureVideo();

// Seconds since the kernel started this process (exec and dynamic linking included); 10 ms resolution.
double SecondsSinceProcessStart();

// Ctrl+C (SIGINT), SIGTERM and SIGHUP only raise a flag from then on, for a run that must end cleanly; a
// second one ends the process as usual. SIGPIPE is ignored: a closed stderr loses lines, not the run.
void CatchInterrupt();
bool InterruptRequested();

// Where OutputDebugStringA's texts go, one call per text; an empty function sends them to stderr again.
void SetDebugOutput(std::function<void(const char*)> listener);

// The text last put on the clipboard with CF_TEXT, as another program would paste it.
std::string ClipboardText();

}  // namespace platform::win
