// Kernel services: the performance counter (CLOCK_MONOTONIC in nanoseconds, or a fixed-step virtual
// counter for deterministic runs), Sleep, process exit and error texts.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform/win/Platform.h"
#include "platform/win/WindowImpl.h"
#include "platform/win/Windows.h"

namespace platform::win {
namespace {
std::int64_t g_fixedStep = 0;     // ns per frame-loop pass; 0 = real clock
// In nanoseconds, so the virtual clock starts at one second; a step of 16'000'000 takes it to
// 1'016'000'000.
std::int64_t g_virtualNow = 1'000'000'000;
thread_local DWORD t_lastError = 0;

std::int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}
}  // namespace

// The virtual time is not reset, so switching the step off and on again resumes where it stopped.
// Zero or a negative step means the real clock.
void SetFixedStep(std::int64_t nanoseconds) { g_fixedStep = nanoseconds; }
bool IsFixedStep() { return g_fixedStep > 0; }

// Called once per PeekMessageA.
void AdvanceFixedClock() {
    if (g_fixedStep > 0) g_virtualNow += g_fixedStep;
}
}  // namespace platform::win

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    count->QuadPart = platform::win::g_fixedStep > 0 ? platform::win::g_virtualNow : platform::win::MonotonicNs();
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    // Both clocks count nanoseconds, so the frequency is the same in either mode.
    frequency->QuadPart = 1'000'000'000;
    return TRUE;
}

void Sleep(DWORD milliseconds) {
    platform::win::SleepGivingBrowserTurn(milliseconds);   // the page has one thread: a blocking wait would freeze it
}

void ExitProcess(UINT exitCode) {
    std::fflush(nullptr);
    std::exit(static_cast<int>(exitCode));
}

DWORD GetLastError() { return platform::win::t_lastError; }
void SetLastError(DWORD error) { platform::win::t_lastError = error; }

DWORD FormatMessageA(DWORD flags, const void*, DWORD messageId, DWORD, LPSTR buffer, DWORD size, void*) {
    // System texts end with a carriage return and line feed, as the callers expect.
    std::string text = std::strerror(static_cast<int>(messageId));
    text += "\r\n";
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        // In this mode `buffer` is really the address of a pointer that receives the block. It
        // comes from malloc because LocalFree releases it with free.
        char* block = static_cast<char*>(std::malloc(text.size() + 1));
        if (!block) return 0;
        std::memcpy(block, text.c_str(), text.size() + 1);
        *reinterpret_cast<char**>(buffer) = block;
        return static_cast<DWORD>(text.size());
    }
    if (!buffer || size == 0) return 0;
    // Leaves room for the terminator, which the result does not count: a size of 10 holds at most
    // 9 characters, and a cut text loses its line end.
    const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

HLOCAL LocalFree(HLOCAL mem) {
    std::free(mem);
    return nullptr;
}

HMODULE GetModuleHandleA(LPCSTR) {
    // One static object, whatever name is asked for, so handles can be compared by address.
    static HINSTANCE__ module{};
    return &module;
}

namespace {
std::mutex g_debugOutputMutex;
std::function<void(const char*)> g_debugOutput;
}  // namespace

void platform::win::SetDebugOutput(std::function<void(const char*)> listener) {
    const std::lock_guard lock(g_debugOutputMutex);
    g_debugOutput = std::move(listener);
}

void OutputDebugStringA(LPCSTR text) {
    if (!text) return;
    // Held while the listener runs, so texts from several threads arrive one at a time; the
    // listener must not call this function or SetDebugOutput itself.
    const std::lock_guard lock(g_debugOutputMutex);
    if (g_debugOutput) g_debugOutput(text);
    else std::fprintf(stderr, "%s\n", text);
}
