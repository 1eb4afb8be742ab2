// The main window's tick and test sequences against the simulated board.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <regex>

#include "app/board_commands.h"
#include "app/main_tick.h"
#include "app/readouts.h"
#include "app/startup.h"
#include "app/test_sequences.h"
#include "controller/board_connection.h"
#include "controller/motion_primitives.h"
#include "controller/qbc140.h"
#include "infra/clock.h"
#include "motion/goto_memory.h"
#include "params/params.h"
#include "params/shell_state.h"
#include "sim/board_control.h"
#include "tests/app/shell_fixture.h"

namespace {

// Reads the loop data of board 0 and takes the first value, the commanded target in counts.
int32_t BoardTarget(int axis) {
    int32_t data[QBC_LOOP_DATA_COUNT] = {};
    QBC_GetAxisLoopData(0, axis, data);
    return data[0];
}

// The call delivers the error byte together with the status; only the status is passed on.
uint8_t AxisStatus(int axis) {
    uint8_t status = 0;
    uint8_t error = 0;
    QBC_GetAxisStatus(0, axis, &status, &error);
    return status;
}

// Opens the simulated board as the start-up does, then drops the log of that start-up, so that the
// log counts in the tests cover only their own lines. The tick under test and the texts of its
// last run are kept here.
class OpenedBoard : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        BoardVersionTexts versions;
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a board that
        // did not open.
        ASSERT_TRUE(OpenBoardAndReadState(versions));
        ApplyStartupDefaults();
        TakeLog();
    }

    // Runs main-window ticks, 10 ms apart, for `ms` milliseconds.
    void RunTicks(int ms) {
        // The clock moves before each tick, so the tick sees the new time. A length that is no
        // multiple of 10 is rounded up: 15 ms runs two ticks.
        for (int t = 0; t < ms; t += 10) {
            AdvanceClock(10);
            // Each tick gets fresh texts, so an optional text in `last` is set only if the very
            // last tick produced it.
            TickTexts texts;
            tick.Run(texts);
            last = texts;
        }
    }
    // Ticks until the selected axis is in position (at most 20 s).
    void TickUntilInPosition() {
        // The status is checked before the first tick, so nothing runs if the axis is already in
        // position. The limit is simulated time and keeps a stuck axis from hanging the test.
        for (int t = 0; t < 20000 && !(AxisStatus(g_radio_last) & QBC_AXIS_IN_POSITION); t += 10) {
            RunTicks(10);
        }
        // This ends only the helper; the calling test is marked as failed but goes on.
        ASSERT_TRUE(AxisStatus(g_radio_last) & QBC_AXIS_IN_POSITION);
    }

    MainTick tick;
    TickTexts last;
};

// A zoom control without any behaviour of its own: the state changes only when the test or the
// sequence sets it, and each home request is counted.
class FakeZoom : public ZoomControl {
public:
    int32_t State() const override { return state; }
    void SetState(int32_t value) override { state = value; }
    void Home() override { ++homes; }

    int32_t state = 0;
    int homes = 0;
};

}  // namespace

TEST_F(ShellFixture, TickDoesNothingWithoutAnInstalledBoard) {
    MainTick tick;
    TickTexts texts;
    // The counter must stay at 0 and the texts empty, so the tick has to give up before it touches
    // its readouts.
    EXPECT_FALSE(tick.Run(texts));
    EXPECT_EQ(tick.readouts().tick_counter, 0);
    EXPECT_TRUE(texts.position.empty());
    EXPECT_FALSE(texts.status_button.has_value());
}

TEST_F(OpenedBoard, GotoToggleAlternatesBetweenTargetAndZero) {
    g_target_mm[0] = 5.0f;
    GotoToggle(0, kMarkerGotoButton);
    // 5 mm at 1000 counts per mm is 5000 counts. The three toggles go out, back and out again, and
    // the remembered target follows in mm.
    EXPECT_EQ(BoardTarget(0), 5000);
    EXPECT_EQ(g_last_target[0], 5.0f);
    GotoToggle(0, kMarkerGotoButton);
    EXPECT_EQ(BoardTarget(0), 0);
    EXPECT_EQ(g_last_target[0], 0.0f);
    GotoToggle(0, kMarkerGotoButton);
    EXPECT_EQ(BoardTarget(0), 5000);
    EXPECT_EQ(Starting(TakeLog(), "    goto target"),
              (std::vector<std::string>{"    goto target5000", "    goto target0",
                                        "    goto target5000"}));
}

TEST_F(OpenedBoard, GotoToggleAddsTheReadoutZerosAndSurvivesAZeroResolution) {
    RunTicks(50);
    ZeroReadout(1);  // Y reads 0 here
    // The zero is read back instead of being assumed; the step target is added to it, so 2 mm ends
    // at zero + 2000.
    const int32_t zero = g_offset[1];
    g_target_mm[1] = 2.0f;
    GotoToggle(1, nullptr);
    EXPECT_EQ(BoardTarget(1), zero + 2000);

    StoreParam(AxisParam(kParamCountsPerMm, 1), 0);
    // The recompute has to follow the store, so that the resolution is derived from the new value
    // of 0.
    RecomputeResolution();
    g_target_mm[1] = 3.0f;
    GotoToggle(1, nullptr);
    EXPECT_EQ(BoardTarget(1), zero);  // no resolution: step target 0
}

TEST_F(OpenedBoard, ReadoutsShowPositionAndKeepTheLargestFollowingError) {
    g_units = DisplayUnits::Millimetre;
    g_target_mm[0] = 12.7f;
    GotoToggle(0, nullptr);
    int32_t largest = 0;
    for (int t = 0; t < 20000 && !(AxisStatus(0) & QBC_AXIS_IN_POSITION); t += 10) {
        RunTicks(10);
        int32_t lag = 0;
        QBC_GetAxisLag(0, 0, &lag);
        // The comparison is by magnitude but the signed value is kept, as the readout is expected
        // to do. The lag is read after each tick without moving the clock, so both see the same
        // value.
        if (std::abs(lag) > std::abs(largest)) largest = lag;
    }
    // A largest lag of 0 would also equal a maximum that was never recorded.
    ASSERT_NE(largest, 0);
    EXPECT_EQ(g_max_lag[0], largest);
    // Time to come to rest, so that the text of the last tick and a fresh reading of the board
    // agree.
    RunTicks(500);
    EXPECT_EQ(last.position, FormatReadoutLength(RelativeCounts(0, ReadAxisCounts(0)), 0));
    EXPECT_NEAR(std::atof(last.position.c_str()), 12.7, 0.003);
    EXPECT_EQ(last.axis_position[0], last.position);
    EXPECT_EQ(g_max_lag[0], largest);  // kept until the next toggle
    GotoToggle(0, nullptr);
    // The toggle itself clears the maximum; no tick has run since.
    EXPECT_EQ(g_max_lag[0], 0);
}

TEST_F(OpenedBoard, StatusButtonBlinksWithTheFaultCount) {
    RunTicks(300);  // 30 ticks with nothing to count
    EXPECT_FALSE(last.status_button.has_value());
    // Three flash error bits of the system status.
    sim::Board::RaiseSystemFault(0x100 | 0x200 | 0x1000);
    RunTicks(150);  // tick 45
    EXPECT_EQ(last.status_button.value_or(""), "Status");
    // Ticks 46 to 59: the last of them brings no text, since the button text comes only on the
    // ticks where it changes.
    RunTicks(140);
    EXPECT_FALSE(last.status_button.has_value());
    RunTicks(10);  // tick 60
    EXPECT_EQ(last.status_button.value_or(""), "(3)");

    // Once the counter has wrapped to negative values the button still
    // blinks, and the velocity is still sampled.
    tick.readouts().tick_counter = std::numeric_limits<int32_t>::max();
    std::vector<std::string> texts;
    int velocity_samples = 0;
    // Sixty ticks in a row contain exactly four multiples of 15, wherever the counter starts. Two
    // of them are multiples of 30 and show the count, the other two show "Status", and all four
    // sample the velocity.
    for (int i = 0; i < 60; ++i) {
        RunTicks(10);
        if (last.status_button) texts.push_back(*last.status_button);
        if (last.velocity) ++velocity_samples;
    }
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "(3)"), 2);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Status"), 2);
    EXPECT_EQ(velocity_samples, 4);
}

TEST_F(OpenedBoard, VelocityIsSampledEveryFifteenTicks) {
    g_units = DisplayUnits::Millimetre;
    RunTicks(150);  // tick 15: first reference
    ASSERT_TRUE(last.velocity.has_value());
    // This ends on tick 29, one short of the next sample.
    RunTicks(140);
    EXPECT_FALSE(last.velocity.has_value());
    RunTicks(10);
    EXPECT_EQ(last.velocity.value_or(""), "0.0000");  // standing still
    g_target_mm[0] = 100.0f;
    GotoToggle(0, nullptr);
    // Sixty ticks from tick 30 end on tick 90, again a multiple of 15, so `last` holds a sample. A
    // move of 100 mm at 100 mm/s takes at least a second, so the axis is still travelling after
    // 600 ms.
    RunTicks(600);
    ASSERT_TRUE(last.velocity.has_value());
    EXPECT_NEAR(std::atof(last.velocity->c_str()), 100.0, 1.0);  // P061 = 100 mm/s
}

TEST_F(OpenedBoard, ContinuousGotoDwellsOneSecondBetweenSteps) {
    g_target_mm[0] = 3.0f;
    tick.continuous_goto().Start(0);
    EXPECT_EQ(tick.continuous_goto().state(), ContinuousGotoState::Moving);
    EXPECT_EQ(BoardTarget(0), 3000);
    TickUntilInPosition();
    // The tick that finds the axis in position also starts the dwell, so the state has changed
    // when the helper returns.
    EXPECT_EQ(tick.continuous_goto().state(), ContinuousGotoState::Dwelling);
    // 980 ms is still inside the dwell; the 20 ms further down complete the second, and the next
    // move goes to 0.
    RunTicks(980);
    EXPECT_EQ(tick.continuous_goto().state(), ContinuousGotoState::Dwelling);
    EXPECT_EQ(BoardTarget(0), 3000);
    RunTicks(20);
    EXPECT_EQ(tick.continuous_goto().state(), ContinuousGotoState::Moving);
    EXPECT_EQ(BoardTarget(0), 0);
    TickUntilInPosition();
    RunTicks(1000);
    EXPECT_EQ(BoardTarget(0), 3000);
    // Stopped just after the move to 3000 was commanded: that move still finishes, but the 2000 ms
    // afterwards, twice the dwell, start no other.
    tick.StopTestSequences();
    TickUntilInPosition();
    RunTicks(2000);
    EXPECT_EQ(tick.continuous_goto().state(), ContinuousGotoState::Idle);
    EXPECT_EQ(BoardTarget(0), 3000);
}

TEST_F(OpenedBoard, ContinuousHomeCyclesBetweenHomeSwitchAndTarget) {
    FakeZoom zoom;
    tick.SetZoomControl(&zoom);
    g_radio_last = kZoomAxis;
    g_target_mm[kZoomAxis] = 2.0f;
    // Any value other than 0 would do; it shows that switching on resets the count.
    g_cycle_count = 7;
    tick.continuous_home().Toggle(zoom, tick.continuous_goto(), TickCount64());
    EXPECT_EQ(tick.continuous_home().state(), ContinuousHomeState::Seeking);
    EXPECT_EQ(zoom.homes, 1);
    EXPECT_EQ(g_cycle_count, 0);

    // Standing in position: a cycle starts towards the home switch.
    RunTicks(10);
    EXPECT_EQ(zoom.state, 1);
    EXPECT_EQ(BoardTarget(kZoomAxis), kContinuousHomeSeekTarget);
    EXPECT_EQ(g_cycle_count, 1);
    EXPECT_EQ(Starting(TakeLog(), "0,Q,").size(), 1u);

    // The zoom service ends its state; at the minus limit the axis returns.
    zoom.state = 0;
    // The state is watched instead of the position, since the sequence itself decides when the
    // home switch is reached. The limit is 60 s of simulated time.
    for (int t = 0; t < 60000 && tick.continuous_home().state() == ContinuousHomeState::Seeking;
         t += 10) {
        RunTicks(10);
    }
    EXPECT_EQ(tick.continuous_home().state(), ContinuousHomeState::Returning);
    EXPECT_EQ(BoardTarget(kZoomAxis), 4000);  // 2 mm at 2000 counts/mm

    // The same call that switched the sequence on switches it off, here in the middle of the
    // return move.
    tick.continuous_home().Toggle(zoom, tick.continuous_goto(), TickCount64());
    EXPECT_EQ(tick.continuous_home().state(), ContinuousHomeState::Off);
    EXPECT_EQ(zoom.state, 0);
}

TEST_F(OpenedBoard, ContinuousHomeClearsTheMaximumLagAtEveryTurn) {
    FakeZoom zoom;
    tick.SetZoomControl(&zoom);
    g_radio_last = kZoomAxis;
    g_target_mm[kZoomAxis] = 2.0f;
    tick.continuous_home().Toggle(zoom, tick.continuous_goto(), TickCount64());
    // A maximum larger than any lag of the run: only a clearing removes it.
    constexpr int32_t kStale = 999999;
    // The stale maximum is put back before every tick, so a 0 afterwards proves that this one tick
    // cleared it and not an earlier one.
    const auto tick_with_stale_maximum = [&] {
        g_max_lag[kZoomAxis] = kStale;
        RunTicks(10);
        zoom.state = 0;  // the zoom service is done at once
    };
    // The loop ends right after the tick that changed the state, so the maximum checked after the
    // call is the one left by the turn itself.
    const auto run_until = [&](ContinuousHomeState state) {
        for (int t = 0; t < 60000 && tick.continuous_home().state() != state; t += 10) {
            tick_with_stale_maximum();
        }
        ASSERT_EQ(tick.continuous_home().state(), state);
    };

    tick_with_stale_maximum();  // first cycle: off towards the home switch
    ASSERT_EQ(g_cycle_count, 1);
    EXPECT_EQ(g_max_lag[kZoomAxis], 0);
    run_until(ContinuousHomeState::Returning);  // at the switch: back to the Target
    EXPECT_EQ(g_max_lag[kZoomAxis], 0);
    run_until(ContinuousHomeState::Seeking);  // second cycle
    // The count grows when the axis sets off for the home switch again, not when it turns back
    // there.
    EXPECT_EQ(g_cycle_count, 2);
    EXPECT_EQ(g_max_lag[kZoomAxis], 0);
}

TEST_F(OpenedBoard, ContinuousHomeTimesOutAfterAMinute) {
    FakeZoom zoom;
    tick.SetZoomControl(&zoom);
    g_radio_last = kZoomAxis;
    tick.continuous_home().Toggle(zoom, tick.continuous_goto(), TickCount64());
    zoom.state = 5;  // the zoom service never finishes
    // One tick short of the minute: the only home request so far is the one made by switching on.
    RunTicks(59990);
    EXPECT_EQ(zoom.homes, 1);
    RunTicks(10);
    EXPECT_EQ(zoom.homes, 2);  // the home search starts again
    const auto lines = Starting(TakeLog(), "***Timed out waiting for goto to complete,pos,");
    ASSERT_EQ(lines.size(), 1u);
    // Only the presence of the lag field is checked, not the position or lag values, which depend
    // on the run.
    EXPECT_NE(lines[0].find(",lag,"), std::string::npos);
}

TEST_F(OpenedBoard, LagLogWritesOneXLinePerTickWhileOn) {
    RunTicks(10);
    EXPECT_TRUE(Starting(TakeLog(), "XGACV,").empty());
    tick.SwitchLagLogOn();
    // Two ticks, so two lines; the tick before the switch wrote none.
    RunTicks(20);
    const auto lines = Starting(TakeLog(), "XGACV,");
    ASSERT_EQ(lines.size(), 2u);
    // Time, 13 loop values, flags, status and the lag log's line counter,
    // which this line does not advance.
    const std::regex format("XGACV(,-?[0-9]+){14},0x[0-9A-F]{6,},0x[0-9A-F]{4,},0");
    // The match covers the whole line, so a missing or additional field fails.
    EXPECT_TRUE(std::regex_match(lines[0], format)) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], format)) << lines[1];
    EXPECT_TRUE(tick.lag_log_on());
}

TEST_F(OpenedBoard, ReadoutZeroMakesTheAxisReadZero) {
    g_target_mm[2] = 4.0f;
    g_radio_last = 2;
    GotoToggle(2, nullptr);
    TickUntilInPosition();
    RunTicks(1000);  // settled
    ZeroReadout(2);
    // `last` still holds the text from before the zero; one more tick is needed to show it.
    RunTicks(10);
    EXPECT_EQ(last.position, "0.0000");
    EXPECT_EQ(last.axis_position[2], "0.0000");
}

TEST_F(OpenedBoard, ZoomReadoutZeroLeavesAxisErrorsAlone) {
    sim::Board::RaiseAxisError(0, 0x01);
    sim::Board::RaiseAxisError(4, 0x01);
    // The same error bit is raised on both axes: zeroing X clears it, zeroing the zoom axis must
    // leave it set.
    ZeroReadout(0);
    ZeroReadout(4);
    uint8_t status = 0;
    uint8_t error = 0;
    QBC_GetAxisStatus(0, 0, &status, &error);
    EXPECT_EQ(error & 0x01, 0);
    QBC_GetAxisStatus(0, 4, &status, &error);
    EXPECT_EQ(error & 0x01, 0x01);
}

TEST_F(OpenedBoard, TimingCommandLogsBothMeasurements) {
    RunReadTimingTest();
    const auto lines = TakeLog();
    // The measured times vary from run to run, so only the fixed beginning of each line is
    // checked.
    EXPECT_EQ(Starting(lines, "Time for 1000 QBC_GetLatchReg x axis reads ").size(), 1u);
    EXPECT_EQ(Starting(lines, "Time for 1000 QBC_GetAxisPosValue x axis reads ").size(), 1u);
}

TEST_F(OpenedBoard, SaveToFlashKeepsTheFencesOpenInFlashOnly) {
    g_params[50] = 150;
    ASSERT_TRUE(WriteParamsAndSaveToFlash());
    EXPECT_EQ(sim::Board::FlashParam(50), 150);
    // The pair of fence limits goes to flash as plus and minus 1000000000, while P050 beside it is
    // saved with the value it was given.
    EXPECT_EQ(sim::Board::FlashParam(68), 1000000000);
    EXPECT_EQ(sim::Board::FlashParam(69), -1000000000);
    sim::Board::Restart();
    ReReadParams();
    EXPECT_EQ(g_params[50], 150);
}

TEST_F(OpenedBoard, TesterModeLogsTheBuildLines) {
    // With no setting stored the mode is 0 and nothing is logged.
    EXPECT_EQ(ReadTesterMode(), 0);
    EXPECT_TRUE(TakeLog().empty());
    WriteStagetuneSetting("BrevantTester", "257");  // the low byte counts
    // 257 is 0x101, whose low byte is 1.
    EXPECT_EQ(ReadTesterMode(), 1);
    EXPECT_EQ(g_tester_mode, 1);
    const auto lines = TakeLog();
    // The size is asserted first because the lines below are indexed directly.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "BRV_TEST is 1");
    EXPECT_EQ(lines[1], std::string("stagetune compile date:") + BuildDate());
    EXPECT_EQ(lines[2], std::string("stagetune compile time:") + BuildTime());
    EXPECT_EQ(lines[3], "ApplicationVersion:v3.30.00");
    EXPECT_EQ(lines[4], "ApplicationDate:May 15th, 2019");
    EXPECT_EQ(lines[5], "Username of Builder:unknown");
}
