#pragma once
// Small stand-ins for library features that not every C++ library the program builds with has (the
// browser build's libc++ lacks std::bit_cast, floating-point std::from_chars and strtol_l). Used in every
// build, so the native program and the browser's read numbers and bits alike.

#include <locale.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <string>
#include <system_error>
#include <type_traits>

namespace platform {

// std::bit_cast: the bits of a value as another trivially copyable type of the same size.
template <class To, class From>
    requires(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>)
constexpr To BitCast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}

struct ParseResult {
    const char* ptr;   // one past the last character read; the start when nothing was read
    std::errc ec;      // errc() on success, invalid_argument with no number, result_out_of_range beyond double
};

// std::from_chars for a double in its general format: an optional '-', no leading white space or '+', of
// "0x1" only the 0; "inf", "infinity" and "nan" in any case; decimal digits read in the "C" locale. On an error the
// value is left as it was.
inline ParseResult ParseDouble(const char* first, const char* last, double& value) {
    const char* p = first;
    if (p != last && *p == '-') ++p;
    if (p == last || *p == '+' || std::isspace(static_cast<unsigned char>(*p))) return {first, std::errc::invalid_argument};
    if (*p == '0' && p + 1 != last && (p[1] == 'x' || p[1] == 'X')) {   // the 0 before the x, as strtod would not
        value = p == first ? 0.0 : -0.0;
        return {p + 1, std::errc()};
    }
    static const locale_t s_C = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    const std::string text(first, last);   // strtod needs its end
    char* end = nullptr;
    errno = 0;
    const double parsed = strtod_l(text.c_str(), &end, s_C);
    if (end == text.c_str()) return {first, std::errc::invalid_argument};
    const char* stop = first + (end - text.c_str());
    // strtod says ERANGE for a subnormal result too; only what rounds to 0 or beyond the largest is out of range
    if (errno == ERANGE && (parsed == 0.0 || std::isinf(parsed))) return {stop, std::errc::result_out_of_range};
    value = parsed;
    return {stop, std::errc()};
}

// strtol_l in base 10 with no end pointer: white space as the locale has it, a sign, decimal digits;
// beyond long's range the nearest end of it.
inline long ParseLong10(const char* text, locale_t locale) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (isspace_l(*p, locale)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    unsigned long magnitude = 0;
    const unsigned long limit = negative ? static_cast<unsigned long>(LONG_MAX) + 1 : LONG_MAX;
    bool overflow = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const unsigned digit = *p - '0';
        if (overflow || magnitude > (limit - digit) / 10) {
            overflow = true;
            continue;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (overflow) return negative ? LONG_MIN : LONG_MAX;
    return negative ? static_cast<long>(0 - magnitude) : static_cast<long>(magnitude);
}

}  // namespace platform
