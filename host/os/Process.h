// Process facts and signals the program uses beside the platform's interfaces: the process's age, the
// signals that end a run cleanly, how freed memory goes back to the system, and what standard error is.
#pragma once

namespace host::os {

// Seconds since the kernel started this process (exec and dynamic linking included); 10 ms resolution.
double SecondsSinceProcessStart();

// Ctrl+C (SIGINT), SIGTERM and SIGHUP only raise a flag from then on, for a run that must end cleanly; a
// second one ends the process as usual. SIGPIPE is ignored: a closed stderr loses lines, not the run.
void CatchInterrupt();
bool InterruptRequested();

// Large blocks (a picture, a texture's storage or its CPU copy, a decoded frame) get pages of their own and
// go back to the system the moment they are freed, by whichever thread frees them and however long after
// the last trim. Call once at start-up, before the first large allocation.
void ReturnLargeBlocksWhenFreed();

// Whether standard error is a terminal (a progress line that rewrites itself makes sense there only).
bool ErrorOutputIsTerminal();

}  // namespace host::os
