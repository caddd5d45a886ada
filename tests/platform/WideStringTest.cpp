/*
 * Converts strings between the code page and UTF-16 and compares wide strings without regard to
 * ASCII case, checking the functions declared in platform/win/Windows.h. ToWide and ToNarrow call
 * a conversion twice, first with no buffer to learn the length and then into a string of exactly
 * that length, and the tests feed them UTF-8 bytes under CP_ACP. The later tests call the
 * functions directly, with a terminated source, a short buffer and pairs of strings.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/win/Windows.h"

namespace {

std::u16string ToWide(const std::string& s) {
    const int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::u16string w(static_cast<std::size_t>(n), u'\0');
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), w.data(), n), n);
    return w;
}

std::string ToNarrow(const std::u16string& w) {
    const int n = WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr), n);
    return s;
}

}  // namespace

TEST(WideString, ConvertsBetweenTheCodePageAndUtf16) {
    struct Case {
        std::string narrow;
        std::u16string wide;
    } cases[] = {
        {"Scene1_EndTime", u"Scene1_EndTime"},
        {"\xC3\xA5", u"\u00E5"},                       // two-byte sequence
        {"\xE2\x82\xAC", u"\u20AC"},                   // three-byte sequence
        {"\xF0\x9F\x8E\xB5", u"\U0001F3B5"},           // outside the BMP: a surrogate pair
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToWide(c.narrow), c.wide) << c.narrow;
        EXPECT_EQ(ToNarrow(c.wide), c.narrow) << c.narrow;
    }
}

TEST(WideString, ReplacesInvalidInput) {
    // The literal is split because a hex escape swallows the hex digits that follow it, and b is
    // one.
    EXPECT_EQ(ToWide("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(ToWide("\xE2\x82"), u"\uFFFD\uFFFD");   // cut short
    EXPECT_EQ(ToWide("\xC0\xAF"), u"\uFFFD\uFFFD");   // overlong
    EXPECT_EQ(ToNarrow(std::u16string(1, u'\xD800') + u"x"), "\xEF\xBF\xBDx");   // lone surrogate
}

TEST(WideString, CountsTheTerminatorOfATerminatedSourceAndRefusesASmallBuffer) {
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
    WCHAR small[2];
    // The result needs four units and the buffer has two, so the call must return 0 and not a
    // truncated count.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, small, 2), 0);
    WCHAR out[4];
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, out, 4), 4);
    EXPECT_EQ(std::u16string(out), u"abc");
}

TEST(WideString, CompareIgnoresTheCaseOfAsciiLettersOnly) {
    struct Case {
        const char16_t *a, *b;
        bool equal;
    } cases[] = {
        {u"FLOAT", u"float", true},       {u"restrictToDuration", u"RESTRICTTODURATION", true},
        {u"FLOAT", u"FLOATS", false},     {u"D3DXVECTOR3", u"D3DXVECTOR4", false},
        {u"#comment", u"#COMMENT", true}, {u"\u00E5", u"\u00C5", false},
        {u"", u"", true},
    };
    for (const Case& c : cases) EXPECT_EQ(StrCmpIW(c.a, c.b) == 0, c.equal);
    // By plain code units 'a' (0x61) lies above 'A' (0x41), which would put abc after ABD; with
    // case ignored, c against D decides.
    EXPECT_LT(StrCmpIW(u"abc", u"ABD"), 0);
    EXPECT_GT(StrCmpIW(u"abd", u"ABC"), 0);
}
