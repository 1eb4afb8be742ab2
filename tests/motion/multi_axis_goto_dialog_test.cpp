// The "Multi Axis Goto" dialog offscreen against the simulated board, on the
// manual clock.
#include "motion/multi_axis_goto_dialog.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRadioButton>
#include <cstdio>
#include <memory>

#include "controller/board_connection.h"
#include "controller/homing_state.h"
#include "controller/motion_primitives.h"
#include "controller/qbc140.h"
#include "diag/watch_window.h"
#include "infra/clock.h"
#include "motion/goto_diagnostics.h"
#include "motion/goto_links.h"
#include "motion/goto_memory.h"
#include "motion/goto_toggle.h"
#include "params/params.h"
#include "params/shell_state.h"
#include "sim/board_control.h"
#include "tests/support/dialog_fixture.h"

namespace {

// Indexed by axis number, 0 to 3 for X, Y, Z and Q, so a loop over the axes can type into the
// matching field.
const char* const kTargetFields[kGotoAxes] = {"editTargetX", "editTargetY", "editTargetZ",
                                              "editTargetQ"};

// Where the board is sending an axis (its move's goal), in board counts.
int32_t Goal(int axis) {
    // The read fills a whole block of loop data, of which the first word is used here. The zero
    // fill makes a call that writes nothing read as goal 0.
    int32_t data[QBC_LOOP_DATA_COUNT] = {};
    QBC_GetAxisLoopData(0, axis, data);
    return data[0];
}

// One logged step of a continuous run. A step of -1 means that the line did not begin with a
// number.
struct StepLine {
    int step = -1;
    double x = 0, y = 0, z = 0;  // step targets, mm
};

// sscanf fills the fields from the left and stops at the first mismatch:
// "3,time,1000,4000,target,10,0,0" gives step 3 and x 10, while a line that starts with a word
// leaves step at -1. The two times are read just to get past them.
StepLine ParseStep(const std::string& line) {
    StepLine step;
    int since_step = 0;
    int since_start = 0;
    std::sscanf(line.c_str(), "%d,time,%d,%d,target,%lf,%lf,%lf", &step.step, &since_step,
                &since_start, &step.x, &step.y, &step.z);
    return step;
}

// The fixture plays the main window: a target text the dialog hands over lands in main_target.
// Axes travel at 100 mm/s with 1000 counts to the millimetre, and the tests use these figures to
// know whether a move is over when a tick comes.
class MultiAxisGotoDialogTest : public DialogFixture<MultiAxisGotoDialog> {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        IsQBCBoardLoaded(true);  // as the main window's first tick: velocity scale 100
        // Throws away what the start-up logged, so that a test sees just its own lines.
        TakeLog();
        SetMainWindowTargetWriter([this](const std::string& text) { main_target = text; });
    }
    void TearDown() override {
        // The dialog goes first, before the base fixture takes down what it runs on. The watch
        // window needs its own call because it outlives the dialog.
        dialog.reset();
        CloseWatchWindow();
        DialogFixture::TearDown();
    }

    // Opened and shown, as the main window opens it.
    void Open() {
        DialogFixture::Open();
        dialog->show();
    }
    // Takes texts and not numbers, in the order X, Y, Z, Q, so the fields are filled as a user
    // would fill them.
    void Targets(const char* x, const char* y, const char* z, const char* q) {
        const char* texts[kGotoAxes] = {x, y, z, q};
        for (int axis = 0; axis < kGotoAxes; ++axis) Type(root(), kTargetFields[axis], texts[axis]);
    }
    // The step lines of `seconds` timer ticks.
    std::vector<StepLine> RunSteps(int seconds) {
        // Drops earlier lines, so that the result holds the steps of these ticks alone.
        TakeLog();
        RunTimer(*dialog, seconds * kMultiAxisGotoTimerMs);
        std::vector<StepLine> steps;
        for (const std::string& line : TakeLog()) {
            if (line.find(",time,") != std::string::npos) steps.push_back(ParseStep(line));
        }
        return steps;
    }

    // The last text the dialog copied to the main window; empty when nothing was copied since the
    // last clear.
    std::string main_target;
};

// Units, targets and settings are put in place before Open, because the dialog fills its fields
// and the engine's options from them as it opens.
TEST_F(MultiAxisGotoDialogTest, OpeningShowsTargetsVelocitiesAndTheUnitLabels) {
    struct Case {
        DisplayUnits units;
        const char* position_label;
        const char* set_target;
        const char* target_x;
    };
    const Case cases[] = {
        {DisplayUnits::AsStored, "Position (mm)", "Set Target (mm)", "25.4000"},
        {DisplayUnits::Millimetre, "Position (mm)", "Set Target (mm)", "25.4000"},
        {DisplayUnits::Inch, "Position (in)", "Set Target (in)", "1.00000"},
    };
    // 25.4 mm is exactly one inch, so the inch case must read 1.00000, with five decimals where
    // millimetres have four. The velocity is a percentage and stays 50.5000 in all three cases.
    g_target_mm[0] = 25.4f;
    g_vel_percent[1] = 50.5f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position_label);
        g_units = c.units;
        Open();
        EXPECT_EQ(dialog->windowTitle(), "Multi Axis Goto");
        EXPECT_EQ(dialog->TimerPeriodMs(), 1000);
        EXPECT_EQ(Text(root(), "labelPosition"), c.position_label);
        EXPECT_EQ(Text(root(), "buttonSetTarget"), c.set_target);
        EXPECT_EQ(Text(root(), "editTargetX"), c.target_x);
        EXPECT_EQ(Text(root(), "editVelPercentY"), "50.5000");
        EXPECT_EQ(Text(root(), "editMaxLagQ"), "0.0000");
        EXPECT_TRUE(Find<QRadioButton>(root(), "radioFixed")->isChecked());
        // The X field takes the column's label alone as its accessible name; the Z field adds its
        // axis letter to tell the two apart.
        EXPECT_EQ(Find<QLineEdit>(root(), "editPositionX")->accessibleName(), c.position_label);
        EXPECT_EQ(Find<QLineEdit>(root(), "editPositionZ")->accessibleName(),
                  QString::fromLatin1(c.position_label) + " Z");
    }
    g_units = DisplayUnits::Inch;
    // Both settings are texts that become engine state at the next Open: "1" turns the wait on,
    // and "2" becomes the back-to-zero phase.
    WriteStagetuneSetting("WaitForMoveCompleteBeforeNextGoto", "1");
    WriteStagetuneSetting("GotoBackToZero", "2");
    Open();
    EXPECT_TRUE(g_goto_engine.wait_for_move_complete);
    EXPECT_EQ(g_goto_engine.back_to_zero_phase, 2);
    EXPECT_EQ(Text(root(), "labelLag"), "Following Error (in)");
    EXPECT_EQ(Text(root(), "labelMaxLag"), "Max Following (in)");
    EXPECT_EQ(Text(root(), "labelVelocity"), "Velocity (in)");
}

TEST_F(MultiAxisGotoDialogTest, TheTickShowsTheReadoutsOfTheFourAxes) {
    g_units = DisplayUnits::Millimetre;
    Open();
    QBC_SetAxisPos(0, 1, 10000);  // Y: 10 mm at 100 mm/s
    // The move takes 0.1 s, so it is long over when this tick reads the board. The velocity shown
    // is therefore the distance since the last reading over the time passed, not the speed at the
    // tick.
    RunTimer(*dialog, 1000);
    EXPECT_EQ(Text(root(), "editPositionY").toStdString(), FormatAxisPosition(1));
    EXPECT_EQ(Text(root(), "editPositionY"), "10.0000");
    EXPECT_EQ(Text(root(), "editAxisStatusX"), "0x05");
    EXPECT_EQ(Text(root(), "editErrorX"), "0x00");
    EXPECT_EQ(Text(root(), "editCounterStatusQ"), "0x00");
    EXPECT_EQ(Text(root(), "editSystemStatus"), "0x00");
    // 10 mm in the second since the opening; the largest lag of the move was
    // not seen by this tick, which saw the axis at rest.
    EXPECT_EQ(Text(root(), "editVelocityY"), "10.0000");
    EXPECT_EQ(Text(root(), "editVelocityX"), "0.0000");
    // During a move the lag shows, and its maximum is kept with its sign.
    QBC_SetAxisPos(0, 0, -500000);  // five seconds' travel
    RunTimer(*dialog, 1000);
    // This is the first tick that catches X moving, so the lag it reads is also the largest so far
    // and both fields show the same text. The move is downwards, which makes the lag negative.
    EXPECT_LT(g_max_lag[0], 0);
    EXPECT_EQ(Text(root(), "editMaxLagX").toStdString(), GotoCountsText(0, g_max_lag[0]));
    EXPECT_EQ(Text(root(), "editLagX").toStdString(), GotoCountsText(0, g_max_lag[0]));
}

TEST_F(MultiAxisGotoDialogTest, GotoOfOneAxisTogglesBetweenItsTargetAndZero) {
    // Makes Z the main window's axis, so a Z goto also copies its target text there.
    g_radio_last = 2;
    g_auto_home_trace = true;
    Open();
    Type(root(), "editTargetZ", "1.5");
    // Goals are in board counts and include the axis zero, so 1.5 mm is expected at zero + 1500
    // and a return at the zero itself, not at 0.
    const int32_t zero = static_cast<int32_t>(AxisZero(2));
    const int32_t expected[] = {zero + 1500, zero, zero + 1500};
    for (const int32_t goal : expected) {
        Click(root(), "buttonGotoZ");
        EXPECT_EQ(Goal(2), goal);
    }
    EXPECT_EQ(main_target, "1.5");  // Z is the main window's axis
    EXPECT_EQ(g_target_mm[2], 1.5f);
    const std::vector<std::string> log = TakeLog();
    // Three clicks log three moves, one for each, whichever way the toggle went.
    EXPECT_EQ(Starting(log, "X6:SAPA(0,").size(), 3u);
    EXPECT_TRUE(Has(log, "X6:SAPA(0,2)"));
    EXPECT_EQ(Goal(0), 0);  // the other axes stay

    // Cleared so that the copy made by the Z clicks cannot pass for one made by X.
    main_target.clear();
    Click(root(), "buttonGotoX");  // not the main window's axis
    EXPECT_TRUE(main_target.empty());

    // Zeroed far up the board's scale, a target half a count short of a
    // whole count: the board target, zeros included, is truncated.
    g_offset[2] += 100000;
    const int64_t far_zero = AxisZero(2);
    // The sum has to stay positive for the check below: truncation goes towards zero, so it would
    // round a negative sum the other way.
    ASSERT_GT(far_zero, 2000);
    Type(root(), "editTargetZ", "-1.2345");
    Click(root(), "buttonGotoZ");
    // -1.2345 mm is -1234.5 counts. Truncating the sum far_zero - 1234.5 gives far_zero - 1235;
    // truncating the target before adding the zero would give far_zero - 1234.
    EXPECT_EQ(Goal(2), far_zero - 1235);
}

TEST_F(MultiAxisGotoDialogTest, TheToggleMemoryIsTheMainWindowsGoto) {
    g_target_mm[0] = 3.0f;
    GotoToggle(0, kMarkerGotoButton);  // the main window's Goto: X to 3 mm
    Open();
    Click(root(), "buttonGotoX");  // the same target: back to zero
    EXPECT_EQ(Goal(0), 0);
    // The return to zero is remembered as the last target too, which is what sends the next click
    // to 3 mm again.
    EXPECT_EQ(g_last_target[0], 0.0f);
}

// The four-axis button toggles on the set of targets as a whole: it goes back to zero when all
// four equal the last ones, and to the targets when one or more differ.
TEST_F(MultiAxisGotoDialogTest, GotoOfAllFourComparesAllFourTargets) {
    Open();
    Targets("1", "2", "3", "4");
    Click(root(), "buttonGoto");
    EXPECT_EQ(Goal(3), 4000);
    Click(root(), "buttonGoto");  // unchanged: back to zero
    EXPECT_EQ(Goal(0), 0);
    // Puts the axes at their targets again. Without the edit that follows, the next click would
    // send them to zero.
    Click(root(), "buttonGoto");
    Type(root(), "editTargetY", "-2");  // only Y edited: all four go to their targets
    TakeLog();
    Click(root(), "buttonGoto");
    EXPECT_EQ(Goal(0), 1000);
    EXPECT_EQ(Goal(1), -2000);
    EXPECT_EQ(Goal(3), 4000);
    // The four axes start on a single linear move command, and no velocity or single-axis command
    // is logged beside it.
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"QBC_SetAxisPosLin:4000"});
    EXPECT_TRUE(main_target.empty());  // the four-axis goto copies nothing
}

TEST_F(MultiAxisGotoDialogTest, AVelocityIsSentOnlyWhenItsWholePercentChanges) {
    Open();
    Type(root(), "editVelPercentX", "50");
    Click(root(), "buttonGotoX");
    EXPECT_EQ(g_last_vel_percent[0], 50u);
    // A marker that a send would overwrite with 50. It also shows what is compared: 50.7 and the
    // former 50 share the whole percent 50, whereas a comparison with this 0 would have sent the
    // velocity again.
    g_last_vel_percent[0] = 0;  // what was sent last
    Type(root(), "editVelPercentX", "50.7");
    Click(root(), "buttonGotoX");
    EXPECT_EQ(g_last_vel_percent[0], 0u);  // nothing sent
    // The fraction is kept in the stored value although the board was sent nothing.
    EXPECT_EQ(g_vel_percent[0], 50.7f);
}

TEST_F(MultiAxisGotoDialogTest, AFieldThatCannotBeHeldMovesNothing) {
    // Texts without a number, values that are not finite, an empty field, and 3e9, which does
    // parse but is beyond a 32-bit count even before the scaling to counts.
    const char* const bad[] = {"fast", "nan", "inf", "-inf", "", "3e9"};
    Open();
    // Each button meets a bad text in a field that it reads. The refusal puts the held value back
    // into the field, 5 mm or 100 percent, so the next button in the round is tested with one bad
    // field and not with leftovers.
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        Type(root(), "editTargetX", text);
        Click(root(), "buttonGotoX");
        Type(root(), "editTargetY", text);
        Click(root(), "buttonGoto");
        Type(root(), "editVelPercentZ", text);
        Click(root(), "buttonGotoZ");
        Type(root(), "editTargetQ", text);
        Click(root(), "buttonContinuousGoto");
        EXPECT_EQ(Text(root(), "editTargetX"), "5.0000");
        EXPECT_EQ(Text(root(), "editTargetY"), "5.0000");
        EXPECT_EQ(Text(root(), "editVelPercentZ"), "100.0000");
        EXPECT_EQ(Text(root(), "editTargetQ"), "5.0000");
        EXPECT_FALSE(g_goto_running);
    }
    // A velocity word that would wrap is refused too.
    Type(root(), "editVelPercentX", "700");
    Click(root(), "buttonGotoX");
    EXPECT_EQ(Text(root(), "editVelPercentX"), "100.0000");
    AdvanceClock(1000);
    for (int axis = 0; axis < kGotoAxes; ++axis) EXPECT_EQ(Goal(axis), 0) << axis;
    // The stored target is untouched as well, so a refused text leaves no trace in the globals.
    EXPECT_EQ(g_target_mm[0], 5.0f);
    EXPECT_TRUE(main_target.empty());
}

TEST_F(MultiAxisGotoDialogTest, SetTargetAndInchTargets) {
    g_units = DisplayUnits::Inch;
    Open();
    Type(root(), "editTargetX", "1");
    Click(root(), "buttonGotoX");
    EXPECT_EQ(g_target_mm[0], 25.4f);
    EXPECT_EQ(Goal(0), 25400);
    // One inch takes about a quarter of a second, so X has arrived and Set Target below finds it
    // at rest at 1 inch.
    RunTimer(*dialog, 1000);
    Type(root(), "editTargetX", "7");
    // Set Target takes the current position: the typed 7 is replaced by 1.00000.
    Click(root(), "buttonSetTarget");
    EXPECT_EQ(Text(root(), "editTargetX"), "1.00000");
    // The position passes through counts and inches on its way back, hence a tolerance of two
    // counts instead of equality.
    EXPECT_NEAR(g_target_mm[0], 25.4f, 0.002f);
}

TEST_F(MultiAxisGotoDialogTest, AxisButtonsAndSetHomeZeroTheReadouts) {
    g_units = DisplayUnits::Millimetre;
    Open();
    QBC_SetAxisPos(0, 0, 4000);
    QBC_SetAxisPos(0, 3, -3000);
    RunTimer(*dialog, 1000);
    Targets("1", "1", "1", "1");
    // The run is started just to show that an axis button ends it before it zeroes the readout.
    Click(root(), "buttonContinuousGoto");
    ASSERT_TRUE(g_goto_running);
    Click(root(), "buttonAxisX");
    EXPECT_FALSE(g_goto_running);
    EXPECT_EQ(FormatAxisPosition(0), "0.0000");
    // Lets the moves that were under way finish before Set Home is tried on all four axes.
    RunTimer(*dialog, 2000);
    Click(root(), "buttonSetHome");
    for (int axis = 0; axis < kGotoAxes; ++axis) {
        EXPECT_EQ(FormatAxisPosition(axis), "0.0000") << axis;
    }
}

TEST_F(MultiAxisGotoDialogTest, FixedRunAlternatesBetweenTheTargetsAndZero) {
    Open();
    Targets("10", "0", "0", "0");
    Click(root(), "buttonContinuousGoto");
    ASSERT_TRUE(g_goto_running);
    EXPECT_EQ(main_target, "10");  // X is the main window's axis
    EXPECT_EQ(Goal(0), 10000);
    // The start itself has already sent X to 10 mm, so the logged steps begin with the way back:
    // steps 0 and 2 go to zero, steps 1 and 3 to the target.
    const std::vector<StepLine> steps = RunSteps(4);
    ASSERT_EQ(steps.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(steps[i].step, i);
        EXPECT_EQ(steps[i].x, i % 2 == 0 ? 0.0 : 10.0) << i;
        EXPECT_EQ(steps[i].y, 0.0);
    }
    EXPECT_EQ(Goal(0), 10000);
    Click(root(), "buttonContinuousGoto");  // stops: no further step
    EXPECT_FALSE(g_goto_running);
    EXPECT_TRUE(RunSteps(3).empty());
}

// The start of a run toggles like a goto but looks at X alone, unlike the four-axis button, for
// which the edited Y would have been enough to go to the targets.
TEST_F(MultiAxisGotoDialogTest, AnUnchangedXTargetStartsTheRunAtZero) {
    Open();
    Targets("2", "3", "0", "0");
    Click(root(), "buttonGoto");  // X's last goto target is now 2
    Type(root(), "editTargetY", "4");
    Click(root(), "buttonContinuousGoto");
    EXPECT_EQ(Goal(0), 0);
    EXPECT_EQ(Goal(1), 0);  // only X is compared, and all four go to zero
}

TEST_F(MultiAxisGotoDialogTest, RandomRunsStayBetweenZeroAndTheTargets) {
    struct Case {
        const char* back_to_zero;
        // Which steps are expected to go to zero. With the setting at "1" every second one does,
        // beginning with step 0; with "0" none does.
        std::vector<bool> zero_steps;
    };
    const Case cases[] = {{"1", {true, false, true, false, true, false}},
                          {"0", {false, false, false, false, false, false}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.back_to_zero);
        WriteStagetuneSetting("GotoBackToZero", c.back_to_zero);
        Open();
        SetChecked(root(), "radioRandom", true);
        Targets("8", "-6", "0.5", "0");
        Click(root(), "buttonContinuousGoto");
        // A draw runs from zero up to but not including the target: 0 to below 8 mm for X, above
        // -6 to 0 for Y. The sign of the target gives the side.
        EXPECT_GE(Goal(0), 0);  // the start is random too
        EXPECT_LT(Goal(0), 8000);
        const std::vector<StepLine> steps = RunSteps(6);
        ASSERT_EQ(steps.size(), c.zero_steps.size());
        for (size_t i = 0; i < steps.size(); ++i) {
            const StepLine& s = steps[i];
            // A zero step is recognised by all three axes together, since a single random
            // component may itself come out as 0.
            EXPECT_EQ(s.x == 0.0 && s.y == 0.0 && s.z == 0.0, c.zero_steps[i]) << i;
            EXPECT_GE(s.x, 0.0);
            EXPECT_LT(s.x, 8.0);
            EXPECT_LE(s.y, 0.0);
            EXPECT_GT(s.y, -6.0);
            EXPECT_GE(s.z, 0.0);
            EXPECT_LT(s.z, 0.5);
        }
        // The run is stopped and the dialog destroyed, so that the next case opens a new one that
        // reads its own setting.
        Click(root(), "buttonStop");
        dialog.reset();
    }
}

TEST_F(MultiAxisGotoDialogTest, AFollowingErrorIsRetriedOnceInRandomModeOnly) {
    struct Case {
        bool random;
        bool retried;
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.random);
        Open();
        SetChecked(root(), c.random ? "radioRandom" : "radioFixed", true);
        Targets("200", "0", "0", "0");  // two seconds' travel
        Click(root(), "buttonContinuousGoto");
        // Puts the error 0.3 s into the run, well before the first tick is due.
        AdvanceClock(300);
        sim::Board::RaiseAxisError(0, QBC_AXIS_ERROR_FOLLOWING);
        TakeLog();
        RunTimer(*dialog, 1000);
        std::vector<std::string> log = TakeLog();
        // The stop line is logged in both modes. What differs is what follows: random mode dumps
        // its history, sends the move again and keeps the run on, while fixed mode leaves it
        // stopped.
        EXPECT_TRUE(Has(log, "Goto Stopped because axis 0 has error 2"));
        EXPECT_EQ(Has(log, "retry goto on axis 0"), c.retried);
        EXPECT_EQ(Starting(log, "reported following error:axis,0,").size(), c.retried ? 1u : 0u);
        EXPECT_EQ(Starting(log, "Logging past 20").size(), c.retried ? 1u : 0u);
        EXPECT_EQ(g_goto_running, c.retried);
        if (c.retried) {
            // The retry runs on at full velocity; a second error in the
            // same step ends the run.
            AdvanceClock(200);
            sim::Board::RaiseAxisError(0, QBC_AXIS_ERROR_FOLLOWING);
            RunTimer(*dialog, 1000);
            log = TakeLog();
            EXPECT_TRUE(Has(log, "Goto Stopped because axis 0 has error 2"));
            EXPECT_FALSE(Has(log, "retry goto on axis 0"));
            EXPECT_FALSE(g_goto_running);
        }
        dialog.reset();
    }
}

// A board that reports a following error while the axis reads "in
// position": the retry is the only command of its tick, and the next step
// waits for a tick that reads the retry's end without an error. A second
// error ends the run.
TEST_F(MultiAxisGotoDialogTest, TheStepAfterARetryWaitsForTheRetryToEndWithoutAnError) {
    // The step lines ("<step>,time,...") of a log; the history dump's lines
    // name a time too.
    const auto steps_in = [](const std::vector<std::string>& log) {
        size_t steps = 0;
        // Counts by the parsed step number, because looking for the word "time" would take in
        // lines of the history dump. The comparison adds 0 or 1.
        for (const std::string& line : log) steps += ParseStep(line).step >= 0;
        return steps;
    };
    // Runs a single timer period and returns the lines of that tick alone.
    const auto tick = [this] {
        TakeLog();
        RunTimer(*dialog, kMultiAxisGotoTimerMs);
        return TakeLog();
    };
    for (const bool error_again : {false, true}) {
        SCOPED_TRACE(error_again);
        Open();
        SetChecked(root(), "radioRandom", true);
        Targets("0.5", "0", "0", "0");  // a short step: in position within a tick
        Click(root(), "buttonContinuousGoto");
        RunTimer(*dialog, 3 * kMultiAxisGotoTimerMs);
        // Stops one millisecond short of the next period. A move of up to 0.5 mm takes at most 5
        // ms, so the axis is at rest, which the in-position check below makes sure of before the
        // error is raised.
        AdvanceClock(kMultiAxisGotoTimerMs - 1);  // the last step has arrived
        ASSERT_TRUE(g_goto_running);
        uint8_t status = 0;
        uint8_t error = 0;
        QBC_GetAxisStatus(0, 0, &status, &error);
        ASSERT_TRUE(status & QBC_AXIS_IN_POSITION);

        sim::Board::RaiseAxisError(0, QBC_AXIS_ERROR_FOLLOWING);
        std::vector<std::string> log = tick();
        EXPECT_TRUE(Has(log, "Goto Stopped because axis 0 has error 2"));
        EXPECT_TRUE(Has(log, "retry goto on axis 0"));
        EXPECT_EQ(steps_in(log), 0u) << "the retry is the tick's only command";
        EXPECT_TRUE(g_goto_running);

        // Raised between the two ticks, so the second tick reads either the retry's end without an
        // error or a fresh error.
        if (error_again) sim::Board::RaiseAxisError(0, QBC_AXIS_ERROR_FOLLOWING);
        log = tick();
        EXPECT_EQ(Has(log, "Goto Stopped because axis 0 has error 2"), error_again);
        EXPECT_FALSE(Has(log, "retry goto on axis 0"));
        EXPECT_EQ(g_goto_running, !error_again);
        EXPECT_EQ(steps_in(log), error_again ? 0u : 1u);

        // Stopped, it stays stopped however long the board reports.
        for (int n = 0; error_again && n < 3; ++n) {
            sim::Board::RaiseAxisError(0, QBC_AXIS_ERROR_FOLLOWING);
            log = tick();
            EXPECT_FALSE(Has(log, "retry goto on axis 0"));
            EXPECT_EQ(steps_in(log), 0u);
        }
        Click(root(), "buttonStop");
        dialog.reset();
    }
}

TEST_F(MultiAxisGotoDialogTest, FaultsOfTheBoardStopTheRunWithTheirLine) {
    struct Case {
        uint32_t fault;
        const char* line;
    };
    const Case cases[] = {
        // The emergency stop cuts every drive: X reports it first.
        {QBC_SYSTEM_EMERGENCY_STOP, "Goto Stopped because axis 0 has error 80"},
        {QBC_SYSTEM_WATCHDOG, "Goto Stopped because of system error error 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Open();
        Targets("3", "3", "0", "0");
        Click(root(), "buttonContinuousGoto");
        // Steps 0 and 1 are taken before the fault, so the step that must not appear afterwards is
        // number 2.
        ASSERT_EQ(RunSteps(2).size(), 2u);
        sim::Board::RaiseSystemFault(c.fault);
        TakeLog();
        RunTimer(*dialog, 1000);
        const std::vector<std::string> log = TakeLog();
        EXPECT_TRUE(Has(log, c.line));
        EXPECT_TRUE(Starting(log, "2,time,").empty());
        EXPECT_FALSE(g_goto_running);
        // The emergency stop leaves errors on the axes as well, so both the system fault and the
        // axis errors are cleared. One left over would stop the next case's run.
        sim::Board::ClearSystemFault(c.fault);
        QBC_ClearAxisError(0, kAllAxesMask);
        dialog.reset();
    }
}

TEST_F(MultiAxisGotoDialogTest, TheTouchProbeHoldsTheStepUntilItIsFree) {
    Open();
    Targets("2", "0", "0", "0");
    Click(root(), "buttonContinuousGoto");
    AdvanceClock(500);  // the stage is at rest when the probe is touched
    sim::Board::SetProbeContact(sim::ProbeContact::Held);
    TakeLog();
    // Three ticks pass with the probe held: no step is logged, yet the run stays on.
    RunTimer(*dialog, 3000);
    const std::vector<std::string> log = TakeLog();
    EXPECT_TRUE(Starting(log, "0,time,").empty());
    EXPECT_FALSE(Starting(log, "IsTPRetracting is true").empty());
    EXPECT_TRUE(g_goto_running);
    sim::Board::SetProbeContact(sim::ProbeContact::Released);
    const std::vector<StepLine> steps = RunSteps(1);
    ASSERT_EQ(steps.size(), 1u);
    // The held step was delayed and not skipped, so the first one after the release still has
    // number 0.
    EXPECT_EQ(steps[0].step, 0);
}

TEST_F(MultiAxisGotoDialogTest, AnInactiveAxisNeverHoldsUpAStep) {
    constexpr int kQMotorType = 64 + 3 * 40;  // P184
    // Q is made inactive both on the board and in the program's copy of the parameters, so the two
    // agree.
    QBC_SetParam(0, kQMotorType, 0);
    g_params[kQMotorType] = 0;
    // An over-current error that would end the run on an active axis. Here it is shown in Q's
    // error field, and all three steps are taken.
    sim::Board::RaiseAxisError(3, QBC_AXIS_ERROR_OVER_CURRENT);
    Open();
    Targets("1", "1", "1", "0");
    Click(root(), "buttonContinuousGoto");
    const std::vector<StepLine> steps = RunSteps(3);
    EXPECT_EQ(steps.size(), 3u);
    EXPECT_TRUE(g_goto_running);
    EXPECT_EQ(Text(root(), "editErrorQ"), "0x04");
}

TEST_F(MultiAxisGotoDialogTest, ExitTakesTheTargetsAndTheCloseBoxDiscardsThem) {
    WriteStagetuneSetting("CreateZoomLogThread", "1");
    Open();
    EXPECT_TRUE(IsLagLogOn());
    Type(root(), "editTargetX", "7.5");
    Type(root(), "editTargetQ", "nan");
    Click(root(), "buttonContinuousGoto");
    // One bad field refuses the whole start, although the other three targets are valid.
    ASSERT_FALSE(g_goto_running);  // Q refused: no run
    Type(root(), "editTargetQ", "2");
    Click(root(), "buttonContinuousGoto");
    ASSERT_TRUE(g_goto_running);
    // Edited while the run is on, so it can reach the stored targets through Exit alone.
    Type(root(), "editTargetY", "-3");
    main_target.clear();
    Click(root(), "buttonExit");
    EXPECT_FALSE(g_goto_running);
    EXPECT_FALSE(IsLagLogOn());
    EXPECT_FALSE(dialog->IsTimerRunning());
    EXPECT_EQ(g_target_mm[1], -3.0f);
    EXPECT_EQ(main_target, "7.5");

    Open();
    Type(root(), "editTargetY", "9");
    // Closing stops the timer and the lag log just as Exit does but drops the edit: Y keeps the -3
    // taken by Exit, not 9.
    dialog->close();
    EXPECT_EQ(g_target_mm[1], -3.0f);
    EXPECT_FALSE(dialog->IsTimerRunning());
    EXPECT_FALSE(IsLagLogOn());
}

TEST_F(MultiAxisGotoDialogTest, WatchOpensTheOneWatchWindow) {
    Open();
    Click(root(), "buttonWatch");  // nothing installed: nothing opens
    EXPECT_EQ(OpenedWatchWindow(), nullptr);
    // The button works through an installed opener; before this call a click has nothing to run.
    SetWatchWindowOpener(&OpenWatchWindow);
    Click(root(), "buttonWatch");
    WatchWindow* watch = OpenedWatchWindow();
    ASSERT_NE(watch, nullptr);
    EXPECT_TRUE(watch->isVisible());
    // Having no parent widget is what keeps the window alive when the dialog is destroyed below.
    EXPECT_EQ(watch->parentWidget(), nullptr);
    Click(root(), "buttonWatch");
    EXPECT_EQ(OpenedWatchWindow(), watch);
    dialog.reset();  // the watch window outlives the goto dialog
    EXPECT_EQ(OpenedWatchWindow(), watch);
}

}  // namespace
