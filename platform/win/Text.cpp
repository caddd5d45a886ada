// Narrow-to-wide text conversion. The ANSI code page of a Linux process is UTF-8, so CP_ACP and CP_UTF8 both
// decode UTF-8; malformed sequences become U+FFFD unless the caller asks for them to fail.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/win/Windows.h"

namespace {

constexpr DWORD kErrorInvalidParameter = 87;
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `s`, advancing it; never reads past `end`.
bool DecodeUtf8(const unsigned char*& s, const unsigned char* end, char32_t& out) {
    const unsigned char lead = *s++;
    if (lead < 0x80) {
        out = lead;
        return true;
    }
    int extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((lead & 0xE0) == 0xC0) { extra = 1; cp = lead & 0x1F; min = 0x80; }
    else if ((lead & 0xF0) == 0xE0) { extra = 2; cp = lead & 0x0F; min = 0x800; }
    else if ((lead & 0xF8) == 0xF0) { extra = 3; cp = lead & 0x07; min = 0x10000; }
    else return false;
    for (int i = 0; i < extra; ++i) {
        if (s == end || (*s & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (*s++ & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    out = cp;
    return true;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount, LPWSTR wide,
                        int wideCount) {
    if ((codePage != CP_ACP && codePage != CP_UTF8) || !multiByte || multiByteCount == 0 || multiByteCount < -1 ||
        wideCount < 0 || (wideCount > 0 && !wide)) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    // -1: the text runs to its terminator, which is converted too.
    const std::size_t length = multiByteCount == -1 ? std::char_traits<char>::length(multiByte) + 1
                                                    : static_cast<std::size_t>(multiByteCount);
    const auto* s = reinterpret_cast<const unsigned char*>(multiByte);
    const unsigned char* end = s + length;
    std::vector<WCHAR> out;
    out.reserve(length);
    while (s < end) {
        char32_t cp = 0;
        if (!DecodeUtf8(s, end, cp)) {
            if (flags & MB_ERR_INVALID_CHARS) {
                SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                return 0;
            }
            cp = kReplacement;
        }
        out.push_back(static_cast<WCHAR>(cp));
    }
    const int needed = static_cast<int>(out.size());
    if (wideCount == 0) return needed;
    if (needed > wideCount) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(out.begin(), out.end(), wide);
    return needed;
}
