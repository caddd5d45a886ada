#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/Compat.h"

// The stand-ins read exactly as the standard library they stand in for, where that library has them.

TEST(Compat, BitCastGivesTheSameBitsAsTheStandard) {
    // Also proves that BitCast works in a constant expression.
    static_assert(platform::BitCast<std::uint32_t>(1.0f) == 0x3F800000u);
    for (float f : {0.0f, -0.0f, 1.5f, -3.25e-20f, INFINITY}) {
        EXPECT_EQ(platform::BitCast<std::uint32_t>(f), std::bit_cast<std::uint32_t>(f)) << f;
        // This comparison treats -0.0 and 0.0 as equal; the bit comparison above is what catches a
        // lost sign.
        EXPECT_EQ(platform::BitCast<float>(platform::BitCast<std::uint32_t>(f)), f);
    }
}

TEST(Compat, ParseDoubleReadsAndRefusesAsFromChars) {
    const char* cases[] = {"0", "1.5", "-2.5e3", "1e", "12abc", ".5", "5.", "-.25E-2", "+1", " 1", "0x10", "-0x1p3",
                           "inf", "-Infinity", "nan", "NaN(12)", "", "-", "e5", "1e400", "-1e400", "1e-400",
                           "4.9e-324", "1,5", "3.14159265358979323846264338327950288"};
    for (const char* text : cases) {
        const char* last = text + std::strlen(text);
        // from_chars leaves its output alone on failure, so for "1e400" both values must still be
        // 7.0.
        double mine = 7.0, theirs = 7.0;
        const platform::ParseResult got = platform::ParseDouble(text, last, mine);
        const std::from_chars_result want = std::from_chars(text, last, theirs);
        EXPECT_EQ(got.ec, want.ec) << '"' << text << '"';
        EXPECT_EQ(got.ptr - text, want.ptr - text) << '"' << text << '"';
        if (std::isnan(theirs)) {
            EXPECT_TRUE(std::isnan(mine)) << text;
        } else {
            // Bits rather than ==, because "-0x1p3" reads as "-0" and stops at the x, and == would
            // accept 0.0 there.
            EXPECT_EQ(platform::BitCast<std::uint64_t>(mine), platform::BitCast<std::uint64_t>(theirs)) << text;
        }
    }
}

TEST(Compat, ParseLong10ReadsAsStrtolInBaseTen) {
    const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    ASSERT_NE(c, static_cast<locale_t>(0));
    const char* cases[] = {"2", "  -7x", "+13", "\t\n 42", "yes", "", "-", "9223372036854775807",
                           "9223372036854775808", "-9223372036854775808", "-9223372036854775809",
                           "123456789012345678901234567890", "0012", "1 2"};
    // strtol clamps on overflow, so the long digit strings must clamp here too, while "yes" gives
    // 0 and "  -7x" gives -7.
    for (const char* text : cases) EXPECT_EQ(platform::ParseLong10(text, c), std::strtol(text, nullptr, 10)) << text;
    freelocale(c);
}
