// The process's own file: where the executable lies (installed media are found relative to it).
#include <unistd.h>

#include <cstring>

#include "platform/win/Windows.h"

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
    if ((module && module != GetModuleHandleA(nullptr)) || !fileName || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The kernel's link names the file that was executed, symbolic links resolved.
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof path) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    const DWORD length = static_cast<DWORD>(n);
    if (length >= size) {
        std::memcpy(fileName, path, size - 1);
        fileName[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(fileName, path, length);
    fileName[length] = '\0';
    return length;
}
