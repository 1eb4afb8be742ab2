// The auto-home sequencer end to end against the simulated board's scales,
// limits and latches, on the manual clock.
#include "homing/auto_home.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "controller/homing_state.h"
#include "homing/reference_marks.h"
#include "tests/homing/homing_fixture.h"
#include "tests/support/board_test.h"

namespace {

using AutoHomeTest = HomingFixtureOf<BoardTest>;

// Upper bound, in simulated milliseconds, for one call of Run. Run returns earlier once the run
// has finished or faulted, so a sequencer that stalls uses up this time and then fails the
// HomingFinished assertion instead of looping forever.
constexpr int kRunMs = 30000;
// Where the simulated machine's stage axes stand at power-up (scale counts).
constexpr double kStartX = 150000;
constexpr double kStartZ = 120000;
constexpr double kStartQ = 50000;

// Builds the whole log line that SetHomingStage writes for a stage change. IndexOf and
// LoggedInOrder compare complete lines, so the text must match to the character.
std::string Stage(const char* axis, const char* name) {
    return std::string("Homing Status ") + axis + " = " + name;
}

// The stage stands within a count of `position` (scale counts).
void ExpectStandsAt(int axis, double position) {
    EXPECT_NEAR(sim::Board::StagePosition(axis), position, 1.0) << "axis " << axis;
}

}  // namespace

// One run homes four axes by two methods. The expected zeros come from ScaleZeroCounts, which
// works them out from the simulator's counter and stage position, so an error in the evaluation
// cannot hide in the expectation.
TEST_F(AutoHomeTest, DefaultMachineHomesEveryAxisOntoItsScaleZero) {
    // X, Y and Z by their distance-coded scales, Q by its single mark.
    sim::Board::SetSingleMark(kQAxis, 80000);
    Configure(kXAxis, {kZeroingCodedMarks});
    Configure(kYAxis, {kZeroingCodedMarks});
    Configure(kZAxis, {kZeroingCodedMarks});
    Configure(kQAxis, {kZeroingSingleMark});
    uint8_t mask = 0;
    ASSERT_TRUE(IsAutoHomeEnabled(mask));
    // One bit per axis, X in bit 0 up to Q in bit 3, so four enabled axes give 0x0F.
    EXPECT_EQ(mask, 0x0F);
    ASSERT_TRUE(AutoHome());
    EXPECT_EQ(AutoHomeAxesText(), "Homing X,Y,Z,Q Axes");
    Run(kRunMs);

    ASSERT_TRUE(HomingFinished());
    EXPECT_FALSE(AutoHomeFailed());
    for (int axis : {kXAxis, kYAxis, kZAxis}) {
        EXPECT_EQ(AxisZero(axis), ScaleZeroCounts(axis)) << "axis " << axis;
    }
    // A single mark makes its own position the zero, not the start of the scale: the counter at
    // the mark is the scale-zero count plus 80000.
    EXPECT_EQ(AxisZero(kQAxis), ScaleZeroCounts(kQAxis) + 80000);
    for (int axis = 0; axis < kStageAxisCount; ++axis) {
        EXPECT_TRUE(g_axis_homed[axis]) << axis;
        EXPECT_EQ(g_homing_status[axis], HOMING_STAGE_INACTIVE);
        // The scan percentage belongs to the run only; a homed axis must be back at full velocity.
        EXPECT_EQ(g_last_vel_percent[axis], 100u);
    }
    // Back where they started; the readouts show the scale positions.
    ExpectStandsAt(kXAxis, kStartX);
    ExpectStandsAt(kZAxis, kStartZ);
    ExpectStandsAt(kQAxis, kStartQ);
    EXPECT_NEAR(RelativeCounts(kXAxis, Counts(kXAxis)), kStartX, 1);
    // Q's readout counts from its mark, so standing at 50000 with the mark at 80000 it reads
    // -30000.
    EXPECT_NEAR(RelativeCounts(kQAxis, Counts(kQAxis)), kStartQ - 80000, 1);
    // Z waited for the others and came back last.
    const int z_back = IndexOf(Stage("Z", "HOMING_STAGE_INACTIVE"));
    // IndexOf gives -1 for a line that was never logged, so this proves that Z really passed
    // through the waiting stage.
    ASSERT_GE(IndexOf(Stage("Z", "HOME_STAGE_Z_WAITING")), 0);
    for (const char* other : {"X", "Y", "Q"}) {
        EXPECT_LT(IndexOf(Stage(other, "HOMING_STAGE_INACTIVE")), z_back) << other;
    }
    // Each of the three coded axes needs a second mark before it has a zero; Q, axis 3, is done
    // with its first.
    EXPECT_EQ(LoggedStarting("Found second reference mark for axis ").size(), 3u);
    EXPECT_TRUE(Logged("Found reference mark for axis 3"));
}

// Follows one axis through the traced log. The mark lies 3000 counts on the plus side of the start
// at 150000, so the first scan, toward plus, meets it without turning round.
TEST_F(AutoHomeTest, SingleMarkOnXWithTheTraceOn) {
    WriteSettings(kTraceOn);
    sim::Board::SetSingleMark(kXAxis, 153000);
    Configure(kXAxis, {kZeroingSingleMark});
    ASSERT_TRUE(AutoHome());
    EXPECT_TRUE(AutoHomeTraceOn());
    EXPECT_EQ(AutoHomeAxesText(), "Homing X Axis");
    Run(kRunMs);

    ASSERT_TRUE(HomingFinished());
    // The mark was placed in scale counts, while g_offset holds counter values; adding the
    // scale-zero count converts one to the other.
    const int32_t mark = ScaleZeroCounts(kXAxis) + 153000;
    EXPECT_EQ(g_offset[kXAxis], mark);
    // The order matters beyond the wording: the axis enters the returning stage and its return
    // move is logged before g_offset is written, and it becomes inactive only after the velocity
    // has been set again.
    EXPECT_TRUE(LoggedInOrder({
        "AutoHome called",
        "ConfigureAnalogReferenceMarks called",
        "axis 0 auto home enabled is 1",
        "axis 4 auto home enabled is 0",
        Stage("X", "HOME_STAGE_SEEKING_HOME_FOUND_NONE"),
        "    goto target1000000000",
        "1:SAPA(0,0,1000000000)",
        Stage("X", "HOME_STAGE_RETURNING"),
        "    goto target0",
        "5:SAPA(0,0,1000000000)",
        "Found reference mark for axis 0",
        "g_offset[0]=" + std::to_string(mark),
        "single reference mark home on axis: 0 count: " + std::to_string(mark),
        "Setting velocity",
        Stage("X", "HOMING_STAGE_INACTIVE"),
    }));
    EXPECT_FALSE(LoggedStarting("g_homing_status={").empty());
    ExpectStandsAt(kXAxis, kStartX);
    EXPECT_TRUE(g_axis_homed[kXAxis]);
}

// Z finds its zero early but may not travel back while X is still scanning. The callback watches Z
// during the wait, and the log positions afterwards prove the order of stop, wait, X done and
// return.
TEST_F(AutoHomeTest, ZWaitsWithItsZeroUntilTheOthersAreDoneAndReturnsLast) {
    WriteSettings(kTraceOn);
    Configure(kXAxis, {kZeroingCodedMarks, false, false, 5.0f});  // slow: Z is done first
    Configure(kZAxis, {kZeroingCodedMarks});
    ASSERT_TRUE(AutoHome());
    EXPECT_EQ(AutoHomeAxesText(), "Homing X,Z Axes");
    // Once Z has come to rest after its stop it stands still while it waits.
    int waited_ms = 0;
    // Holds Z's position at rest, sampled once in the waiting stage and compared with on each
    // later tick of the wait.
    double rest = 0;
    Run(kRunMs, [&] {
        if (g_homing_status[kZAxis] != HOME_STAGE_Z_WAITING) return;
        waited_ms += kTickMs;
        // Entering the waiting stage does not mean that Z stands still, as the stop needs time to
        // brake. At 10 ms a tick the 50th waiting tick takes the sample, and comparison starts at
        // 510 ms.
        if (waited_ms == 500) rest = sim::Board::StagePosition(kZAxis);
        if (waited_ms > 500) {
            EXPECT_NEAR(sim::Board::StagePosition(kZAxis), rest, 1.0);
        }
    });
    ASSERT_TRUE(HomingFinished());
    // Keeps the check in the callback from passing without having run: a wait of more than 1000 ms
    // includes at least 51 comparisons after the sample.
    EXPECT_GT(waited_ms, 1000);

    // The stop command for axis 2, which is Z. In these trace lines the axis is the second
    // argument, so the return move below is recognised by its 2 as well.
    const int z_stopped = IndexOf("2:SAPS(0,2)");
    const int z_waits = IndexOf(Stage("Z", "HOME_STAGE_Z_WAITING"));
    const int x_done = IndexOf(Stage("X", "HOMING_STAGE_INACTIVE"));
    const int z_returns = IndexOf("15:SAPA(0,2,0)");
    // Only the first index needs the guard against -1, since each of the following comparisons
    // demands an index greater than the one before it.
    ASSERT_GE(z_stopped, 0);
    EXPECT_LT(z_stopped, z_waits);
    EXPECT_LT(z_waits, x_done);
    EXPECT_LT(x_done, z_returns);
    EXPECT_LT(z_returns, IndexOf(Stage("Z", "HOMING_STAGE_INACTIVE")));
    EXPECT_EQ(AxisZero(kZAxis), ScaleZeroCounts(kZAxis));
    EXPECT_EQ(AxisZero(kXAxis), ScaleZeroCounts(kXAxis));
    ExpectStandsAt(kZAxis, kStartZ);
}

// One coding and counting direction for X, with a start position that suits it. The name becomes
// part of the test's name.
struct CodedCase {
    const char* name;
    bool alternative;       // P073 = 2
    bool reversed_count;    // P020 bit 0
    double stage_position;  // where X stands when the run starts (scale counts)
};

class CodedHomingTest : public AutoHomeTest, public testing::WithParamInterface<CodedCase> {};

// Runs the same homing under both codings and both counting directions. Whatever the combination,
// the zero must be the counter value at the start of the scale.
TEST_P(CodedHomingTest, XFindsItsScaleZero) {
    const CodedCase& c = GetParam();
    SetBoardParam(73, c.alternative ? 2 : 0);
    // Bit 0 is X's direction bit. With it set the counter falls while the scale position rises,
    // and ScaleZeroCounts reads the same bit to take the sign into account.
    if (c.reversed_count) SetBoardParam(20, 1);
    // The travel moves along with the start so that both limits stay 100000 counts away. For a
    // start at 1500000 it runs from 1400000 to 1600000.
    sim::Board::SetTravel(kXAxis, c.stage_position - 100000, c.stage_position + 100000);
    sim::Board::SetStagePosition(kXAxis, c.stage_position);
    Configure(kXAxis, {kZeroingCodedMarks});
    ASSERT_TRUE(AutoHome());
    Run(kRunMs);
    ASSERT_TRUE(HomingFinished());
    EXPECT_FALSE(AutoHomeFailed());
    EXPECT_TRUE(g_axis_homed[kXAxis]);
    EXPECT_EQ(AxisZero(kXAxis), ScaleZeroCounts(kXAxis));
    // Checked in scale counts, so the expectation is the same for both counting directions.
    ExpectStandsAt(kXAxis, c.stage_position);
}

// The alternative coding is started far along the scale because near its beginning a coded mark
// lies too close to a fixed one to be taken as a second mark. The generator at the end turns the
// case name into the test suffix, for which GoogleTest demands unique names of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Codings, CodedHomingTest,
    testing::Values(CodedCase{"Standard", false, false, kStartX},
                    CodedCase{"ReversedCount", false, true, kStartX},
                    CodedCase{"AlternativeFarAlong", true, false, 1500000},
                    CodedCase{"AlternativeReversedCount", true, true, 2345678}),
    [](const testing::TestParamInfo<CodedCase>& info) { return std::string(info.param.name); });

// Checks the end-of-scan decision by itself, from the two status bytes of an axis and without a
// running sequencer.
TEST(HomingScan, EndsInPositionOrAtAFollowingError) {
    struct Case {
        uint8_t status, error;
        bool ended;
    };
    // Either the in-position bit or the following-error bit ends a scan; a motion monitor error
    // alone does not. The last row sets two error bits at once, so the following error has to be
    // tested as a bit and not by comparing the whole byte.
    const Case cases[] = {
        {QBC_AXIS_ACTIVE | QBC_AXIS_IN_POSITION, 0, true},
        {QBC_AXIS_ACTIVE, QBC_AXIS_ERROR_FOLLOWING, true},  // run into a hard stop
        {QBC_AXIS_ACTIVE | QBC_AXIS_MOVE_RUNNING, 0, false},
        {QBC_AXIS_ACTIVE, QBC_AXIS_ERROR_MOTION_MONITOR, false},
        {QBC_AXIS_ACTIVE, QBC_AXIS_ERROR_FOLLOWING | QBC_AXIS_ERROR_MOTION_MONITOR, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HomingScanEnded(c.status, c.error), c.ended)
            << int{c.status} << " " << int{c.error};
    }
}

// A following error (the stage run into a hard stop) ends a scan as its
// target does: the first turns the scan round, the second ends the search.
TEST_F(AutoHomeTest, AFollowingErrorEndsAHomingScan) {
    // Without marks nothing but the raised errors can end the two scans, so each stage change
    // below follows from one of them.
    sim::Board::SetNoMarks(kXAxis);
    Configure(kXAxis, {kZeroingSingleMark});
    ASSERT_TRUE(AutoHome());
    RunFor(300);
    ASSERT_EQ(g_homing_status[kXAxis], HOME_STAGE_SEEKING_HOME_FOUND_NONE);
    const double stopped_at = sim::Board::StagePosition(kXAxis);
    sim::Board::RaiseAxisError(kXAxis, QBC_AXIS_ERROR_FOLLOWING);
    // Three ticks give the timer time to see the error and change the stage.
    RunFor(30);
    EXPECT_EQ(g_homing_status[kXAxis], HOME_STAGE_SEEKING_END_FOUND_NONE)
        << "the scan turned round where the error stopped it";
    RunFor(300);
    // The stage has to move again after the turn: a stage change alone would not show that the
    // reverse scan was really started despite the error.
    EXPECT_NE(sim::Board::StagePosition(kXAxis), stopped_at);
    sim::Board::RaiseAxisError(kXAxis, QBC_AXIS_ERROR_FOLLOWING);
    RunFor(30);
    EXPECT_EQ(g_homing_status[kXAxis], HOME_STAGE_IRRECOVERABLE_ERROR);
    // The sign in the message depends on the direction of the last scan. Adding both counts
    // accepts either sign, but requires exactly one report even though the ticks go on after the
    // error.
    EXPECT_TRUE(LoggedStarting("+error we just hit both limits").size() +
                    LoggedStarting("-error we just hit both limits").size() ==
                1u);
    EXPECT_FALSE(g_axis_homed[kXAxis]);
}

TEST_F(AutoHomeTest, MarksThatFitNoPairOfTheCodingNeverBecomeAZero) {
    // The alternative coding puts a coded mark within 990 counts of each
    // fixed mark at the start of the scale: the second mark taken is the
    // next fixed mark, a whole increment away, which is no pair.
    SetBoardParam(73, 2);
    Configure(kXAxis, {kZeroingCodedMarks});
    // A recognisable earlier zero. If it is still there at the end, the rejected pair has not
    // written to g_offset at all, not even a 0.
    g_offset[kXAxis] = 1234;
    ASSERT_TRUE(AutoHome());
    Run(kRunMs);

    ASSERT_TRUE(HomingFinished());
    EXPECT_TRUE(
        Logged("Distance-coded marks rejected: a span of 1000 pitch lines fits no pair "
               "of marks"));
    // The evaluation reports a result of 0 for a rejected pair. That value stays in the log and
    // must not be taken over as a zero.
    EXPECT_TRUE(Logged("Offset:0"));
    EXPECT_EQ(g_offset[kXAxis], 1234);
    EXPECT_FALSE(g_axis_homed[kXAxis]);
    EXPECT_TRUE(AutoHomeFailed());
    // Failed and faulted are different outcomes. Here the run went to its end and merely left an
    // axis without a zero; a fault would have stopped it on the way.
    EXPECT_FALSE(AutoHomeFaulted());
    ExpectStandsAt(kXAxis, kStartX);  // it returned all the same
}

TEST_F(AutoHomeTest, LimitHomingTakesTheLimitPositionAsZero) {
    // Both constants are plain character pointers, which cannot be added; making the first a
    // std::string turns the plus into a concatenation.
    WriteSettings(std::string(kLimitsNoFault) + kTraceOn);
    sim::Board::SetTravel(kXAxis, kStartX - 3000, kStartX + 3000);
    Configure(kXAxis, {kZeroingLimit});
    ASSERT_TRUE(AutoHome());
    EXPECT_EQ(g_homing_status[kXAxis], HOMING_STAGE_SEEKING_HOME_LIMIT_IGNORE);
    // Where the stage stood in the tick that took the zero (the return it
    // started runs from the next tick on).
    double at_limit = 0;
    // The stage as it was after the previous tick. Comparing it with the current one lets the
    // callback catch the single tick in which the limit stage is left.
    int8_t stage = g_homing_status[kXAxis];
    Run(kRunMs, [&] {
        if (stage == HOMING_STAGE_SEEKING_HOME_LIMIT_IGNORE && g_homing_status[kXAxis] != stage) {
            at_limit = sim::Board::StagePosition(kXAxis);
        }
        stage = g_homing_status[kXAxis];
    });

    ASSERT_TRUE(HomingFinished());
    EXPECT_GT(at_limit, kStartX + 3000);  // stopped by the switch
    // The simulator keeps fractions of a count, while the zero is a whole counter value, hence the
    // rounding before the scale-zero count is added.
    EXPECT_EQ(g_offset[kXAxis], ScaleZeroCounts(kXAxis) + std::lround(at_limit));
    EXPECT_TRUE(LoggedInOrder(
        {Stage("X", "HOME_STAGE_RETURNING"), "10:SAPA(0,0,0)",
         "single reference mark home on axis: 0 count: " + std::to_string(g_offset[kXAxis]),
         Stage("X", "HOMING_STAGE_INACTIVE")}));
    EXPECT_TRUE(g_axis_homed[kXAxis]);
    ExpectStandsAt(kXAxis, kStartX);
}

// The same limit homing as in the test before, but without the setting that permits limit
// switches. The switch therefore stops the run, and X keeps the stage it was in.
TEST_F(AutoHomeTest, ALimitSwitchIsAFaultUnlessTheSetupSequencerIsActive) {
    sim::Board::SetTravel(kXAxis, kStartX - 3000, kStartX + 3000);
    Configure(kXAxis, {kZeroingLimit});
    ASSERT_TRUE(AutoHome());
    Run(kRunMs);
    // A fault sets both flags, unlike a run that completes without a zero, which sets only the
    // failed one. Run returns on the fault, well before any completion.
    EXPECT_TRUE(AutoHomeFaulted());
    EXPECT_TRUE(AutoHomeFailed());
    EXPECT_FALSE(g_axis_homed[kXAxis]);
    EXPECT_EQ(g_homing_status[kXAxis], HOMING_STAGE_SEEKING_HOME_LIMIT_IGNORE);
}

TEST_F(AutoHomeTest, QHomedByItsLimitGoesToTheTrackingPosition) {
    WriteSettings(std::string(kLimitsNoFault) + kTraceOn);
    sim::Board::SetTravel(kQAxis, kStartQ - 3000, kStartQ + 3000);
    // The second value is the scan direction: Q searches toward minus and meets the switch at
    // 47000, 3000 counts below its start.
    Configure(kQAxis, {kZeroingLimit, true});
    SetZTrackPos(1500);  // off the minus switch it homes at
    ASSERT_TRUE(AutoHome());
    Run(kRunMs);

    ASSERT_TRUE(HomingFinished());
    // The tracking position is relative to the new zero, so the move command, which takes counter
    // values, needs g_offset added. Afterwards the readout, which subtracts the zero again, shows
    // 1500.
    const int32_t target = g_offset[kQAxis] + 1500;
    EXPECT_TRUE(LoggedInOrder({"1:SAPA(0,3,-1000000000)", Stage("Q", "HOME_STAGE_RETURNING"),
                               "16:SAPA(0,3," + std::to_string(target) + ")",
                               Stage("Q", "HOMING_STAGE_INACTIVE")}));
    EXPECT_TRUE(LoggedStarting("g_ztrack_pos").empty());
    EXPECT_NEAR(RelativeCounts(kQAxis, Counts(kQAxis)), 1500, 5);  // in its target window
}

TEST_F(AutoHomeTest, FindStartLimitIgnoresMarksUntilTheLimitAndFindsOneOnTheWayBack) {
    WriteSettings(std::string(kLimitsNoFault) + kTraceOn);
    // The scan leaves 150000, passes the mark at 151000, turns at the plus limit at 153000 and
    // meets the mark again on the way back. The minus limit at 145000 lies beyond the mark and the
    // start, so it is not reached first.
    sim::Board::SetTravel(kXAxis, kStartX - 5000, kStartX + 3000);
    sim::Board::SetSingleMark(kXAxis, kStartX + 1000);
    Configure(kXAxis, {kZeroingSingleMark, false, true});
    ASSERT_TRUE(AutoHome());
    Run(kRunMs);

    ASSERT_TRUE(HomingFinished());
    EXPECT_TRUE(LoggedInOrder({
        Stage("X", "HOMING_STAGE_SEEKING_HOME_LIMIT_IGNORE"),
        "1:SAPA(0,0,1000000000)",
        Stage("X", "HOME_STAGE_SEEKING_END_FOUND_NONE"),
        "8.5:SAPA(0,0,-1000000000)",
        Stage("X", "HOME_STAGE_RETURNING"),
        "14:SAPA(0,0,0)",
        "Found First and only reference mark for axis 0",
    }));
    // The mark was passed on the way out too, but only the way back counts.
    EXPECT_EQ(LoggedStarting("single reference mark home on axis: 0").size(), 1u);
    // The mark's place on the scale, 150000 plus 1000.
    EXPECT_EQ(g_offset[kXAxis], ScaleZeroCounts(kXAxis) + 151000);
    ExpectStandsAt(kXAxis, kStartX);
}

// One way of missing the mark at both ends. The texts follow from the direction: the reversal
// names the end reached first, and the error line carries the sign of the second scan, minus after
// a start toward plus.
struct EndCase {
    const char* name;
    bool minus;            // first scan toward -
    bool by_limits;        // the scans end at the limit switches, else by following errors
    std::string reversal;  // the line and marker of the reversal
    std::string marker;
    std::string error;
};

class BothEndsTest : public AutoHomeTest, public testing::WithParamInterface<EndCase> {};

// The first end turns the scan round, the second gives up. The case chooses whether switches or
// following errors mark the ends, and both must lead to the same final stage.
TEST_P(BothEndsTest, AScanReachingBothEndsWithoutAMarkEndsInStage8) {
    const EndCase& c = GetParam();
    WriteSettings(std::string(kLimitsNoFault) + kTraceOn);
    sim::Board::SetNoMarks(kXAxis);
    if (c.by_limits) sim::Board::SetTravel(kXAxis, kStartX - 3000, kStartX + 3000);
    // The fence is switched on so that the completion step has something to refuse; its refusal is
    // the line checked last.
    brv_user_box_data.sw_fence_enabled[kXAxis] = true;
    Configure(kXAxis, {kZeroingSingleMark, c.minus});
    ASSERT_TRUE(AutoHome());
    int ticks = 0;
    Run(kRunMs, [&] {
        // Without switches, a following error ends each scan.
        if (!c.by_limits && ++ticks % 20 == 0) {
            sim::Board::RaiseAxisError(kXAxis, QBC_AXIS_ERROR_FOLLOWING);
        }
    });

    // A single axis in the error stage counts as finished although that stage is not the inactive
    // one; the run ends as failed instead of waiting for more.
    ASSERT_TRUE(HomingFinished());
    EXPECT_EQ(g_homing_status[kXAxis], HOME_STAGE_IRRECOVERABLE_ERROR);
    EXPECT_TRUE(LoggedInOrder({c.reversal, Stage("X", "HOME_STAGE_SEEKING_END_FOUND_NONE"),
                               c.marker, Stage("X", "HOME_STAGE_IRRECOVERABLE_ERROR"), c.error}));
    // No zero: the run has failed, and the axis's fences stay open.
    EXPECT_FALSE(g_axis_homed[kXAxis]);
    EXPECT_TRUE(AutoHomeFailed());
    EXPECT_FALSE(AutoHomeFaulted());
    EXPECT_TRUE(Logged("KVD:Failed to enable software fence on axis 0 Autohome not complete"));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, BothEndsTest,
    testing::Values(EndCase{"PlusThenMinusAtTheLimits", false, true,
                            "Just hit positive limit on axis 0", "6:SAPA(0,0,-1000000000)",
                            "-error we just hit both limits or we got 2 following errors"},
                    EndCase{"MinusThenPlusByFollowingErrors", true, false,
                            "Just hit negative limit on axis 0 target was -1000000000",
                            "6.5:SAPA(0,0,1000000000)",
                            "+error we just hit both limits or we got 2 following errors"}),
    [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// With the return switched off the axis goes straight from its scan to inactive and stays near the
// mark.
TEST_F(AutoHomeTest, WithoutReturnToHomePosAnAxisStopsWhereItFoundItsZero) {
    WriteSettings("[stagetune]\nReturnToHomePos=0\n");
    sim::Board::SetSingleMark(kXAxis, 153000);
    Configure(kXAxis, {kZeroingSingleMark, false, false, 50.0f});
    ASSERT_TRUE(AutoHome());
    // The scan percentage is in force as soon as AutoHome returns, before the first tick.
    EXPECT_EQ(g_last_vel_percent[kXAxis], 50u);
    Run(kRunMs);

    ASSERT_TRUE(HomingFinished());
    EXPECT_TRUE(LoggedStarting(Stage("X", "HOME_STAGE_RETURNING")).empty());
    // The two lines must be direct neighbours, which leaves no room for a returning stage or a
    // return move between them.
    EXPECT_EQ(IndexOf(Stage("X", "HOMING_STAGE_INACTIVE")) + 1,
              IndexOf("Found reference mark for axis 0"));
    EXPECT_EQ(g_last_vel_percent[kXAxis], 100u);
    // The axis is already inactive while the stage is still braking, so another second passes
    // before its resting place is judged.
    RunFor(1000);
    EXPECT_GT(sim::Board::StagePosition(kXAxis), 153000);  // stopped past the mark
    EXPECT_LT(sim::Board::StagePosition(kXAxis), 160000);
    EXPECT_TRUE(g_axis_homed[kXAxis]);
}

// The fraction is cut off, not rounded, and a value above 100 is passed on as it is. Not-a-number
// and negative values have to be sorted out before the conversion, since C++ leaves the result of
// turning them into an unsigned integer undefined.
TEST_F(AutoHomeTest, ScanVelocityIsTheWholePercentOrFullForNone) {
    struct Case {
        float percent;
        uint32_t scan;
    };
    const Case cases[] = {{0.0f, 100},
                          {37.9f, 37},
                          {150.0f, 150},
                          // a damaged block: no percentage, as if unset
                          {std::numeric_limits<float>::quiet_NaN(), 100},
                          {-5.0f, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        Configure(kXAxis, {kZeroingSingleMark, false, false, c.percent});
        ASSERT_TRUE(AutoHome());
        EXPECT_EQ(g_last_vel_percent[kXAxis], c.scan);
        // Ends the run just started, so that the next percentage is applied by a fresh start.
        CancelAutoHome();
    }
}

// Both methods make an axis part of the run without giving it a stage to work through. The run is
// therefore finished at once, without a single tick.
TEST_F(AutoHomeTest, ManualAndNoneAreInTheRunButNeverMove) {
    Configure(kXAxis, {kZeroingManual});
    Configure(kYAxis, {kZeroingNone});
    ASSERT_TRUE(AutoHome());
    EXPECT_TRUE(IsAxisInAutoHomeRun(kXAxis));
    EXPECT_TRUE(IsAxisInAutoHomeRun(kYAxis));
    EXPECT_EQ(g_homing_status[kXAxis], HOMING_STAGE_INACTIVE);
    EXPECT_TRUE(HomingFinished());
    EXPECT_TRUE(LoggedStarting("    goto target").empty());
    EXPECT_EQ(AutoHomeAxesText(), "Homing X,Y Axes");
}

TEST_F(AutoHomeTest, StartIsRefusedWithoutAnAxisOrABoard) {
    // Every bit is set beforehand, so the 0 expected below shows that the mask is written even
    // when the answer is no.
    uint8_t mask = 0xFF;
    EXPECT_FALSE(IsAutoHomeEnabled(mask));
    EXPECT_EQ(mask, 0);
    EXPECT_TRUE(Logged("IsAutoHomeEnabled returning0"));
    EXPECT_FALSE(AutoHome());
    EXPECT_TRUE(Logged("No axes to auto home"));

    // An axis that is not fitted neither counts nor moves.
    Configure(kYAxis, {kZeroingSingleMark});
    SetBoardParam(AxisParam(kParamMotorType, kYAxis), 0);
    EXPECT_FALSE(IsAutoHomeEnabled(mask));
    EXPECT_FALSE(AutoHome());

    // X is fitted and enabled, so from here on only the absent board can be the reason for the
    // refusal.
    Configure(kXAxis, {kZeroingSingleMark});
    sim::Board::SetPresent(false);
    // Presence is probed at intervals; until one has passed on the manual clock, the earlier
    // answer could still hold.
    AdvanceClock(kPresenceProbeIntervalMs);
    EXPECT_FALSE(IsAutoHomeEnabled(mask));
    EXPECT_FALSE(AutoHome());
    EXPECT_TRUE(Logged("IsQBCBoardLoaded returned 0"));
    EXPECT_FALSE(IsAxisInAutoHomeRun(kXAxis));
}

TEST_F(AutoHomeTest, AnEStopFreezesTheRun) {
    Configure(kXAxis, {kZeroingCodedMarks});
    Configure(kQAxis, {kZeroingSingleMark});
    ASSERT_TRUE(AutoHome());
    // Five ticks bring both axes into their scans, so the stop meets a run in motion.
    RunFor(50);
    sim::Board::RaiseSystemFault(QBC_SYSTEM_EMERGENCY_STOP);
    Run(kRunMs);

    ASSERT_TRUE(AutoHomeFaulted());
    EXPECT_TRUE(Logged("**SS AutoHomeTimer Emergency stop activated"));
    const int8_t x_stage = g_homing_status[kXAxis];
    EXPECT_EQ(x_stage, HOME_STAGE_SEEKING_HOME_FOUND_NONE);
    // RunFor keeps ticking where Run would return at once because of the fault. A further second
    // of timer calls must not move the stage on.
    RunFor(1000);
    EXPECT_EQ(g_homing_status[kXAxis], x_stage);
    EXPECT_FALSE(HomingFinished());
    EXPECT_FALSE(g_axis_homed[kXAxis]);
    EXPECT_FALSE(g_axis_homed[kQAxis]);
}

// Losing the board counts as a fault and a failure, yet the run is not finished: callers that wait
// for HomingFinished alone would wait on.
TEST_F(AutoHomeTest, ABoardThatGoesAwayEndsTheRunAsFailed) {
    Configure(kXAxis, {kZeroingCodedMarks});
    ASSERT_TRUE(AutoHome());
    RunFor(50);
    sim::Board::SetPresent(false);
    Run(kRunMs);

    EXPECT_TRUE(AutoHomeFaulted());
    EXPECT_TRUE(AutoHomeFailed());
    EXPECT_TRUE(Logged("AutoHomeTimer: board not present, auto home failed"));
    EXPECT_FALSE(HomingFinished());
    EXPECT_FALSE(g_axis_homed[kXAxis]);
}

TEST_F(AutoHomeTest, Stage8OnXKeepsZWaitingUntilCancelled) {
    WriteSettings(kLimitsNoFault);
    sim::Board::SetNoMarks(kXAxis);
    sim::Board::SetTravel(kXAxis, kStartX - 3000, kStartX + 3000);
    // With the fence on, a completion step would leave a line starting with KVD:, which makes its
    // absence after the cancel meaningful.
    brv_user_box_data.sw_fence_enabled[kXAxis] = true;
    Configure(kXAxis, {kZeroingSingleMark});
    Configure(kZAxis, {kZeroingCodedMarks});
    ASSERT_TRUE(AutoHome());
    // A fixed time is needed because this run neither finishes nor faults: Z waits for X, and X
    // does not leave the error stage.
    RunFor(20000);
    EXPECT_EQ(g_homing_status[kXAxis], HOME_STAGE_IRRECOVERABLE_ERROR);
    EXPECT_EQ(g_homing_status[kZAxis], HOME_STAGE_Z_WAITING);
    EXPECT_FALSE(HomingFinished());

    // The log is kept for the whole test, so its length now marks where the lines of the cancel
    // begin.
    const size_t before = Log().size();
    CancelAutoHome();
    RunFor(100);
    const std::vector<std::string>& all = Log();
    const std::vector<std::string> after(all.begin() + static_cast<long>(before), all.end());
    // The cancel resets all four stage axes in order, including Y and Q, which were not part of
    // the run.
    const std::vector<std::string> cancelled = {
        Stage("X", "HOMING_STAGE_INACTIVE"), Stage("Y", "HOMING_STAGE_INACTIVE"),
        Stage("Z", "HOMING_STAGE_INACTIVE"), Stage("Q", "HOMING_STAGE_INACTIVE")};
    // Guards the range below: advancing an iterator past the end of a shorter vector would be
    // undefined behaviour.
    ASSERT_GE(after.size(), cancelled.size());
    EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + 4), cancelled);
    EXPECT_TRUE(HomingFinished());
    // No completion step after a cancel: the fences stay as the run left them.
    EXPECT_TRUE(Starting(after, "KVD:").empty());
    EXPECT_FALSE(IsAxisInAutoHomeRun(kZAxis));
}

// Calls the setter directly, without a run. A stage number without a name and an axis without a
// letter both log as Unknown, while the value is stored regardless.
TEST_F(AutoHomeTest, SetHomingStageNamesEveryStage) {
    SetHomingStage(kYAxis, HOME_STAGE_CANCEL);
    SetHomingStage(kQAxis, 10);
    SetHomingStage(kZoomAxis, HOME_STAGE_RETURNING);
    EXPECT_EQ(g_homing_status[kYAxis], HOME_STAGE_CANCEL);
    // The whole log is compared, so each call may write exactly one line. It starts out empty
    // because the fixture takes the start-up lines away.
    EXPECT_EQ(Log(),
              (std::vector<std::string>{Stage("Y", "HOME_STAGE_CANCEL"), Stage("Q", "Unknown"),
                                        Stage("Unknown", "HOME_STAGE_RETURNING")}));
}
