// The continuous goto's decisions and its engine without widgets.
#include "motion/continuous_goto.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "controller/board_connection.h"
#include "controller/qbc140.h"
#include "infra/clock.h"
#include "motion/goto_memory.h"
#include "params/params.h"
#include "params/shell_state.h"
#include "sim/board_control.h"
#include "tests/support/board_test.h"

namespace {

// Active without the in-position bit means that the axis is still on its way.
constexpr uint8_t kActive = QBC_AXIS_ACTIVE;
constexpr uint8_t kInPosition = QBC_AXIS_IN_POSITION | QBC_AXIS_ACTIVE;  // 0x05

// An inactive axis is always ready in these cases. An active one needs the in-position bit, and
// with wait_for_move it also needs bit 0x08 clear: 0x0D is 0x08 + 0x04 + 0x01, so it passes
// without the wait and fails with it. Being over the limit lets an axis through that has not
// arrived.
TEST(ContinuousGotoRules, ReadyRule) {
    struct Case {
        uint8_t status;
        bool wait_for_move;
        bool over_limit;
        bool ready;
    };
    // clang-format off
    const Case cases[] = {
        {0x05, false, false, true},
        {0x0D, false, false, true},   // in position, move still running
        {0x0D, true,  false, false},  // ... not with WaitForMoveCompleteBeforeNextGoto
        {0x05, true,  false, true},
        {0x04, false, false, false},  // active, on its way
        {0x04, false, true,  true},   // above the limit unreported: does not hold up
        {0x08, true,  false, true},   // not active, whatever else
        {0x00, false, false, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The cast to int makes the trace print a number, since a uint8_t would be streamed as a
        // character.
        SCOPED_TRACE(testing::Message() << int(c.status) << " " << c.wait_for_move);
        EXPECT_EQ(IsAxisReady(c.status, InPositionMask(c.wait_for_move), c.over_limit), c.ready);
    }
}

// A retry needs three things together: Random mode, error exactly 0x02 and no retry made yet.
// Other errors on an active axis stop the run, and an inactive axis gives None even with error
// bits set.
TEST(ContinuousGotoRules, AxisFaults) {
    using A = AxisFaultAction;
    struct Case {
        uint8_t status;
        uint8_t error;
        GotoMode mode;
        int retries;
        A action;
    };
    // clang-format off
    const Case cases[] = {
        {0x04, 0x02, GotoMode::Random, 0, A::Retry},  // following error alone: one retry
        {0x04, 0x02, GotoMode::Random, 1, A::Stop},   // ... not a second in the same step
        {0x04, 0x02, GotoMode::Fixed,  0, A::Stop},
        {0x04, 0x03, GotoMode::Random, 0, A::Stop},   // with the motion monitor
        {0x04, 0x80, GotoMode::Random, 0, A::Stop},   // E-stop
        {0x05, 0x00, GotoMode::Random, 0, A::None},
        {0x00, 0x02, GotoMode::Random, 0, A::None},   // not active: never a fault
        {0x08, 0x84, GotoMode::Fixed,  0, A::None},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.status) << "/" << int(c.error));
        EXPECT_EQ(DecideAxisFault(c.status, c.error, c.mode, c.retries), c.action);
    }
}

// The limit itself is still allowed: 2000 passes and 2001 does not, in either direction. Error bit
// 0x02 means that the board has reported the lag already, while other error bits, such as 0x01, do
// not count as a report.
TEST(ContinuousGotoRules, OverLimitNeedsAnActiveAxisAndAnUnreportedLag) {
    EXPECT_TRUE(IsOverLimit(kActive, 0, 2001, 2000));
    EXPECT_TRUE(IsOverLimit(kActive, 0x01, -2001, 2000));
    EXPECT_FALSE(IsOverLimit(kActive, 0, 2000, 2000));
    EXPECT_FALSE(IsOverLimit(kActive, 0x02, 5000, 2000));  // reported
    EXPECT_FALSE(IsOverLimit(0x00, 0, 5000, 2000));        // not active
    // The magnitude of INT32_MIN does not fit in an int32_t, so a plain 32-bit absolute value
    // would overflow here.
    EXPECT_TRUE(IsOverLimit(kActive, 0, INT32_MIN, 2000));
}

TEST(ContinuousGotoRules, RandomTargetsLieBetweenZeroAndTheTarget) {
    // Two 15-bit draws joined together give at most 2^30 - 1, and the draw counts as a fraction of
    // 2^30.
    constexpr uint32_t kLargest = 32767u * 32768u + 32767u;
    EXPECT_EQ(RandomStepTarget(10.0f, 0, 1000), 0);
    // 10 mm is 10000 counts, and the largest draw gives a hair less, which is cut to 9999. The
    // target itself is therefore never reached.
    EXPECT_EQ(RandomStepTarget(10.0f, kLargest, 1000), 9999);
    EXPECT_EQ(RandomStepTarget(-10.0f, kLargest, 1000), -9999);
    EXPECT_EQ(RandomStepTarget(10.0f, 1u << 29, 1000), 5000);  // u = 0.5
    SeedGotoRandom(12345);
    for (int i = 0; i < 1000; ++i) {
        const int first = NextGotoRandom();
        const int second = NextGotoRandom();
        ASSERT_GE(first, 0);
        ASSERT_LE(second, 32767);
        // The first draw supplies the upper 15 bits and the second the lower 15. With a target of
        // -3 mm the result must lie above -3000 and may be 0.
        const int32_t target =
            RandomStepTarget(-3.0f, static_cast<uint32_t>(first) * 32768u + second, 1000);
        ASSERT_LE(target, 0);
        ASSERT_GT(target, -3000);
    }
}

// The engine's tick steps on given readings, against the simulated board.
class ContinuousGotoEngine : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        OpenBoardAsAtStartUp();
        IsQBCBoardLoaded(true);  // as the main window's first tick: velocity scale 100
        TakeLog();
    }

    // The argument order differs from the struct's, which is position, lag, status, error. The
    // error is fixed at 0.
    static GotoAxisReading Reading(uint8_t status, int32_t lag = 0, int32_t position = 0) {
        return {position, lag, status, 0};
    }
};

// Fixed mode alternates between zero and the targets. The first step goes to zero because the
// start has already sent the axes to their targets, and the second goes out again.
TEST_F(ContinuousGotoEngine, AStepLogsItsLineAndClearsTheMaxima) {
    g_target_mm[0] = 3.0f;
    g_target_mm[1] = -1.5f;
    g_target_mm[2] = 0.25f;
    g_target_mm[3] = 0.0f;
    StartContinuousGoto(GotoMode::Fixed);
    ASSERT_TRUE(g_goto_running);
    // A value other than zero is planted here so that the clearing at the step can be seen.
    g_max_lag[1] = 77;
    AdvanceClock(1500);
    const GotoAxisReading axes[kGotoAxes] = {Reading(0x05), Reading(0x0D), Reading(0x05),
                                             Reading(0x00)};
    TakeLog();
    AdvanceContinuousGoto(GotoMode::Fixed, axes, 0);
    // Back to zero: the four targets equal their last goto targets. X is
    // still at 3 mm when the line is written.
    const std::vector<std::string> first = Starting(TakeLog(), "0,time,");
    // The two numbers after "time" are the milliseconds since the last step and since the start:
    // 1500,1500 here, then 2000,3500 for the second step.
    ASSERT_EQ(first.size(), 1u);
    const std::string head =
        "0,time,1500,1500,target,0.0000,0.0000,0.0000,status,0x05,0x0D,0x05,probe,0x00,xpos,";
    ASSERT_TRUE(first[0].starts_with(head)) << first[0];
    // stod reads the number right after the head and ignores whatever follows it. The tolerance
    // allows for X standing a count or two off 3 mm.
    EXPECT_NEAR(std::stod(first[0].substr(head.size())), 3.0, 0.002);
    EXPECT_EQ(g_cycle_count, 1);
    EXPECT_EQ(g_max_lag[1], 0);
    AdvanceClock(2000);
    AdvanceContinuousGoto(GotoMode::Fixed, axes, 0);
    const std::vector<std::string> second = Starting(TakeLog(), "1,time,");
    ASSERT_EQ(second.size(), 1u);
    EXPECT_TRUE(second[0].starts_with("1,time,2000,3500,target,3.0000,-1.5000,0.2500,"))
        << second[0];
}

// Two conditions are tried separately. First the run is on but Y (0x04) is active and not in
// position; then all four axes are ready but the run is off. Neither call may log a step or raise
// the cycle count.
TEST_F(ContinuousGotoEngine, NothingHappensWhileAnAxisIsOnItsWayOrTheRunStopped) {
    StartContinuousGoto(GotoMode::Fixed);
    const GotoAxisReading moving[kGotoAxes] = {Reading(0x05), Reading(0x04), Reading(0x05),
                                               Reading(0x05)};
    TakeLog();
    AdvanceContinuousGoto(GotoMode::Fixed, moving, 0);
    g_goto_running = false;
    const GotoAxisReading ready[kGotoAxes] = {Reading(0x05), Reading(0x05), Reading(0x05),
                                              Reading(0x05)};
    AdvanceContinuousGoto(GotoMode::Fixed, ready, 0);
    EXPECT_TRUE(Starting(TakeLog(), "0,time,").empty());
    EXPECT_EQ(g_cycle_count, 0);
}

TEST_F(ContinuousGotoEngine, AnUnreportedFollowingErrorIsDumpedAfterFiveTicksAndLoggedAtTheStep) {
    StartContinuousGoto(GotoMode::Fixed);
    // The limit is taken from the parameters rather than written as a number, so limit + 1 is the
    // smallest lag that counts, whatever the default is.
    const int32_t limit = g_params[66];
    // X above the limit, Y still on its way: no step, the count grows.
    const GotoAxisReading held[kGotoAxes] = {Reading(kActive, limit + 1, 1234), Reading(0x04),
                                             Reading(0x05), Reading(0x05)};
    TakeLog();
    int dumps = 0;
    for (int tick = 1; tick <= 6; ++tick) {
        AdvanceContinuousGoto(GotoMode::Fixed, held, 0);
        // TakeLog in each round isolates the lines of one tick. The dump comes when the count
        // equals kOverLimitDumpTicks, not from then on, so the sixth tick adds none although the
        // count goes on to 6.
        const auto dumped = Starting(TakeLog(), "Logging past 20").size();
        EXPECT_EQ(dumped, tick == kOverLimitDumpTicks ? 1u : 0u) << tick;
        dumps += static_cast<int>(dumped);
    }
    EXPECT_EQ(dumps, 1);
    EXPECT_EQ(g_goto_engine.over_limit_counts[0], 6);
    // Y arrives: X's mark lets the step go, with its line.
    const GotoAxisReading ready[kGotoAxes] = {Reading(kActive, limit + 1, 1234), Reading(0x05),
                                              Reading(0x05), Reading(0x05)};
    // X still lacks the in-position bit, but its lag above the limit no longer holds up the step
    // once Y is in position. The 0x40 is the system status, which the line shows in hexadecimal.
    AdvanceContinuousGoto(GotoMode::Fixed, ready, 0x40);
    // The line shows the step target the axis was on its way to (5 mm).
    char line[160];
    std::snprintf(line, sizeof line,
                  "Unreported following error:axis,0,pos,1234,target,5000,status,04,error,00,"
                  "lag,%d,sytem_status,40",
                  limit + 1);
    // The log is kept in a variable because taking it empties it, and two checks need the same
    // lines.
    const std::vector<std::string> log = TakeLog();
    EXPECT_TRUE(Has(log, line)) << line;
    EXPECT_EQ(Starting(log, "0,time,").size(), 1u);
    // The step also starts the count afresh, so a later lag has to last its own five ticks before
    // it is dumped.
    EXPECT_EQ(g_goto_engine.over_limit_counts[0], 0);
}

// ChooseNextStepTargets is called directly, so no readings or arrival are involved. Starting from
// phase 1, steps to zero and steps to a random target take turns.
TEST_F(ContinuousGotoEngine, RandomStepsFollowTheBackToZeroPhase) {
    g_target_mm[0] = 10.0f;
    StartContinuousGoto(GotoMode::Random);
    g_goto_engine.back_to_zero_phase = 1;
    std::vector<bool> zero;
    for (int step = 0; step < 4; ++step) {
        ChooseNextStepTargets(GotoMode::Random);
        zero.push_back(g_goto_engine.step_targets[0] == 0);
    }
    EXPECT_EQ(zero, (std::vector<bool>{true, false, true, false}));
}

}  // namespace
