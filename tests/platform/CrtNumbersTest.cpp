/*
 * Checks that number parsing with an explicit locale skips leading blanks, stops at the first
 * character that does not fit, and gives zero when the text does not begin with a number.
 */
#include <gtest/gtest.h>

#include <climits>
#include <clocale>

#include "platform/win/Crt.h"

TEST(CrtNumbers, ReadLikeAtofAndAtoiInTheGivenLocale) {
    // The "C" locale has a point as its decimal sign, so "1,5" ends at the comma and gives 1.0.
    _locale_t c = _create_locale(LC_ALL, "C");
    ASSERT_NE(c, nullptr);
    struct Case {
        const char* text;
        double value;
    } floats[] = {{"85.0", 85.0}, {"  -2.5e1", -25.0}, {"12abc", 12.0}, {"abc", 0.0}, {"", 0.0}, {"1,5", 1.0}};
    for (const Case& f : floats) EXPECT_EQ(_atof_l(f.text, c), f.value) << f.text;
    EXPECT_EQ(_atoi_l("2", c), 2);
    EXPECT_EQ(_atoi_l("yes", c), 0);
    EXPECT_EQ(_atoi_l(" -7x", c), -7);
    EXPECT_EQ(_atoi_l("4294967296", c), INT_MAX);   // out of range saturates instead of wrapping to 0
    EXPECT_EQ(_atoi_l("-99999999999", c), INT_MIN);
    _free_locale(c);
}
