#include "tests/sim/sim_fixture.h"

namespace {

using MotionTest = SimBoardTest;

TEST_F(MotionTest, SingleAxisMoveTakesTrapezoidTimeAndEndsOnTarget) {
    // X: 100 mm/s, 1000 mm/s/s at 1000 counts/mm; 50 mm takes 0.1 s to
    // reach speed, 0.4 s at speed and 0.1 s to stop.
    ASSERT_EQ(QBC_SetAxisPos(0, 0, 50000), 1);
    AdvanceClock(300);
    EXPECT_NE(Status(0) & QBC_AXIS_MOVE_RUNNING, 0);
    EXPECT_NEAR(Position(0), 25000, 300);
    AdvanceClock(290);
    EXPECT_NE(Status(0) & QBC_AXIS_MOVE_RUNNING, 0);
    AdvanceClock(200);
    EXPECT_EQ(Status(0) & QBC_AXIS_MOVE_RUNNING, 0);
    EXPECT_NE(Status(0) & QBC_AXIS_IN_POSITION, 0);
    EXPECT_EQ(Position(0), 50000);
    EXPECT_EQ(Lag(0), 0);
}

}  // namespace
