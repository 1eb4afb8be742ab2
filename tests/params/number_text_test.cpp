/*
 * Checks the number helpers against the C library: FormatG against snprintf and ScanG against
 * sscanf, both with "%g". The integer scans are checked against a table that also fixes what
 * happens to values beyond 32 bits.
 */
#include "params/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

// The helpers must give what the C library gives in the "C" locale.
TEST(NumberText, FormatGMatchesPrintf) {
    // clang-format off
    const double values[] = {0.0,     -0.0,    5.0,      100.0,   0.1,      -0.25,   6.35f,
                             2.54f,   1e-5,    123456.0, 1234567, 1e20,     -3e-7,   0.0001,
                             12.5,    1.0 / 3, 999999.5, 1e6,     -1e-300,  17.5f};
    // clang-format on
    for (double value : values) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%g", value);
        EXPECT_EQ(FormatG(value), expected) << value;
    }
}

TEST(NumberText, ScanGMatchesScanf) {
    // clang-format off
    const char* texts[] = {"5.0", " 100.0", "-0.25", "+7", "1e2", "12.5xyz", ".5", "-.5e-1",
                           "0x1p3", "3,4", "  \t42", "inf", "-nan"};
    // clang-format on
    for (const char* text : texts) {
        float expected = 0, actual = 0;
        ASSERT_EQ(std::sscanf(text, "%g", &expected), 1) << text;
        ASSERT_TRUE(ScanG(text, actual)) << text;
        // A NaN is not equal to itself, so it needs its own check.
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(actual)) << text;
        } else {
            EXPECT_EQ(actual, expected) << text;
        }
    }
    // A failed scan must leave the output as it was; the 9 shows that none of these texts wrote to
    // it.
    float untouched = 9;
    for (const char* text : {"", "   ", "abc", "-", "e5", ",5"}) {
        EXPECT_FALSE(ScanG(text, untouched)) << text;
    }
    EXPECT_EQ(untouched, 9);
}

// Decimal texts must fit a signed 32-bit value, so 2147483648 is refused. Hexadecimal ones fill
// the 32 bits as a pattern: FFFFFFFF reads as -1, and 100000000, which needs a 33rd bit, is
// refused.
TEST(NumberText, IntegersScanLikeScanfAndRejectWhatDoesNotFit) {
    struct Case {
        const char* text;
        bool hex;
        bool ok;
        int32_t value;
    };
    // clang-format off
    const Case cases[] = {
        {"00", false, true, 0},           {" -15,3", false, true, -15},
        {"+8", false, true, 8},           {"2147483647", false, true, INT32_MAX},
        {"-2147483648", false, true, INT32_MIN}, {"2147483648", false, false, 0},
        {"abc", false, false, 0},         {"", false, false, 0},
        {"1F", true, true, 31},           {"0x1f", true, true, 31},
        {"FFFFFFFF", true, true, -1},     {"100000000", true, false, 0},
        {"-1", true, true, -1},           {"g", true, false, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        int32_t value = 0;
        const bool ok = c.hex ? ScanHex(c.text, value) : ScanDecimal(c.text, value);
        EXPECT_EQ(ok, c.ok) << c.text;
        // For a refused text the table's value means nothing and is not compared.
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

}  // namespace
