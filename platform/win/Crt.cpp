/*
 * Supplies formatting, number parsing and pseudo-random numbers on top of the POSIX library. A
 * locale from _create_locale is passed to the two parsers and ends in _free_locale; given null
 * instead, they parse in the locale currently set. The generator's state is per thread, so seeding
 * one thread leaves the sequences of others alone.
 */
#include "platform/win/Crt.h"

#include "platform/Compat.h"

#include <locale.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <vector>

int sprintf_s(char* buffer, std::size_t size, const char* format, ...) {
    if (!buffer || size == 0) return -1;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text needs, so n equal to size is already a cut:
    // "abcd" into 4 bytes leaves "abc" and returns -1.
    return (n < 0 || static_cast<std::size_t>(n) >= size) ? -1 : n;
}

int _vsnprintf(char* buffer, std::size_t count, const char* format, va_list args) {
    // A va_list can be walked once only, so the measuring pass uses a copy.
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed < 0) return -1;
    std::vector<char> full(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(full.data(), full.size(), format, args);
    // With count 4, "abc" is copied with its terminator and returns 3, while "abcd" fills all four
    // bytes and returns -1.
    if (static_cast<std::size_t>(needed) < count) {
        std::memcpy(buffer, full.data(), static_cast<std::size_t>(needed) + 1);
        return needed;
    }
    std::memcpy(buffer, full.data(), count);
    return -1;
}

// ---- Locale-bound number parsing, on POSIX locale objects.

struct CrtLocale {
    locale_t handle;
};

_locale_t _create_locale(int category, const char* locale) {
    int mask = LC_ALL_MASK;
    if (category == LC_NUMERIC) mask = LC_NUMERIC_MASK;
    else if (category == LC_CTYPE) mask = LC_CTYPE_MASK;
    const locale_t handle = newlocale(mask, locale, static_cast<locale_t>(0));
    if (handle == static_cast<locale_t>(0)) return nullptr;
    return new CrtLocale{handle};
}

void _free_locale(_locale_t locale) {
    if (!locale) return;
    freelocale(locale->handle);
    delete locale;
}

double _atof_l(const char* text, _locale_t locale) {
    if (!text) return 0.0;
    return locale ? strtod_l(text, nullptr, locale->handle) : std::strtod(text, nullptr);
}

int _atoi_l(const char* text, _locale_t locale) {
    if (!text) return 0;
    const long value = locale ? platform::ParseLong10(text, locale->handle) : std::strtol(text, nullptr, 10);
    // Where long is wider than int, 3000000000 parses fully and is clamped here.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

namespace crt {
namespace {
thread_local unsigned int g_uRandState = 1;   // as if srand(1) had been called
}

void srand(unsigned int seed) { g_uRandState = seed; }

int rand() {
    // Unsigned arithmetic wraps modulo 2^32. From state 1 the next state is 2745024, whose upper
    // half gives 41.
    g_uRandState = g_uRandState * 214013u + 2531011u;
    return static_cast<int>((g_uRandState >> 16) & kRandMax);
}
}  // namespace crt
