// Where the simulated machine follows a real one closely enough for the
// program's own rules to be reached: marks inside the travel, the stick's
// kind.
#include <stdlib.h>

#include <cstdlib>

#include "tests/sim/sim_fixture.h"

namespace {

using RealismTest = SimBoardTest;

// A home scan that meets an end mark at full speed captures it and stops
// well before the switch.
TEST_F(RealismTest, EndMarksOfTheFactoryAxesLieAFullSpeedStopInsideTheSwitches) {
    struct Case {
        int axis;
        double mark;      // scale counts
        double start;     // scale counts, far enough for full speed at the mark
        double power_up;  // where the counter read 0
    };
    const Case cases[] = {{0, 0, 30000, 150000}, {0, 400000, 370000, 150000},
                          {1, 0, 30000, 100000}, {1, 300000, 270000, 100000},
                          {2, 0, 30000, 120000}, {2, 200000, 170000, 120000}};
    for (const Case& c : cases) {
        sim::Board::FactoryRestart();
        sim::Board::SetStagePosition(c.axis, c.start);
        ASSERT_EQ(QBC_SetLatchMode(0, c.axis, 2, 7), 1);
        const int32_t away = c.mark > c.start ? 1000000 : -1000000;
        ASSERT_EQ(QBC_SetAxisPos(0, c.axis, Position(c.axis) + away), 1);
        // The coded marks on the way are passed over until the end mark is caught.
        bool at_end_mark = false;
        for (int ms = 0; ms < 2000 && !at_end_mark; ++ms) {
            AdvanceClock(1);
            uint16_t counter = 0;
            ASSERT_EQ(QBC_GetCounterStatus(0, c.axis, &counter), 1);
            if (!(counter & QBC_COUNTER_MARK_CAPTURED)) continue;
            int32_t latch = 0;
            ASSERT_EQ(QBC_GetLatchReg(0, c.axis, 2, &latch), 1);
            at_end_mark = std::abs(latch - (c.mark - c.power_up)) <= 4;
            if (!at_end_mark) {
                ASSERT_EQ(QBC_ResetLatch(0, 1 << c.axis), 1);
            }
        }
        ASSERT_TRUE(at_end_mark) << c.axis << " " << c.mark;
        ASSERT_EQ(QBC_StopAxis(0, c.axis), 1);
        AdvanceClock(1000);
        // Well clear: another 10 mm the same way still meets no switch.
        ASSERT_EQ(QBC_SetAxisPos(0, c.axis, Position(c.axis) + (away > 0 ? 10000 : -10000)), 1);
        AdvanceClock(1000);
        EXPECT_EQ(Status(c.axis) & (QBC_AXIS_HARD_LIMIT_PLUS | QBC_AXIS_HARD_LIMIT_MINUS), 0)
            << c.axis << " " << c.mark;
    }
}

TEST_F(RealismTest, AThreeButtonStickOnNewFirmwareReportsItsButtonsTheOldWay) {
    setenv("QBCSIM_STICK_BUTTONS", "3", 1);
    sim::Board::Restart();
    unsetenv("QBCSIM_STICK_BUTTONS");
    sim::Board::SetJoystickButtons(0x0A);  // buttons 2 and 4: a three-button stick has no 4
    uint8_t state = 0, functions = 0, mode = 0, buttons = 0;
    ASSERT_EQ(QBC_GetJoyStickMode(0, &state, &functions, &mode), 1);
    ASSERT_EQ(QBC_GetJoyStickButtons(0, &buttons), 1);
    EXPECT_EQ(mode & 0x80, 0);
    EXPECT_EQ(mode & 0x07, 0x02);
    EXPECT_EQ(buttons, mode);
    uint8_t version[4] = {};
    ASSERT_EQ(QBC_GetFirmwareVersion(0, version), 1);
    EXPECT_GT(version[0], 0);  // new firmware
    // The variable applies at power-up; without it the stick has five buttons.
    sim::Board::Restart();
    ASSERT_EQ(QBC_GetJoyStickMode(0, &state, &functions, &mode), 1);
    EXPECT_EQ(mode & 0x80, 0x80);
}

}  // namespace
