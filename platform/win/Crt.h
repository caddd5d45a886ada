// The C runtime calls the system makes with Microsoft semantics that differ from glibc's.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdio>

// Formats into `buffer` of `size` bytes, always terminated; returns the length written or -1 when cut.
int sprintf_s(char* buffer, std::size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Writes at most `count` characters and no terminator when the output does not fit; returns -1 then.
int _vsnprintf(char* buffer, std::size_t count, const char* format, va_list args);

// Number parsing in a given locale, so a user's decimal comma never changes what a text means.
struct CrtLocale;
using _locale_t = CrtLocale*;
_locale_t _create_locale(int category, const char* locale);   // category: LC_ALL and friends of <clocale>
void _free_locale(_locale_t locale);
double _atof_l(const char* text, _locale_t locale);
int _atoi_l(const char* text, _locale_t locale);   // out-of-range values saturate

// The runtime library's pseudo-random generator: the classic linear congruential one, with its state per
// thread. Kept in a namespace of its own so glibc's rand() stays untouched for everyone else.
namespace crt {
constexpr int kRandMax = 0x7FFF;
void srand(unsigned int seed);
int rand();   // 0 to kRandMax
}  // namespace crt
