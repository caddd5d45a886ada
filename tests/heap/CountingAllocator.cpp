// Every allocation of this test executable passes through here: operator new and delete are replaced, and
// the C allocation functions are interposed on glibc's (forwarding to its own __libc_ entry points), so C++
// and C blocks are counted alike, the libraries' as well as the program's. Only the thread that armed the
// count is counted; each block goes to the bucket of the frame-loop pass it was made in.
#include "CountingAllocator.h"

#include <execinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "core/Registry.h"

extern "C" {
extern char __executable_start;   // the executable's code, as the linker lays it out
extern char etext;
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace heaptest {
namespace {
thread_local bool t_bCounted = false;   // the armed thread; thread_local of the executable: no allocation
thread_local bool t_bInside = false;    // a backtrace taken from here must not count itself
int g_iTracedPass = 0;                  // the pass whose blocks print where they were made
int g_iTraced = 0;
constexpr int kMaxTraced = 2000;
CFrameCounts g_counts[kMaxPasses];

enum class EKind { New, OwnMalloc, LibraryMalloc };

void Count(EKind eKind) {
    if (!t_bCounted || t_bInside) return;
    const int iPass = g_iFrameCount;
    if (iPass < 0 || iPass >= kMaxPasses) return;
    CFrameCounts& c = g_counts[iPass];
    ++(eKind == EKind::New ? c.iNew : eKind == EKind::OwnMalloc ? c.iOwnMalloc : c.iLibraryMalloc);
    if (eKind != EKind::LibraryMalloc && iPass == g_iTracedPass && g_iTraced < kMaxTraced) {
        t_bInside = true;
        ++g_iTraced;
        void* frames[12];
        const int n = backtrace(frames, 12);
        static const char kHead[] = "--- block\n";
        (void)!write(STDERR_FILENO, kHead, sizeof kHead - 1);
        backtrace_symbols_fd(frames + 2, n - 2, STDERR_FILENO);
        t_bInside = false;
    }
}

// Who called the C allocation function that calls this.
EKind CKind(const void* pCaller) {
    const char* p = static_cast<const char*>(pCaller);
    return p >= &__executable_start && p < &etext ? EKind::OwnMalloc : EKind::LibraryMalloc;
}

void* NewOrThrow(std::size_t n) {
    Count(EKind::New);
    if (void* p = __libc_malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

void* AlignedNewOrThrow(std::size_t n, std::size_t align) {
    Count(EKind::New);
    if (void* p = __libc_memalign(align, n ? n : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace

void ArmOnThisThread(int iTracedPass) {
    {
        // backtrace loads its unwinder on first use, which allocates: before the count starts.
        void* frames[4];
        backtrace(frames, 4);
    }
    g_iTracedPass = iTracedPass;
    t_bCounted = true;
}

void Disarm() { t_bCounted = false; }

const CFrameCounts& CountsOfPass(int iPass) { return g_counts[iPass]; }

}  // namespace heaptest

using heaptest::AlignedNewOrThrow;
using heaptest::CKind;
using heaptest::Count;
using heaptest::EKind;
using heaptest::NewOrThrow;

void* operator new(std::size_t n) { return NewOrThrow(n); }
void* operator new[](std::size_t n) { return NewOrThrow(n); }
void* operator new(std::size_t n, std::align_val_t a) { return AlignedNewOrThrow(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return AlignedNewOrThrow(n, static_cast<std::size_t>(a)); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    Count(EKind::New);
    return __libc_malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    Count(EKind::New);
    return __libc_malloc(n ? n : 1);
}
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, std::size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::size_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { __libc_free(p); }

extern "C" {
void* malloc(std::size_t n) {
    Count(CKind(__builtin_return_address(0)));
    return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
    Count(CKind(__builtin_return_address(0)));
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) {
    if (n) Count(CKind(__builtin_return_address(0)));   // a realloc to zero frees
    return __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }
void* memalign(std::size_t align, std::size_t n) {
    Count(CKind(__builtin_return_address(0)));
    return __libc_memalign(align, n);
}
void* aligned_alloc(std::size_t align, std::size_t n) {
    Count(CKind(__builtin_return_address(0)));
    return __libc_memalign(align, n);
}
int posix_memalign(void** pp, std::size_t align, std::size_t n) {
    if (align < sizeof(void*) || (align & (align - 1)) != 0) return EINVAL;
    Count(CKind(__builtin_return_address(0)));
    void* p = __libc_memalign(align, n);
    if (!p) return ENOMEM;
    *pp = p;
    return 0;
}
}
