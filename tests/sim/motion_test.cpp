#include <cmath>

#include "tests/sim/sim_fixture.h"

namespace {

using MotionTest = SimBoardTest;

// Factory X: 1000 counts/mm, 100 mm/s, 1000 mm/s/s.
constexpr int kX = 0;
constexpr int kY = 1;
constexpr int kZ = 2;

TEST_F(MotionTest, SingleAxisMoveTakesTrapezoidTimeAndEndsOnTarget) {
    // 50 mm: 0.1 s up to speed, 0.4 s at speed, 0.1 s down.
    ASSERT_EQ(QBC_SetAxisPos(0, kX, 50000), 1);
    AdvanceClock(300);
    EXPECT_NE(Status(kX) & QBC_AXIS_MOVE_RUNNING, 0);
    EXPECT_NEAR(Position(kX), 25000, 300);
    AdvanceClock(295);
    EXPECT_NE(Status(kX) & QBC_AXIS_MOVE_RUNNING, 0);
    AdvanceClock(200);
    EXPECT_EQ(Status(kX) & QBC_AXIS_MOVE_RUNNING, 0);
    EXPECT_NE(Status(kX) & QBC_AXIS_IN_POSITION, 0);
    EXPECT_EQ(Position(kX), 50000);
    EXPECT_EQ(Lag(kX), 0);
}

TEST_F(MotionTest, NewTargetWhileRunningCarriesOnFromThePresentSpeed) {
    // At full speed (100 mm/s, 25 mm along) toward 100 mm; a new target
    // further on the same way keeps the speed, one behind brakes first.
    struct Case {
        int32_t new_target;
        int32_t commanded_10_ms_later;  // about
        int settle_ms;                  // until the new target is reached
    };
    for (const Case& c : {Case{60000, 26000, 400}, Case{0, 25950, 600}}) {
        sim::Board::FactoryRestart();
        ASSERT_EQ(QBC_SetAxisPos(0, kX, 100000), 1);
        AdvanceClock(300);
        ASSERT_NEAR(sim::Board::CommandedPosition(kX), 25000, 100);
        ASSERT_EQ(QBC_SetAxisPos(0, kX, c.new_target), 1);
        AdvanceClock(10);
        EXPECT_NEAR(sim::Board::CommandedPosition(kX), c.commanded_10_ms_later, 60) << c.new_target;
        if (c.new_target == 0) {
            AdvanceClock(90);  // the brake takes 5 mm
            EXPECT_NEAR(sim::Board::CommandedPosition(kX), 30000, 100);
        }
        AdvanceClock(c.settle_ms + 200);
        EXPECT_EQ(sim::Board::CommandedPosition(kX), c.new_target);
        EXPECT_EQ(Status(kX), 0x05) << c.new_target;
    }
}

TEST_F(MotionTest, FollowingErrorGrowsWithSpeedAndIsGoneInPosition) {
    ASSERT_EQ(QBC_SetAxisPos(0, kX, 100000), 1);
    AdvanceClock(50);  // accelerating, half speed
    int32_t lag_half = Lag(kX);
    AdvanceClock(250);  // cruising at full speed
    int32_t lag_full = Lag(kX);
    EXPECT_GT(lag_half, 0);
    EXPECT_GT(lag_full, lag_half);
    EXPECT_NEAR(Position(kX) + Lag(kX), sim::Board::CommandedPosition(kX), 1);
    EXPECT_EQ(Status(kX) & QBC_AXIS_IN_POSITION, 0);
    AdvanceClock(2000);
    EXPECT_EQ(Lag(kX), 0);
    EXPECT_EQ(Status(kX) & (QBC_AXIS_IN_POSITION | QBC_AXIS_ACTIVE),
              QBC_AXIS_IN_POSITION | QBC_AXIS_ACTIVE);
}

TEST_F(MotionTest, SlowerPercentMakesSmallerLag) {
    ASSERT_EQ(QBC_SetAxisPos(0, kX, 100000), 1);
    AdvanceClock(400);
    int32_t lag_full = Lag(kX);
    AdvanceClock(3000);
    ASSERT_EQ(QBC_SetAxisVel(0, kX, 2500), 1);  // 25 % on firmware with velocity scale 100
    ASSERT_EQ(QBC_SetAxisPos(0, kX, 0), 1);
    AdvanceClock(400);
    EXPECT_NEAR(Lag(kX), -lag_full / 4, 2);
}

TEST_F(MotionTest, TargetWindowDecidesWhenTheSettlingAxisIsInPosition) {
    // The axis overshoots a little when it stops and the move runs until
    // it has come to rest; a wide window reports in position while it
    // settles (in position, active and move running: 0x0D), a narrow one
    // only later.
    for (int32_t window : {2, 200}) {
        sim::Board::FactoryRestart();
        ASSERT_EQ(QBC_SetParam(0, 60, window), 1);
        ASSERT_EQ(QBC_SetAxisPos(0, kX, 50000), 1);
        AdvanceClock(602);
        uint8_t expected = window == 200 ? 0x0D : 0x0C;
        EXPECT_EQ(Status(kX), expected) << "window " << window;
        AdvanceClock(500);
        EXPECT_EQ(Status(kX), 0x05) << "window " << window;
    }
}

TEST_F(MotionTest, VelocityPercentFollowsTheFirmwareVelocityScale) {
    // Firmware above 0.2.0.10 (version word 0x2000A) takes percent x 100,
    // older firmware percent.
    struct Case {
        uint8_t firmware[4];
        uint16_t half_speed;
    };
    for (const Case& c : {Case{{2, 6, 7, 3}, 5000}, Case{{0, 2, 0, 10}, 50}}) {
        sim::Board::FactoryRestart();
        sim::Board::SetFirmware(c.firmware[0], c.firmware[1], c.firmware[2], c.firmware[3]);
        if (c.firmware[0] == 0) {
            ASSERT_EQ(QBC_SetParam(0, 61, 100), 1);  // 100 mm/s in mm/s
        }
        ASSERT_EQ(QBC_SetAxisVel(0, kX, c.half_speed), 1);
        ASSERT_EQ(QBC_SetAxisPos(0, kX, 50000), 1);
        // At 50 mm/s: 0.05 s ramps, 0.95 s at speed: 1.05 s in all.
        AdvanceClock(1040);
        EXPECT_LT(sim::Board::CommandedPosition(kX), 50000);
        AdvanceClock(20);
        EXPECT_EQ(sim::Board::CommandedPosition(kX), 50000);
    }
}

TEST_F(MotionTest, HardwareLimitStopsTheAxisAndReportsItsSwitch) {
    // X travels from 20 mm below to 420 mm above its scale zero and stands
    // at 150 mm at power-up, where its counter starts at 0.
    ASSERT_EQ(QBC_SetAxisPos(0, kX, 1000000000), 1);
    AdvanceClock(6000);
    uint8_t status = Status(kX);
    EXPECT_NE(status & QBC_AXIS_HARD_LIMIT_PLUS, 0);
    EXPECT_EQ(status & QBC_AXIS_MOVE_RUNNING, 0);
    EXPECT_NE(status & QBC_AXIS_IN_POSITION, 0);  // a stop at a switch ends the move
    EXPECT_NEAR(Position(kX), 270000, 300);       // just past the switch
    EXPECT_NEAR(sim::Board::StagePosition(kX), 420000, 300);
    // Further into the switch nothing moves; away from it the axis runs.
    ASSERT_EQ(QBC_SetAxisPos(0, kX, 300000), 1);
    int32_t stopped = Position(kX);
    AdvanceClock(100);
    EXPECT_EQ(Position(kX), stopped);
    ASSERT_EQ(QBC_SetAxisPos(0, kX, 0), 1);
    AdvanceClock(100);
    EXPECT_EQ(Status(kX) & QBC_AXIS_HARD_LIMIT_PLUS, 0);
}

TEST_F(MotionTest, SoftwareFencesStopTheAxisAtTheFence) {
    struct Case {
        int32_t target;
        int fence_param;
        int32_t fence;
        uint8_t bit;
    };
    for (const Case& c : {Case{60000, 68, 20000, QBC_AXIS_SOFT_LIMIT_PLUS},
                          Case{-60000, 69, -20000, QBC_AXIS_SOFT_LIMIT_MINUS}}) {
        sim::Board::FactoryRestart();
        ASSERT_EQ(QBC_SetParam(0, c.fence_param + 40 * kY, c.fence), 1);
        ASSERT_EQ(QBC_SetAxisPos(0, kY, c.target), 1);
        AdvanceClock(2000);
        uint8_t status = Status(kY);
        EXPECT_NE(status & c.bit, 0);
        EXPECT_NE(status & QBC_AXIS_IN_POSITION, 0);
        EXPECT_EQ(Position(kY), c.fence);
        EXPECT_EQ(status & (QBC_AXIS_HARD_LIMIT_PLUS | QBC_AXIS_HARD_LIMIT_MINUS), 0);
    }
    // Opening the fence again lets the axis leave it.
    ASSERT_EQ(QBC_SetParam(0, 69 + 40 * kY, -1000000000), 1);
    EXPECT_EQ(Status(kY) & QBC_AXIS_SOFT_LIMIT_MINUS, 0);
}

TEST_F(MotionTest, FollowingErrorPastTheLimitLatchesUntilClearedOrTheNextMove) {
    const auto run_into_the_limit = [this] {
        ASSERT_EQ(QBC_SetParam(0, 66, 50), 1);  // X following-error limit, counts
        ASSERT_EQ(QBC_SetAxisPos(0, kX, Position(kX) + 100000), 1);
        AdvanceClock(500);
        ASSERT_EQ(Error(kX) & QBC_AXIS_ERROR_FOLLOWING, QBC_AXIS_ERROR_FOLLOWING);
        ASSERT_EQ(QBC_SetParam(0, 66, 2000), 1);
    };
    run_into_the_limit();
    int32_t stopped = Position(kX);
    EXPECT_LT(stopped, 10000);
    AdvanceClock(500);
    // The error latches: the axis stands, yet is not in position.
    EXPECT_EQ(Position(kX), stopped);
    EXPECT_EQ(Error(kX), QBC_AXIS_ERROR_FOLLOWING);
    EXPECT_EQ(Status(kX) & (QBC_AXIS_IN_POSITION | QBC_AXIS_MOVE_RUNNING), 0);
    // The clear ends it where the axis stands.
    ASSERT_EQ(QBC_ClearAxisError(0, 1 << kX), 1);
    EXPECT_EQ(Error(kX), 0);
    EXPECT_NE(Status(kX) & QBC_AXIS_IN_POSITION, 0);

    // So does the next move (a scan reversed after a hard stop, a goto's
    // retry): it runs, and is judged on its own lag.
    run_into_the_limit();
    stopped = Position(kX);
    EXPECT_EQ(QBC_SetAxisPos(0, kX, stopped - 1000), 1);
    AdvanceClock(500);
    EXPECT_EQ(Position(kX), stopped - 1000);
    EXPECT_EQ(Error(kX), 0);
    EXPECT_NE(Status(kX) & QBC_AXIS_IN_POSITION, 0);
}

TEST_F(MotionTest, OtherAxisErrorsHoldTheAxisUntilCleared) {
    for (uint8_t error : {QBC_AXIS_ERROR_MOTION_MONITOR, QBC_AXIS_ERROR_OVER_CURRENT,
                          QBC_AXIS_ERROR_PROBE_RETRACT}) {
        sim::Board::FactoryRestart();
        sim::Board::RaiseAxisError(kY, error);
        EXPECT_EQ(QBC_SetAxisPos(0, kY, 1000), 0) << int(error);
        EXPECT_EQ(QBC_SetAxisPosLin(0, 0, 1000, 0, 0, 10000), 0) << int(error);
        EXPECT_EQ(Error(kY), error);
        ASSERT_EQ(QBC_ClearAxisError(0, 1 << kY), 1);
        EXPECT_EQ(QBC_SetAxisPos(0, kY, 1000), 1) << int(error);
    }
}

TEST_F(MotionTest, EmergencyStopHoldsEveryAxisUntilReleasedAndCleared) {
    ASSERT_EQ(QBC_SetAxisPos(0, kY, 100000), 1);
    AdvanceClock(200);
    sim::Board::RaiseSystemFault(QBC_SYSTEM_EMERGENCY_STOP);
    int32_t stopped = Position(kY);
    AdvanceClock(500);
    EXPECT_EQ(Position(kY), stopped);
    uint32_t system = 0;
    ASSERT_EQ(QBC_GetSystemStatus(0, &system), 1);
    EXPECT_EQ(system & QBC_SYSTEM_EMERGENCY_STOP, QBC_SYSTEM_EMERGENCY_STOP);
    for (int axis = 0; axis < QBC_AXIS_COUNT; ++axis) EXPECT_EQ(Error(axis), QBC_AXIS_ERROR_ESTOP);
    QBC_ClearAxisError(0, 0x1F);
    EXPECT_EQ(Error(kY), QBC_AXIS_ERROR_ESTOP);  // the input is still active
    sim::Board::ClearSystemFault(QBC_SYSTEM_EMERGENCY_STOP);
    QBC_ClearAxisError(0, 0x1F);
    EXPECT_EQ(Error(kY), 0);
}

TEST_F(MotionTest, LinearMoveBringsAllAxesToTheirTargetsTogether) {
    ASSERT_EQ(QBC_SetAxisPosLin(0, 30000, 40000, -10000, 5000, 10000), 1);
    AdvanceClock(300);
    // Every axis has covered the same share of its way.
    double share_x = Position(kX) / 30000.0;
    EXPECT_NEAR(Position(kY) / 40000.0, share_x, 0.02);
    EXPECT_NEAR(Position(kZ) / -10000.0, share_x, 0.02);
    AdvanceClock(2000);
    EXPECT_EQ(Position(kX), 30000);
    EXPECT_EQ(Position(kY), 40000);
    EXPECT_EQ(Position(kZ), -10000);
    EXPECT_EQ(Position(3), 5000);
}

TEST_F(MotionTest, CircleRunsOnItsRadiusAndEndsOppositeTheStart) {
    // Radius 10 mm from angle 0 through 180 degrees at 100 %.
    ASSERT_EQ(QBC_SetAxisPosCircle(0, 10000, 0.0, 180.0, 0, 10000, 0.0, 0.0), 1);
    AdvanceClock(150);
    double x = Position(kX) + 10000.0;  // relative to the centre
    double y = Position(kY);
    EXPECT_NEAR(std::hypot(x, y), 10000, 200);
    EXPECT_GT(y, 1000);
    AdvanceClock(2000);
    EXPECT_EQ(Position(kX), -20000);
    EXPECT_EQ(Position(kY), 0);
    EXPECT_EQ(Position(kZ), 0);
}

TEST_F(MotionTest, HelixFeedsAlongTheTiltedNormal) {
    // Full turn with 5 mm feed in a plane pitched 90 degrees: the circle
    // lies in X/Z and the feed runs along -Y.
    ASSERT_EQ(QBC_SetAxisPosCircle(0, 5000, 0.0, 360.0, 5000, 10000, 90.0, 0.0), 1);
    AdvanceClock(3000);
    EXPECT_EQ(Position(kX), 0);
    EXPECT_EQ(Position(kY), -5000);
    EXPECT_EQ(Position(kZ), 0);
}

TEST_F(MotionTest, StopDeceleratesAndClearCountZeroesTheCounter) {
    ASSERT_EQ(QBC_SetAxisPos(0, kX, 100000), 1);
    AdvanceClock(300);
    ASSERT_EQ(QBC_StopAxis(0, kX), 1);
    int32_t at_stop = Position(kX);
    AdvanceClock(1000);
    int32_t rest = Position(kX);
    // From 100 mm/s at 1000 mm/s/s the brake takes 5 mm.
    EXPECT_NEAR(rest - at_stop, 5000, 400);
    EXPECT_NE(Status(kX) & QBC_AXIS_IN_POSITION, 0);
    ASSERT_EQ(QBC_ClearCount(0, 1 << kX), 1);
    EXPECT_EQ(Position(kX), 0);
    int32_t latch = -1;
    ASSERT_EQ(QBC_SetLatchMode(0, kX, 0, 1), 1);
    ASSERT_EQ(QBC_GetLatchReg(0, kX, 0, &latch), 1);
    EXPECT_EQ(latch, 0);
    // Switched off, the latch keeps the last position it showed.
    ASSERT_EQ(QBC_SetAxisPos(0, kX, 1000), 1);
    AdvanceClock(1000);
    ASSERT_EQ(QBC_SetLatchMode(0, kX, 0, 0), 1);
    ASSERT_EQ(QBC_SetAxisPos(0, kX, 3000), 1);
    AdvanceClock(1000);
    ASSERT_EQ(QBC_GetLatchReg(0, kX, 0, &latch), 1);
    EXPECT_EQ(latch, 1000);
}

TEST_F(MotionTest, CountDirectionReversesTheCounterNotTheStage) {
    ASSERT_EQ(QBC_SetParam(0, 20, 1 << kX), 1);
    ASSERT_EQ(QBC_SetAxisPos(0, kX, 10000), 1);
    AdvanceClock(1000);
    EXPECT_EQ(Position(kX), 10000);
    EXPECT_NEAR(sim::Board::StagePosition(kX), 140000, 1);
}

TEST_F(MotionTest, WrongMotorAndSwitchWiringShowTheirSymptoms) {
    // A motor set up reversed drives the loop away: a following error.
    ASSERT_EQ(QBC_SetParam(0, 56 + 40 * kY, 1), 1);
    ASSERT_EQ(QBC_SetAxisPos(0, kY, 10000), 1);
    AdvanceClock(500);
    EXPECT_EQ(Error(kY), QBC_AXIS_ERROR_FOLLOWING);
    // Switches set up active low read made all along the travel, and the
    // axis moves in neither direction.
    ASSERT_EQ(QBC_SetParam(0, 57 + 40 * kZ, 2), 1);
    uint8_t limits = QBC_AXIS_HARD_LIMIT_PLUS | QBC_AXIS_HARD_LIMIT_MINUS;
    EXPECT_EQ(Status(kZ) & limits, limits);
    ASSERT_EQ(QBC_SetAxisPos(0, kZ, 10000), 1);
    AdvanceClock(500);
    EXPECT_LT(Position(kZ), 100);
    // Swapped switches report the one at the end of travel as the other.
    ASSERT_EQ(QBC_SetParam(0, 57 + 40 * kZ, 1), 1);
    ASSERT_EQ(QBC_SetAxisPos(0, kZ, -1000000), 1);
    AdvanceClock(3000);
    EXPECT_EQ(Status(kZ) & limits, QBC_AXIS_HARD_LIMIT_PLUS);
}

TEST_F(MotionTest, DisabledMotorRefusesMoves) {
    ASSERT_EQ(QBC_SetParam(0, 64 + 40 * 3, 0), 1);
    EXPECT_EQ(QBC_SetAxisPos(0, 3, 1000), 0);
    EXPECT_EQ(Status(3) & QBC_AXIS_ACTIVE, 0);
}

TEST_F(MotionTest, ZeroVelocityRefusesMovesWhileNoneSentMeansFullSpeed) {
    // A move to where the axis stands ends at once.
    ASSERT_EQ(QBC_SetAxisPos(0, kY, 0), 1);
    AdvanceClock(1);
    EXPECT_EQ(Status(kY), 0x05);
    EXPECT_EQ(QBC_SetAxisPos(0, kY, 1000), 1);  // nothing sent yet: 100 %
    ASSERT_EQ(QBC_SetAxisVel(0, kZ, 0), 1);
    EXPECT_EQ(QBC_SetAxisPos(0, kZ, 1000), 0);
    EXPECT_EQ(QBC_SetAxisPosLin(0, 0, 0, 0, 0, 0), 0);
    AdvanceClock(1000);
    EXPECT_EQ(Position(kZ), 0);
    EXPECT_EQ(Position(kY), 1000);
}

}  // namespace
