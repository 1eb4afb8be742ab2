// The GPIO loop-back test on the simulated board's wiring.
#include "diag/gpio_test.h"

#include <gtest/gtest.h>

#include "controller/board_connection.h"
#include "controller/qbc140.h"
#include "diag/gpio.h"
#include "sim/board_control.h"
#include "tests/support/board_test.h"

namespace {

// Runs the loop-back test directly, without the dialog, on a sound board, on one with a stuck line
// and on one that does not answer. The return value is the number of patterns that failed, and
// each mismatch also leaves a line in the log.
class GpioTestTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        OpenBoardAsAtStartUp();
        IsQBCBoardLoaded(true);  // as the main window's tick does
        // Start-up messages are dropped, because the first test compares the whole log.
        TakeLog();
    }
    static uint8_t Levels() {
        uint8_t levels = 0, active = 0;
        QBC_GetGpio(0, &levels, &active);
        return levels;
    }
};

}  // namespace

TEST_F(GpioTestTest, LoopbackPassesAndTheLinesGetTheWindowsBytesBack) {
    GpioReadings readings;
    // This tick leaves the bytes that the test has to put back afterwards; the level 0x04 at the
    // end shows that it did.
    ASSERT_TRUE(GpioTick(0x0C, 0x04, readings));  // lines 3, 4 outputs, line 3 high
    EXPECT_EQ(GPIO_TEST(), 0);
    const std::vector<std::string> log = TakeLog();
    const std::vector<std::string> expected = {"Entering GPIO_TEST", "passed GPIO test"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(Levels(), 0x04);
}

TEST_F(GpioTestTest, StuckLineFailsEveryPatternThatDrivesItHigh) {
    sim::Board::SetGpioStuck(0x10);  // line 5 always reads low
    // Walking one 1 pattern, walking zero 7, every pattern 128.
    EXPECT_EQ(GPIO_TEST(), 1 + 7 + 128);
    const std::vector<std::string> log = TakeLog();
    EXPECT_EQ(Starting(log, "Error output ").size(), 136u);
    EXPECT_TRUE(Has(log, "Error output 10 read 00"));
    EXPECT_TRUE(Has(log, "Error output FE read EE"));
    EXPECT_TRUE(Has(log, "Error output FF read EF"));
    EXPECT_FALSE(Has(log, "Error output EF read EF"));
    EXPECT_FALSE(Has(log, "passed GPIO test"));
}

TEST_F(GpioTestTest, AbsentBoardNeverPasses) {
    sim::Board::SetPresent(false);
    // All 272 patterns count as failed, 00 among them, so a read that fails is never taken for a
    // matching zero.
    EXPECT_EQ(GPIO_TEST(), 8 + 8 + 256);
    EXPECT_FALSE(Has(TakeLog(), "passed GPIO test"));
}
