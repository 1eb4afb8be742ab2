// The GPIO window's function lists without the window: the names per line,
// and P009 and gpio_function[] loaded and applied.
#include <gtest/gtest.h>

#include <string>

#include "controller/user_data.h"
#include "diag/gpio.h"
#include "params/params.h"
#include "tests/support/board_test.h"

// Checks the tables and conversions behind the function lists: the name for a line and code, the
// number of software functions per line, and the firmware version from which the lists exist. A
// page holds one firmware and one software code per line, indexed from 1; applying it packs the
// firmware codes into one parameter and the software codes into the user data, and loading reads
// both back.
TEST(GpioFunctionLists, FirmwareFunctionsByCodeAndTheAxisEnableOfEachLinePair) {
    EXPECT_STREQ(GpioFirmwareFunctionName(1, 0), "Disabled (software)");
    EXPECT_STREQ(GpioFirmwareFunctionName(4, 3), "Z Track (Momentary)");
    EXPECT_STREQ(GpioFirmwareFunctionName(8, 7), "Z Track (Latching)");
    const char* enables[] = {"X Enable",       "X Enable",       "Y Enable", "Y Enable",
                             "Z Enable (OUT)", "Z Enable (OUT)", "Q Enable", "Q Enable"};
    for (int line = 1; line <= kGpioLineCount; ++line) {
        EXPECT_STREQ(GpioFirmwareFunctionName(line, 8), enables[line - 1]) << line;
        EXPECT_EQ(GpioSoftwareFunctionCount(line), line >= 5 ? 5 : 4) << line;
    }
    for (const auto& [line, code] : {std::pair{0, 1}, {9, 1}, {1, -1}, {1, 9}}) {
        EXPECT_STREQ(GpioFirmwareFunctionName(line, code), "") << line << " " << code;
    }
    EXPECT_FALSE(GpioHasFunctionLists(0x2000A));
    EXPECT_TRUE(GpioHasFunctionLists(0x2000B));
}

class GpioFunctionPages : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        OpenBoardAsAtStartUp();
    }
};

TEST_F(GpioFunctionPages, P009HoldsOneNibblePerLineAndTheUserDataTheSoftwareFunctions) {
    GpioFunctionPage page;
    for (int line = 1; line <= kGpioLineCount; ++line) {
        page.firmware[line] = static_cast<uint8_t>(line);  // line 8: axis enable
        page.software[line] = static_cast<uint8_t>(line % 5);
    }
    ApplyGpioFunctions(page);
    EXPECT_EQ(static_cast<uint32_t>(g_params[kGpioFunctionsParam]), 0x87654321u);
    EXPECT_EQ(brv_user_box_data.gpio_function[5], 0);
    EXPECT_EQ(brv_user_box_data.gpio_function[4], 4);

    g_params[kGpioFunctionsParam] = static_cast<int32_t>(0x0000F081u);
    const GpioFunctionPage loaded = LoadGpioFunctions();
    EXPECT_EQ(loaded.firmware[1], 1);
    EXPECT_EQ(loaded.firmware[2], 8);
    EXPECT_EQ(loaded.firmware[4], 0xF);
    EXPECT_EQ(loaded.firmware[8], 0);
    // Only the parameter was replaced, so the software code still comes from the page applied
    // above: 4 % 5 = 4.
    EXPECT_EQ(loaded.software[4], 4);
}
