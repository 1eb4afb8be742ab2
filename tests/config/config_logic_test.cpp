// The configuration pages' shared rules and the reference-mark logging,
// without the dialogs.
#include <gtest/gtest.h>

#include "config/encoder.h"
#include "config/page_common.h"
#include "controller/board_connection.h"
#include "controller/qbc140.h"
#include "infra/clock.h"
#include "params/shell_state.h"
#include "tests/support/board_test.h"

// Checks how typed text becomes a number, how a number becomes field text without losing its
// value, which axis a dialog opens on and what a signal type does to the interpolation list. The
// functions are called directly, with no board or dialog opened. ConfigDialogAxis works through
// the global g_radio_last, which it both reads and corrects.
TEST(ConfigPageRules, UnsignedFieldsReadAsPercentUDoes) {
    struct Case {
        const char* text;
        std::optional<uint32_t> value;
    };
    // Exponent form counts when its value is whole. 4294967295 is the largest value taken; one
    // more gives no value instead of wrapping to 0.
    const Case cases[] = {
        {"2500", 2500},     {"  +7", 7},  {"4294967295", 4294967295u},
        {"1e3", 1000},      {"12.7", {}}, {"7mA", {}},
        {"4294967296", {}}, {"-5", {}},   {"", {}},
        {"abc", {}},        {"+-1", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(TypedUint32(c.text), c.value) << c.text;
}

TEST(ConfigPageRules, ShownNumbersKeepTheExactValue) {
    // Reading the text back would lose counts: 1 / 0.000333 is about 3003, not 3000. The value is
    // therefore kept beside its text.
    const ShownNumber shown = ShowFixed(1.0 / 3000);
    EXPECT_EQ(shown.text, "0.000333");
    EXPECT_EQ(shown.value, static_cast<float>(1.0 / 3000));
    EXPECT_EQ(FormatFixed(1.0 / 4000), "0.000250");
    EXPECT_EQ(ShowG(20.005f).text, "20.005");
}

TEST(ConfigPageRules, DialogsOpenOnXUnlessAnotherAxisIsSelected) {
    for (int selected : {-1, 0, 5, 77}) {
        g_radio_last = selected;
        EXPECT_EQ(ConfigDialogAxis(), 0);
        EXPECT_EQ(g_radio_last, 0);
    }
    g_radio_last = 4;
    EXPECT_EQ(ConfigDialogAxis(), 4);
    // The selection is global, so it is put back for the tests that follow.
    g_radio_last = 0;
}

// A TTL signal type (6..8) forces "1x" and disables the "Interpolation"
// list; every other type, and no choice, leaves the list as it is.
TEST(EncoderRules, TtlSignalTypesForceOneXAndLockTheInterpolation) {
    // Runs one step past both ends of the table; in_table guards the array reads there.
    for (int index = -1; index <= EncoderListSize(kSignalTypes); ++index) {
        const InterpolationRule rule = InterpolationRuleFor(index);
        const bool in_table = index >= 0 && index < EncoderListSize(kSignalTypes);
        const bool ttl = in_table && IsTtlSignalCode(kSignalTypes[index].code);
        SCOPED_TRACE(in_table ? kSignalTypes[index].text : "no entry");
        EXPECT_EQ(rule.enabled, !ttl);
        EXPECT_EQ(rule.forced_index,
                  ttl ? std::optional<int>(kTtlInterpolationIndex) : std::nullopt);
    }
    // The loop above takes its expectation from IsTtlSignalCode, so a fixed count also pins how
    // many types that function may match.
    int ttl_types = 0;
    for (int index = 0; index < EncoderListSize(kSignalTypes); ++index) {
        ttl_types += InterpolationRuleFor(index).forced_index.has_value();
    }
    EXPECT_EQ(ttl_types, 3);
    EXPECT_STREQ(kInterpolations[kTtlInterpolationIndex].text, "1x");
}
