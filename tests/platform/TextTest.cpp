// Narrow (UTF-8) to wide text conversion.
#include <gtest/gtest.h>

#include <string>

#include "platform/win/Windows.h"

namespace {

// One conversion to check. The test first asks for the size with a null buffer, then converts into
// a buffer of just that size, so expected.size() is also the count that both calls must return.
struct ConversionCase {
    const char* name;
    std::string input;
    int inputCount;           // -1: up to and including the terminator
    std::wstring expected;    // includes the terminator when one is converted
};

class MultiByteToWideCharTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(MultiByteToWideCharTest, ConvertsTheGivenBytes) {
    const ConversionCase& c = GetParam();
    const int needed = MultiByteToWideChar(CP_ACP, 0, c.input.c_str(), c.inputCount, nullptr, 0);
    ASSERT_EQ(needed, static_cast<int>(c.expected.size()));
    // Filled with '?' so that a character counted but not written shows up in the comparison.
    std::wstring out(static_cast<std::size_t>(needed), L'?');
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, c.input.c_str(), c.inputCount, out.data(), needed), needed);
    EXPECT_EQ(out, c.expected);
}

// The third case's nine bytes are sequences of 2 + 3 + 4 and give three wide characters: 0x1F3B5
// takes a single wchar_t here, not a surrogate pair.
INSTANTIATE_TEST_SUITE_P(
    Cases, MultiByteToWideCharTest,
    ::testing::Values(
        ConversionCase{"PathWithTerminator", "./Lumaris.mp3", -1, std::wstring(L"./Lumaris.mp3") + L'\0'},
        ConversionCase{"CountedBytesOnly", "fight1.avi", 6, L"fight1"},
        ConversionCase{"TwoThreeAndFourByteSequences", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5", 9,
                       std::wstring{L'\u00E9', L'\u20AC', static_cast<wchar_t>(0x1F3B5)}},
        ConversionCase{"MalformedBytesBecomeReplacements", "a\xFF" "b\xC3", 4,
                       std::wstring{L'a', L'\uFFFD', L'b', L'\uFFFD'}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MultiByteToWideCharErrors, RefusesWhatItCannotDo) {
    wchar_t small[4];
    // Cleared first, so the code read below must come from the failing call.
    SetLastError(0);
    // Eight letters and the terminator need 9 places; the buffer has 4.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "too long", -1, small, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // The flag turns the 0xFF byte, replaced by U+FFFD in the cases above, into a failure.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, "a\xFF", 2, small, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "a", 1, small, 4), 0);   // only the UTF-8 code page here
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "a", 0, small, 4), 0);
}

}  // namespace
