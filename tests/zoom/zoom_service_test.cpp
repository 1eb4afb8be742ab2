// The zoom axis' state machine on the simulated board: the home sequence,
// the backlash approach, requests during homing, the time-out and the locks.
#include "zoom/zoom_service.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "controller/axes.h"
#include "controller/board_connection.h"
#include "controller/motion_primitives.h"
#include "controller/qbc140.h"
#include "controller/user_data.h"
#include "infra/clock.h"
#include "sim/board_control.h"
#include "tests/zoom/zoom_fixture.h"

namespace {

using States = std::vector<int32_t>;

class ZoomServiceTest : public ZoomTest {};

bool OnHomeSwitch() {
    uint8_t status = 0;
    uint8_t error = 0;
    QBC_GetAxisStatus(0, kZoomAxis, &status, &error);
    return status & QBC_AXIS_HARD_LIMIT_MINUS;
}

}  // namespace

TEST_F(ZoomServiceTest, HomeFromOffTheSwitchSeeksComesOffParksAndSearchesSlowly) {
    g_offset[kZoomAxis] = 1234;  // a readout zero from before
    g_zoom_verbose = 1;
    ASSERT_TRUE(ZoomHome());
    EXPECT_EQ(g_zoom_state, BRV_STATE_ZOOM_SEEKING_HOME);
    EXPECT_EQ(BoardTarget(), kZoomSeekHomeTarget);
    EXPECT_EQ(g_zoom_target, -1);

    const States states = RunUntilIdle();
    EXPECT_EQ(states, (States{1, 2, 4, 5, 0}));
    EXPECT_TRUE(g_zoom_homed);
    EXPECT_EQ(g_offset[kZoomAxis], 0);
    // The board's home search made the switch edge its zero; the zoom then
    // went to the machine zero (0 on a fresh board).
    Tick(2000);
    EXPECT_NEAR(Position(), 0, 20);
    EXPECT_NEAR(sim::Board::StagePosition(kZoomAxis), 0, 40);

    const auto log = TakeLog();
    EXPECT_TRUE(Has(log, "ZoomHome called"));
    EXPECT_TRUE(Has(log, "SlowHomePercent:100"));
    const std::vector<std::string> transitions = Starting(log, "Moving from ");
    EXPECT_EQ(
        transitions,
        (std::vector<std::string>{
            "Moving from BRV_STATE_ZOOM_SEEKING_HOME to BRV_STATE_ZOOM_COMING_OFF_HOME",
            "Moving from BRV_STATE_ZOOM_COMING_OFF_HOME to BRV_STATE_ZOOM_GOING_TO_ZOOM_START",
            "Moving from BRV_STATE_ZOOM_GOING_TO_ZOOM_START to BRV_STATE_ZOOM_SEEKING_HOME2",
            "Moving from BRV_STATE_ZOOM_SEEKING_HOME2 to BRV_STATE_ZOOM_INACTIVE",
        }));
    EXPECT_EQ(Starting(log, "just changed to zoom state:").size(), 5u);  // 1, 2, 4, 5, 0
    // The park distance (5 mm at 2000 counts per mm) is what the trace names.
    const auto parked = Starting(log, "Current pos ");
    ASSERT_EQ(parked.size(), 1u);
    const int32_t at_switch = std::atoi(parked[0].c_str() + 12);
    EXPECT_EQ(parked[0], "Current pos " + std::to_string(at_switch) + " Going to " +
                             std::to_string(at_switch + 10000));
}

TEST_F(ZoomServiceTest, HomeOnTheSwitchStartsWithTheRunOffIt) {
    PlaceZoom(kZoomSeekHomeTarget);
    ASSERT_TRUE(OnHomeSwitch());
    const int32_t on_switch = Position();
    g_zoom_verbose = 1;
    TakeLog();

    ASSERT_TRUE(ZoomHome());
    EXPECT_EQ(g_zoom_state, BRV_STATE_ZOOM_COMING_OFF_HOME);
    EXPECT_EQ(BoardTarget(), on_switch + 100000);
    const auto log = TakeLog();
    EXPECT_TRUE(Has(log, "Current pos " + std::to_string(on_switch) + " Going to " +
                             std::to_string(on_switch + 10000)));
    EXPECT_TRUE(Has(log, "Distance 5 counts per mm 2000"));
    EXPECT_EQ(RunUntilIdle(), (States{2, 4, 5, 0}));
    EXPECT_TRUE(g_zoom_homed);
}

TEST_F(ZoomServiceTest, NoParkDistanceStopsTheAxisWhereItLeavesTheSwitch) {
    brv_user_box_data.zoom_park = 0.0f;
    PlaceZoom(kZoomSeekHomeTarget);
    const int32_t on_switch = Position();
    ASSERT_TRUE(ZoomHome());
    for (int t = 0; t < 5000 && g_zoom_state == BRV_STATE_ZOOM_COMING_OFF_HOME; t += 10) Tick(10);
    ASSERT_EQ(g_zoom_state, BRV_STATE_ZOOM_GOING_TO_ZOOM_START);
    // Stopped a little past the switch instead of running on towards +100000.
    EXPECT_LT(BoardTarget(), on_switch + 2000);
    EXPECT_EQ(RunUntilIdle(), (States{4, 5, 0}));
    EXPECT_TRUE(g_zoom_homed);
}

TEST_F(ZoomServiceTest, SlowHomeRunsAtTheSetPercentage) {
    WriteSectionSetting("zoom", "SlowHomePercent", "25");
    ASSERT_TRUE(ZoomHome());
    for (int t = 0; t < 20000 && g_zoom_state != BRV_STATE_ZOOM_SEEKING_HOME2; t += 10) Tick(10);
    ASSERT_EQ(g_zoom_state, BRV_STATE_ZOOM_SEEKING_HOME2);
    EXPECT_EQ(g_last_vel_percent[kZoomAxis], 25u);
    EXPECT_TRUE(Has(TakeLog(), "SlowHomePercent:25"));
    RunUntilIdle();
    EXPECT_EQ(g_last_vel_percent[kZoomAxis], 100u);
}

TEST_F(ZoomServiceTest, RequestDuringHomingWaitsAndIsServedWhenHomingEnds) {
    brv_user_box_data.zoom_position[4] = 12.5f;
    ASSERT_TRUE(ZoomHome());
    Tick(100);
    ASSERT_EQ(g_zoom_state, BRV_STATE_ZOOM_SEEKING_HOME);
    ASSERT_TRUE(ZoomGoto(4));
    EXPECT_EQ(g_zoom_state, BRV_STATE_ZOOM_SEEKING_HOME);
    EXPECT_EQ(BoardTarget(), kZoomSeekHomeTarget);
    EXPECT_EQ(g_zoom_target, 4);

    g_zoom_verbose = 1;
    const States states = RunUntilIdle();
    EXPECT_EQ(states, (States{1, 2, 4, 5, 7, 0}));
    EXPECT_TRUE(
        Has(TakeLog(), "Moving from BRV_STATE_ZOOM_SEEKING_HOME2 to BRV_STATE_ZOOM_MOVING"));
    EXPECT_EQ(BoardTarget(), 25000);
    EXPECT_NEAR(Position(), 25000, 20);
}

// Every target is reached with a final move against the sign of the
// backlash: P218 = 2000 counts/mm, position 3 at 10 mm (20000 counts).
TEST_F(ZoomServiceTest, BacklashOvershootsOnlyWhenMovingWithItsSign) {
    struct Case {
        float backlash;
        int32_t start;
        int32_t first_target;
        States states;
    };
    const Case cases[] = {
        {0.05f, 0, 20100, {8, 7, 0}},       // from below: overshoot, then back
        {0.05f, 30000, 20000, {7, 0}},      // from above: straight
        {-0.05f, 0, 20000, {7, 0}},         // negative backlash, from below: straight
        {-0.05f, 30000, 19900, {8, 7, 0}},  // from above: overshoot below first
        {0.0f, 0, 20000, {7, 0}},           // none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.backlash << " from " << c.start);
        brv_user_box_data.zoom_backlash = c.backlash;
        brv_user_box_data.zoom_position[3] = 10.0f;
        PlaceZoom(c.start);
        ASSERT_TRUE(ZoomGoto(3));
        EXPECT_EQ(BoardTarget(), c.first_target);
        EXPECT_EQ(RunUntilIdle(), c.states);
        EXPECT_EQ(BoardTarget(), 20000);
        EXPECT_NEAR(Position(), 20000, 20);
    }
}

// A request while the zoom is still moving to the last one (state 7) is
// served at once, as in the idle state and the backlash approach.
TEST_F(ZoomServiceTest, ARequestWhileMovingIsServedAtOnce) {
    brv_user_box_data.zoom_backlash = 0.0f;
    brv_user_box_data.zoom_position[1] = 10.0f;
    brv_user_box_data.zoom_position[2] = 2.0f;
    PlaceZoom(0);
    ASSERT_TRUE(ZoomGoto(1));
    Tick(50);
    ASSERT_EQ(g_zoom_state, BRV_STATE_ZOOM_MOVING);
    ASSERT_TRUE(ZoomGoto(2));
    EXPECT_EQ(BoardTarget(), 4000) << "the new target replaces the running move";
    EXPECT_EQ(g_zoom_target, 2);
    RunUntilIdle();
    EXPECT_NEAR(Position(), 4000, 20);
}

// State 4 waits for the axis in position off the home switch: standing on
// the switch, it does not start the board's home search.
TEST_F(ZoomServiceTest, GoingToZoomStartWaitsWhileOnTheHomeSwitch) {
    PlaceZoom(kZoomSeekHomeTarget);
    ASSERT_TRUE(OnHomeSwitch());
    g_zoom_state = BRV_STATE_ZOOM_GOING_TO_ZOOM_START;
    sim::Board::TakeParamWrites();
    TakeLog();
    Tick(200);
    EXPECT_EQ(g_zoom_state, BRV_STATE_ZOOM_GOING_TO_ZOOM_START);
    EXPECT_TRUE(sim::Board::TakeParamWrites().empty()) << "no P233 or P232";
    EXPECT_TRUE(Starting(TakeLog(), "SlowHomePercent:").empty());
    // Off the switch and in position, the search starts.
    PlaceZoom(0);
    ASSERT_FALSE(OnHomeSwitch());
    Tick(10);
    EXPECT_EQ(g_zoom_state, BRV_STATE_ZOOM_SEEKING_HOME2);
}

TEST_F(ZoomServiceTest, PositionZeroAndBelowGoToTheZoomZeros) {
    brv_user_box_data.machine_zero_offset[kZoomAxis] = 500;
    g_offset[kZoomAxis] = 250;
    brv_user_box_data.zoom_position[2] = 1.0f;
    EXPECT_EQ(ZoomTargetCounts(2), 2000 + 750);
    for (int8_t index : {int8_t{0}, int8_t{-1}, int8_t{-7}}) {
        SCOPED_TRACE(int{index});
        PlaceZoom(5000);
        ASSERT_TRUE(ZoomGoto(index));
        EXPECT_EQ(BoardTarget(), 750);
        RunUntilIdle();
    }
}

TEST_F(ZoomServiceTest, MovingEndsWithItsLineOnceOrTwiceWhenTraced) {
    brv_user_box_data.zoom_position[1] = 2.0f;
    ASSERT_TRUE(ZoomGoto(1));
    RunUntilIdle();
    Tick(10);
    EXPECT_EQ(Starting(TakeLog(), "Moving from BRV_STATE_ZOOM_MOVING to").size(), 1u);

    g_zoom_verbose = 1;
    ASSERT_TRUE(ZoomGoto(0));
    RunUntilIdle();
    Tick(10);
    const auto log = TakeLog();
    EXPECT_EQ(Starting(log, "Moving from BRV_STATE_ZOOM_MOVING to BRV_STATE_ZOOM_INACTIVE").size(),
              2u);
    EXPECT_TRUE(Has(log, "just changed to zoom state:7"));
    EXPECT_TRUE(Has(log, "just changed to zoom state:0"));
}

TEST_F(ZoomServiceTest, TimeOutHaltsTheServiceUntilTheNextRequest) {
    WriteSectionSetting("zoom", "timeout_ms", "300");
    brv_user_box_data.zoom_position[5] = 20.0f;  // a second away
    const uint64_t start = TickCount64();
    ASSERT_TRUE(ZoomGoto(5));
    Tick(400);
    EXPECT_TRUE(g_zoom_halted);
    EXPECT_EQ(g_zoom_state, BRV_STATE_ZOOM_MOVING);  // left as it was
    const auto log = TakeLog();
    ASSERT_TRUE(Has(log, "ZoomTimer ERROR: Timeout"));
    const auto elapsed = Starting(log, "(GetTickCount()-g_start_time)");
    ASSERT_EQ(elapsed.size(), 1u);
    EXPECT_EQ(elapsed[0], "(GetTickCount()-g_start_time)310=" + std::to_string(start + 310) + "-" +
                              std::to_string(start));

    // Halted: the ticks do nothing, also once the zoom has arrived.
    Tick(3000);
    EXPECT_EQ(g_zoom_state, BRV_STATE_ZOOM_MOVING);
    EXPECT_TRUE(Starting(TakeLog(), "ZoomTimer ERROR").empty());

    // A new request resumes the service.
    WriteSectionSetting("zoom", "timeout_ms", "30000");
    ASSERT_TRUE(ZoomGoto(5));
    EXPECT_FALSE(g_zoom_halted);
    EXPECT_EQ(RunUntilIdle(), (States{7, 0}));
}

TEST_F(ZoomServiceTest, NoTimeOutBeforeARequestStartedAMove) {
    WriteSectionSetting("zoom", "timeout_ms", "0");
    g_zoom_state = BRV_STATE_ZOOM_MOVING;  // set by another part, not requested
    EXPECT_EQ(Tick(50), (States{7, 0}));
    EXPECT_FALSE(g_zoom_halted);
}

TEST_F(ZoomServiceTest, WithoutABoardNothingIsStartedOrRecorded) {
    sim::Board::SetPresent(false);
    AdvanceClock(kPresenceProbeIntervalMs);
    g_zoom_halted = true;
    EXPECT_FALSE(ZoomHome());
    EXPECT_FALSE(g_zoom_halted);
    EXPECT_EQ(g_zoom_state, BRV_STATE_ZOOM_INACTIVE);
    EXPECT_EQ(g_zoom_target, -1);
    EXPECT_FALSE(Has(TakeLog(), "ZoomHome called"));

    EXPECT_TRUE(ZoomGoto(3));
    EXPECT_EQ(g_zoom_state, BRV_STATE_ZOOM_INACTIVE);
    EXPECT_EQ(g_zoom_target, -1);
    EXPECT_FALSE(g_board_present);
    Tick(100);  // the state machine does nothing without a board
    EXPECT_EQ(g_zoom_state, BRV_STATE_ZOOM_INACTIVE);
}

TEST_F(ZoomServiceTest, BoardLockHeldElsewhereRefusesTheRequest) {
    brv_user_box_data.zoom_position[2] = 5.0f;
    {
        LockHeldElsewhere other("UFC_LOCK");
        ASSERT_TRUE(other.held());
        EXPECT_FALSE(ZoomGoto(2));
        EXPECT_TRUE(Has(TakeLog(), "Failed to get UFC_LOCK"));
        EXPECT_EQ(g_zoom_state, BRV_STATE_ZOOM_INACTIVE);
    }
    EXPECT_TRUE(ZoomGoto(2));
    EXPECT_EQ(RunUntilIdle(), (States{7, 0}));
}

TEST_F(ZoomServiceTest, ZoomLockHeldElsewhereSkipsTicksWithOneLine) {
    brv_user_box_data.zoom_position[2] = 1.0f;
    ASSERT_TRUE(ZoomGoto(2));
    {
        LockHeldElsewhere other(kZoomLockName);
        ASSERT_TRUE(other.held());
        // Each tick waits a second for the lock: long enough for the zoom
        // to arrive, but no tick may advance the state machine.
        Tick(30);
        EXPECT_EQ(g_zoom_state, BRV_STATE_ZOOM_MOVING);
        EXPECT_EQ(Starting(TakeLog(), "ZoomTimer failed to get ZOOM_LOCK").size(), 1u);
    }
    EXPECT_EQ(Tick(10), (States{7, 0}));
}

TEST_F(ZoomServiceTest, OutsideStateChangesStartTheTimeOutAnew) {
    WriteSectionSetting("zoom", "timeout_ms", "500");
    ASSERT_TRUE(ZoomHome());
    AdvanceClock(10000);
    SetZoomState(BRV_STATE_ZOOM_SEEKING_HOME);  // as Continuous Home starts a seek
    Tick(100);
    EXPECT_FALSE(g_zoom_halted);
}
