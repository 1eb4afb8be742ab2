// The configuration pages' shared rules and the reference-mark logging,
// without the dialogs.
#include <gtest/gtest.h>

#include "config/page_common.h"
#include "controller/board_connection.h"
#include "controller/qbc140.h"
#include "infra/clock.h"
#include "params/shell_state.h"
#include "tests/support/board_test.h"

TEST(ConfigPageRules, UnsignedFieldsReadAsPercentUDoes) {
    struct Case {
        const char* text;
        std::optional<uint32_t> value;
    };
    const Case cases[] = {
        {"2500", 2500},     {"  +7", 7},  {"4294967295", 4294967295u},
        {"1e3", 1000},      {"12.7", {}}, {"7mA", {}},
        {"4294967296", {}}, {"-5", {}},   {"", {}},
        {"abc", {}},        {"+-1", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(TypedUint32(c.text), c.value) << c.text;
}

TEST(ConfigPageRules, ShownNumbersKeepTheExactValue) {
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
    g_radio_last = 0;
}
