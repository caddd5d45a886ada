#include "platform/win/Crt.h"

#include <cstring>
#include <vector>

int sprintf_s(char* buffer, std::size_t size, const char* format, ...) {
    if (!buffer || size == 0) return -1;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    return (n < 0 || static_cast<std::size_t>(n) >= size) ? -1 : n;
}

int _vsnprintf(char* buffer, std::size_t count, const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed < 0) return -1;
    std::vector<char> full(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(full.data(), full.size(), format, args);
    if (static_cast<std::size_t>(needed) < count) {
        std::memcpy(buffer, full.data(), static_cast<std::size_t>(needed) + 1);
        return needed;
    }
    std::memcpy(buffer, full.data(), count);
    return -1;
}
