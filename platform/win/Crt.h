// The C runtime calls the system makes with Microsoft semantics that differ from glibc's.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdio>

// Formats into `buffer` of `size` bytes, always terminated; returns the length written or -1 when cut.
int sprintf_s(char* buffer, std::size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Writes at most `count` characters and no terminator when the output does not fit; returns -1 then.
int _vsnprintf(char* buffer, std::size_t count, const char* format, va_list args);
