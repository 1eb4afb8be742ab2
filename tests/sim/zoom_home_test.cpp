#include "tests/sim/sim_fixture.h"

namespace {

using ZoomHomeTest = SimBoardTest;

constexpr int kZoom = 4;

// Waits in 10 ms ticks until the zoom status has all bits of 'bits'.
bool WaitForStatus(uint8_t bits, int max_ms = 20000) {
    for (int waited = 0; waited < max_ms; waited += 10) {
        uint8_t status = 0, error = 0;
        QBC_GetAxisStatus(0, kZoom, &status, &error);
        if ((status & bits) == bits) return true;
        AdvanceClock(10);
    }
    return false;
}

TEST_F(ZoomHomeTest, HomeSequenceFindsTheSwitchEdgeAsZero) {
    // The zoom's home switch is its negative limit, at 0 on its scale; the
    // zoom stands 10 mm (20000 counts) above it at power-up.
    ASSERT_EQ(QBC_SetAxisPos(0, kZoom, -100000), 1);
    ASSERT_TRUE(WaitForStatus(QBC_AXIS_IN_POSITION | QBC_AXIS_HARD_LIMIT_MINUS));
    int32_t on_switch = Position(kZoom);
    EXPECT_NEAR(on_switch, -20000, 500);

    // Off the switch, on to the park distance, then the board's own search.
    ASSERT_EQ(QBC_SetAxisPos(0, kZoom, on_switch + 100000), 1);
    AdvanceClock(100);
    EXPECT_EQ(Status(kZoom) & QBC_AXIS_HARD_LIMIT_MINUS, 0);
    ASSERT_EQ(QBC_SetAxisPos(0, kZoom, on_switch + 10000), 1);
    ASSERT_TRUE(WaitForStatus(QBC_AXIS_IN_POSITION));
    ASSERT_EQ(QBC_SetParam(0, 233, 3), 1);
    ASSERT_EQ(QBC_SetParam(0, 232, 0), 1);
    ASSERT_EQ(QBC_SetAxisVel(0, kZoom, 5000), 1);
    ASSERT_EQ(QBC_HomeAxis(0, kZoom), 1);
    EXPECT_EQ(Status(kZoom) & QBC_AXIS_HOME_FINISHED, 0);
    ASSERT_TRUE(WaitForStatus(QBC_AXIS_HOME_FINISHED | QBC_AXIS_IN_POSITION));

    // The counter now reads 0 at the switch edge.
    ASSERT_EQ(QBC_SetAxisVel(0, kZoom, 10000), 1);
    ASSERT_EQ(QBC_SetAxisPos(0, kZoom, 0), 1);
    ASSERT_TRUE(WaitForStatus(QBC_AXIS_IN_POSITION));
    AdvanceClock(200);
    EXPECT_EQ(Position(kZoom), 0);
    EXPECT_NEAR(sim::Board::StagePosition(kZoom), 0, 0.5);
    EXPECT_EQ(Status(kZoom) & QBC_AXIS_HARD_LIMIT_MINUS, 0);
}

TEST_F(ZoomHomeTest, HomeSearchStartingOnTheSwitchOnlyComesOffIt) {
    ASSERT_EQ(QBC_SetAxisPos(0, kZoom, -100000), 1);
    ASSERT_TRUE(WaitForStatus(QBC_AXIS_HARD_LIMIT_MINUS | QBC_AXIS_IN_POSITION));
    ASSERT_EQ(QBC_SetParam(0, 233, 3), 1);
    ASSERT_EQ(QBC_HomeAxis(0, kZoom), 1);
    ASSERT_TRUE(WaitForStatus(QBC_AXIS_HOME_FINISHED | QBC_AXIS_IN_POSITION));
    // Stopped just past the edge, within the brake distance of the slow run.
    EXPECT_GE(Position(kZoom), 0);
    EXPECT_LT(Position(kZoom), 100);
}

TEST_F(ZoomHomeTest, StopEndsTheSearchWithoutHomeFinished) {
    ASSERT_EQ(QBC_SetParam(0, 233, 3), 1);
    ASSERT_EQ(QBC_HomeAxis(0, kZoom), 1);
    AdvanceClock(100);
    ASSERT_EQ(QBC_StopAxis(0, kZoom), 1);
    ASSERT_TRUE(WaitForStatus(QBC_AXIS_IN_POSITION));
    EXPECT_EQ(Status(kZoom) & QBC_AXIS_HOME_FINISHED, 0);
}

}  // namespace
