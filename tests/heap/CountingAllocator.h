// Counts the heap blocks one thread makes, per pass of the frame loop (core's g_iFrameCount, which the
// loop raises as each pass starts). Replaces the allocator of the whole test executable it is linked into.
// A C block counts as the program's when the call to malloc comes from the executable itself (the program
// and the libraries linked into it statically), else as a shared library's (the GL driver, SDL, GLib).
#pragma once

namespace heaptest {

constexpr int kMaxPasses = 256;   // passes counted; later ones are not

struct CFrameCounts {
    int iNew = 0;            // blocks from operator new, whoever asked
    int iOwnMalloc = 0;      // blocks from malloc, calloc, realloc and the aligned forms, called by the program
    int iLibraryMalloc = 0;  // the same, called by a shared library
};

// Counts from now on the calling thread's blocks. Each C++ block and each C block of the program's in pass
// iTracedPass (0: none) also prints the call stack that made it on stderr.
void ArmOnThisThread(int iTracedPass = 0);
void Disarm();
const CFrameCounts& CountsOfPass(int iPass);

}  // namespace heaptest
