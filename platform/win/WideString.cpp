// Conversions between the 8-bit code page (UTF-8 in this build) and UTF-16, and the shell's case-blind
// compare. Counts follow Win32: a source length of -1 means "up to and including the terminator", and a
// destination size of 0 asks for the size needed.
#include <string>

#include "platform/win/Windows.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at s[i]; malformed or overlong input yields U+FFFD and consumes one byte.
char32_t DecodeUtf8(const unsigned char* s, std::size_t n, std::size_t& i) {
    const unsigned char c = s[i++];
    if (c < 0x80) return c;
    int extra = 0;
    char32_t cp = 0, min = 0;
    if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; min = 0x80; }
    else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; min = 0x800; }
    else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; min = 0x10000; }
    else return kReplacement;
    if (i + extra > n) return kReplacement;
    for (int k = 0; k < extra; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) return kReplacement;
        cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
    i += extra;
    return cp;
}

// Decodes one UTF-16 code point at s[i]; a lone surrogate yields U+FFFD.
char32_t DecodeUtf16(const WCHAR* s, std::size_t n, std::size_t& i) {
    const char32_t c = s[i++];
    if (c < 0xD800 || c > 0xDFFF) return c;
    if (c <= 0xDBFF && i < n && s[i] >= 0xDC00 && s[i] <= 0xDFFF)
        return 0x10000 + ((c - 0xD800) << 10) + (s[i++] - 0xDC00);
    return kReplacement;
}

void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

template <class Char>
std::size_t Length(const Char* s, int count) {
    if (count >= 0) return static_cast<std::size_t>(count);
    std::size_t n = 0;
    while (s[n]) ++n;
    return n + 1;   // the terminator is converted too
}

// Copies the converted text out, or reports the size needed; 0 (with ERROR_INSUFFICIENT_BUFFER) when short.
template <class String, class Char>
int Deliver(const String& text, Char* dst, int dstSize) {
    if (text.size() > 0x7FFFFFFF) return 0;
    const int n = static_cast<int>(text.size());
    if (dstSize == 0) return n;
    if (!dst || dstSize < n) {
        SetLastError(122);   // ERROR_INSUFFICIENT_BUFFER
        return 0;
    }
    text.copy(dst, text.size());
    return n;
}

char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

}  // namespace

int MultiByteToWideChar(UINT, DWORD, LPCSTR src, int srcBytes, LPWSTR dst, int dstChars) {
    if (!src || srcBytes == 0 || dstChars < 0) return 0;
    const auto* s = reinterpret_cast<const unsigned char*>(src);
    const std::size_t n = Length(src, srcBytes);
    std::u16string out;
    out.reserve(n);
    for (std::size_t i = 0; i < n;) AppendUtf16(out, DecodeUtf8(s, n, i));
    return Deliver(out, dst, dstChars);
}

int WideCharToMultiByte(UINT, DWORD, LPCWSTR src, int srcChars, LPSTR dst, int dstBytes, LPCSTR, BOOL* usedDefault) {
    if (usedDefault) *usedDefault = FALSE;
    if (!src || srcChars == 0 || dstBytes < 0) return 0;
    const std::size_t n = Length(src, srcChars);
    std::string out;
    out.reserve(n);
    for (std::size_t i = 0; i < n;) AppendUtf8(out, DecodeUtf16(src, n, i));
    return Deliver(out, dst, dstBytes);
}

int StrCmpIW(LPCWSTR a, LPCWSTR b) {
    if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
    for (;; ++a, ++b) {
        const char16_t ca = FoldAscii(*a), cb = FoldAscii(*b);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}
