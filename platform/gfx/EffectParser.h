// The reader of the effect text format (resources/EffectFormat.md): declarations, techniques and passes
// with their states by name, each complaint carrying the line it was found on.
#pragma once
#include <cstddef>
#include <string>

#include "platform/gfx/EffectDesc.h"

namespace platform::gfx {

class ParseError {
public:
    ParseError(int line, std::string text) : m_text("effect text line " + std::to_string(line) + ": " + text) {}
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

// Throws ParseError at the first fault.
EffectDesc ParseEffectText(const char* text, std::size_t size);

}  // namespace platform::gfx
