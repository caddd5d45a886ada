// BSTRs: a 32-bit byte length stored just before the characters, and a terminator after them.
#include <cstdlib>
#include <cstring>

#include "platform/dom/MsXml.h"

namespace {
constexpr std::size_t kPrefix = sizeof(std::uint32_t);
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    const std::size_t bytes = std::size_t{length} * sizeof(OLECHAR);
    // Keeps the byte count within the 32-bit prefix, with room left for the prefix and terminator
    // themselves.
    if (bytes > 0xFFFFFFF0u) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
    if (!block) return nullptr;
    const auto stored = static_cast<std::uint32_t>(bytes);
    std::memcpy(block, &stored, kPrefix);
    auto* chars = reinterpret_cast<OLECHAR*>(block + kPrefix);
    // With null text the characters stay uninitialised for the caller to fill, as OutString does;
    // the terminator is written either way.
    if (text) std::memcpy(chars, text, bytes);
    chars[length] = 0;
    return chars;
}

BSTR SysAllocString(const OLECHAR* text) {
    if (!text) return nullptr;
    UINT length = 0;
    while (text[length]) ++length;
    return SysAllocStringLen(text, length);
}

void SysFreeString(BSTR text) {
    // The block malloc returned starts at the prefix, so the pointer is moved back before freeing.
    if (text) std::free(reinterpret_cast<unsigned char*>(text) - kPrefix);
}

UINT SysStringLen(BSTR text) {
    if (!text) return 0;
    std::uint32_t bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<unsigned char*>(text) - kPrefix, kPrefix);
    // Read from the prefix, so embedded zeros count: three characters are stored as 6 bytes and
    // give 3.
    return bytes / sizeof(OLECHAR);
}
