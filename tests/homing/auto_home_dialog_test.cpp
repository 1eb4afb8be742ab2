// The auto-home progress dialog and the main window's "Auto Home" offscreen
// against the simulated board.
#include "homing/auto_home_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <memory>

#include "app/main_window.h"
#include "controller/homing_state.h"
#include "homing/auto_home.h"
#include "homing/reference_marks.h"
#include "tests/homing/homing_fixture.h"
#include "tests/support/dialog_test.h"

namespace {

// Tests auto-homing at two levels. The first fixture starts a run itself with AutoHome(), then
// opens the progress dialog on it; the second clicks the main window's button and goes through the
// questions asked before the run. Time is simulated: the tests advance the clock and call the
// timer handlers themselves, so they decide how many dialog checks fall between two events.
// Outcomes are read from the homing state, the recorded prompts and the log, whose order shows
// which way the dialog ended.
constexpr int kRunMs = 30000;
constexpr int kDialogPeriodMs = 100;
constexpr const char* kFailedText = "Autohome failed see log for error";

// Builds the expected log line, for example "Homing Status X = HOMING_STAGE_INACTIVE".
std::string Stage(const char* axis, const char* name) {
    return std::string("Homing Status ") + axis + " = " + name;
}

// Holds the dialog by pointer so that a test can destroy it midway. ED4 is logged on destruction,
// after the line for the way it closed: ED1 for Cancel, ED2 when it closes by itself, ED3 for the
// close box.
class AutoHomeDialogTest : public HomingFixtureOf<DialogTest> {
protected:
    // Destroying the dialog still writes to the log, so it has to go before the base fixture is
    // torn down.
    void TearDown() override {
        dialog.reset();
        HomingFixtureOf<DialogTest>::TearDown();
    }

    // The tests start the run before calling this. show() returns at once, which leaves the test
    // free to supply the ticks.
    void Open() {
        dialog = std::make_unique<AutoHomeDialog>();
        dialog->show();
    }

    // The main window's tick every 10 ms and the dialog's every 100 ms
    // until the dialog has closed, at most `max_ms`; `each_tick` after
    // every main-window tick.
    int DriveUntilClosed(int max_ms, const std::function<void()>& each_tick = {}) {
        // Visibility is tested before each tick, so the loop ends right after the check that
        // closes the dialog. With a limit of 200 the dialog is checked at 100 and 200 ms. A return
        // value of `max_ms` doesn't tell a timeout from a close on the last tick; `isVisible()`
        // does.
        int elapsed = 0;
        while (elapsed < max_ms && dialog->isVisible()) {
            Tick();
            elapsed += kTickMs;
            if (each_tick) each_tick();
            if (elapsed % kDialogPeriodMs == 0) dialog->OnTimer();
        }
        return elapsed;
    }

    // Text, caption and button set must all match, so a different prompt is not counted as a
    // failure report.
    int FailureBoxes() const {
        int boxes = 0;
        for (const auto& q : prompts.questions) {
            if (q.text == kFailedText && q.caption == "Autohome" && q.buttons == PromptButtons::Ok)
                ++boxes;
        }
        return boxes;
    }

    std::unique_ptr<AutoHomeDialog> dialog;
};

}  // namespace

TEST_F(AutoHomeDialogTest, NamesTheAxesOfTheRun) {
    struct Case {
        std::vector<int> axes;
        const char* text;
    };
    const Case cases[] = {{{kXAxis, kZAxis}, "Homing X,Z Axes"},
                          {{kYAxis}, "Homing Y Axis"},
                          {{kXAxis, kYAxis, kZAxis, kQAxis}, "Homing X,Y,Z,Q Axes"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Axes configured for the previous case would otherwise stay enabled and turn up in this
        // label.
        for (int axis = 0; axis < kStageAxisCount; ++axis) {
            brv_user_box_data.homing_enabled[axis] = false;
        }
        for (int axis : c.axes) Configure(axis, {kZeroingCodedMarks});
        ASSERT_TRUE(AutoHome());
        Open();
        EXPECT_EQ(Text(dialog.get(), "labelAxes"), c.text);
        EXPECT_EQ(Find<QLabel>(dialog.get(), "labelAxes")->alignment(), Qt::AlignCenter);
        EXPECT_EQ(dialog->windowTitle(), "Dialog");
        EXPECT_EQ(dialog->TimerPeriodMs(), kDialogPeriodMs);
        EXPECT_TRUE(dialog->IsTimerRunning());
        auto* cancel = Find<QPushButton>(dialog.get(), "buttonCancel");
        EXPECT_EQ(cancel->text(), "Cancel");
        EXPECT_TRUE(cancel->isDefault());
        // Ends the run just started, so that the next case can start its own.
        CancelAutoHome();
        dialog.reset();
    }
}

TEST_F(AutoHomeDialogTest, ClosesByItselfWhenTheRunHasFinished) {
    Configure(kXAxis, {kZeroingCodedMarks});
    ASSERT_TRUE(AutoHome());
    Open();
    DriveUntilClosed(kRunMs);
    ASSERT_FALSE(dialog->isVisible());
    EXPECT_TRUE(HomingFinished());
    EXPECT_TRUE(prompts.questions.empty());
    EXPECT_FALSE(dialog->IsTimerRunning());
    dialog.reset();
    const int ed2 = IndexOf("ED2");
    ASSERT_GE(ed2, 0);
    // The lines must be adjacent: nothing else may be logged between closing and destruction.
    EXPECT_EQ(IndexOf("ED4"), ed2 + 1);
    EXPECT_TRUE(g_axis_homed[kXAxis]);
}

TEST_F(AutoHomeDialogTest, AFaultIsReportedAtTheFirstCheckAfterIt) {
    Configure(kXAxis, {kZeroingCodedMarks});
    ASSERT_TRUE(AutoHome());
    Open();
    RunFor(50);
    sim::Board::RaiseSystemFault(QBC_SYSTEM_EMERGENCY_STOP);
    // The main tick notices the fault, but no box appears yet, because reporting is left to the
    // dialog's own timer.
    Tick();
    ASSERT_TRUE(AutoHomeFaulted());
    EXPECT_EQ(FailureBoxes(), 0);
    RunTimer(*dialog, kDialogPeriodMs);  // one check, 100 ms on
    EXPECT_EQ(FailureBoxes(), 1);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->IsTimerRunning());
    EXPECT_TRUE(Logged("**SS AutoHomeTimer Emergency stop activated"));
    dialog.reset();
    EXPECT_TRUE(LoggedInOrder({"ED2", "ED4"}));
    EXPECT_FALSE(HomingFinished());  // frozen, not finished
}

TEST_F(AutoHomeDialogTest, CancelStopsEveryAxisAndEndsTheRun) {
    Configure(kXAxis, {kZeroingCodedMarks, false, false, 10.0f});
    Configure(kZAxis, {kZeroingCodedMarks, false, false, 10.0f});
    ASSERT_TRUE(AutoHome());
    Open();
    DriveUntilClosed(200);
    // Marks the end of the log before the click, so that only the lines Cancel causes are
    // compared.
    const size_t before = Log().size();
    Click(dialog.get(), "buttonCancel");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->IsTimerRunning());
    const std::vector<std::string>& all = Log();
    const std::vector<std::string> after(all.begin() + static_cast<long>(before), all.end());
    // All four axes are set inactive although only X and Z were configured, and ED1 comes last.
    const std::vector<std::string> expected = {
        Stage("X", "HOMING_STAGE_INACTIVE"), Stage("Y", "HOMING_STAGE_INACTIVE"),
        Stage("Z", "HOMING_STAGE_INACTIVE"), Stage("Q", "HOMING_STAGE_INACTIVE"), "ED1"};
    EXPECT_EQ(after, expected);
    EXPECT_TRUE(HomingFinished());
    RunFor(1000);  // braking
    const double x = sim::Board::StagePosition(kXAxis);
    const double z = sim::Board::StagePosition(kZAxis);
    // After a second for braking, the positions must stay exactly equal over another second, which
    // shows the axes are at rest and not just slowing.
    RunFor(1000);
    EXPECT_EQ(sim::Board::StagePosition(kXAxis), x);
    EXPECT_EQ(sim::Board::StagePosition(kZAxis), z);
    EXPECT_FALSE(g_axis_homed[kXAxis]);
    EXPECT_TRUE(LoggedStarting("KVD:").empty());  // no completion step
    dialog.reset();
    EXPECT_EQ(Log().back(), "ED4");
}

TEST_F(AutoHomeDialogTest, TheCloseBoxLeavesTheRunGoing) {
    Configure(kXAxis, {kZeroingCodedMarks});
    ASSERT_TRUE(AutoHome());
    Open();
    DriveUntilClosed(100);
    dialog->close();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(Logged("ED3"));
    EXPECT_FALSE(HomingFinished());
    // The run finishes on its own although the dialog is closed, so closing the box must not be
    // treated as Cancel.
    Run(kRunMs);
    EXPECT_TRUE(HomingFinished());
    EXPECT_TRUE(g_axis_homed[kXAxis]);
    EXPECT_EQ(AxisZero(kXAxis), ScaleZeroCounts(kXAxis));
}

TEST_F(AutoHomeDialogTest, AnAxisLeftWithoutAZeroFailsTheRun) {
    WriteSettings(kLimitsNoFault);
    sim::Board::SetNoMarks(kYAxis);
    sim::Board::SetTravel(kYAxis, 97000, 103000);
    Configure(kXAxis, {kZeroingCodedMarks});
    Configure(kYAxis, {kZeroingSingleMark});
    ASSERT_TRUE(AutoHome());
    Open();
    // X still homes, but Y ends in the irrecoverable stage. One axis without a zero is enough for
    // the failure box, and the dialog still closes by the ED2 path.
    DriveUntilClosed(kRunMs);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(g_homing_status[kYAxis], HOME_STAGE_IRRECOVERABLE_ERROR);
    EXPECT_TRUE(g_axis_homed[kXAxis]);
    EXPECT_EQ(FailureBoxes(), 1);
    EXPECT_TRUE(Logged("ED2"));
}

TEST_F(AutoHomeDialogTest, NothingIsCheckedWithoutAnInstalledBoard) {
    Configure(kXAxis, {kZeroingManual});
    ASSERT_TRUE(AutoHome());
    // The run is over before the dialog opens, so its first real check would close it. Five
    // periods without a board must leave it visible, and one period with the board back closes it.
    ASSERT_TRUE(HomingFinished());
    g_board_installed = 0;
    Open();
    RunTimer(*dialog, 500);
    EXPECT_TRUE(dialog->isVisible());
    g_board_installed = 1;
    RunTimer(*dialog, kDialogPeriodMs);
    EXPECT_FALSE(dialog->isVisible());
}

// ---- The main window's "Auto Home" -------------------------------------

namespace {

// Drives the command through the real button. After SetUp no axis is enabled, so a test that needs
// a run has to enable its axes first.
class AutoHomeCommandTest : public HomingFixtureOf<DialogTest> {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // Questions are answered Ok unless a test queues another answer in `prompts.answers`.
        prompts.when_empty = PromptAnswer::Ok;
        window = std::make_unique<MainWindow>();
        HomeNoAxisYet();
    }
    void TearDown() override {
        window.reset();
        DialogTest::TearDown();
    }

    void ClickAutoHome() { Click(window.get(), "buttonAutoHome"); }

    // Joins each prompt as "text|caption" in the order asked. An empty caption leaves a trailing
    // bar, as in "Auto Home Failed|".
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& q : prompts.questions) texts.push_back(q.text + "|" + q.caption);
        return texts;
    }

    std::unique_ptr<MainWindow> window;
};

}  // namespace

TEST_F(AutoHomeCommandTest, NoAxisEnabled) {
    ClickAutoHome();
    EXPECT_EQ(Texts(), std::vector<std::string>{"No axes enabled for auto home|Autohome"});
    EXPECT_FALSE(Logged("AutoHome called"));
}

TEST_F(AutoHomeCommandTest, CancelInTheQuestionStartsNothing) {
    Configure(kXAxis, {kZeroingCodedMarks});
    // The setting asks for the lag log, yet it must stay off, because Cancel comes before anything
    // is started.
    WriteSettings("[stagetune]\nCreateZoomLogThread=1\n");
    prompts.answers = {PromptAnswer::Cancel};
    ClickAutoHome();
    EXPECT_EQ(Texts(), std::vector<std::string>{"About to Auto Home|Autohome"});
    EXPECT_EQ(prompts.questions[0].buttons, PromptButtons::OkCancel);
    EXPECT_FALSE(Logged("AutoHome called"));
    EXPECT_FALSE(window->tick().lag_log_on());
}

TEST_F(AutoHomeCommandTest, AStartThatFailsIsReported) {
    Configure(kXAxis, {kZeroingCodedMarks});
    // The board goes away while the question is open.
    prompts.while_open = [] {
        sim::Board::SetPresent(false);
        // The clock moves on by a whole probe interval so that the loss is noticed by the time the
        // run is to start.
        AdvanceClock(kPresenceProbeIntervalMs);
    };
    ClickAutoHome();
    EXPECT_EQ(Texts(),
              (std::vector<std::string>{"About to Auto Home|Autohome", "Auto Home Failed|"}));
    EXPECT_TRUE(Logged("IsQBCBoardLoaded returned 0"));
}

TEST_F(AutoHomeCommandTest, HomesTheDefaultMachineWithTheMainTimerRunning) {
    // Every stage axis as the simulated machine comes from the factory.
    ReadUserData();
    WriteSettings("[stagetune]\nCreateZoomLogThread=1\n");
    g_ref_mark_logging[kQAxis] = true;
    bool timer_ran = false;
    // The click does not return while the progress dialog is modal, so the second function does
    // the driving from inside that call.
    WhileModal([&] { ClickAutoHome(); },
               [&](QWidget* modal) {
                   auto* progress = dynamic_cast<AutoHomeDialog*>(modal);
                   ASSERT_NE(progress, nullptr);
                   EXPECT_EQ(Text(progress, "labelAxes"), "Homing X,Y,Z,Q Axes");
                   timer_ran = window->IsTimerRunning();
                   for (int ms = 0; ms < kRunMs && progress->isVisible(); ms += kTickMs) {
                       AdvanceClock(kTickMs);
                       window->OnTimer();
                       Log();  // keeps the log channel drained
                       // `ms` starts at 0, so the dialog is first checked right after the first
                       // main tick and then every 100 ms.
                       if (ms % kDialogPeriodMs == 0) progress->OnTimer();
                   }
                   EXPECT_FALSE(progress->isVisible());
               });
    // It starts out false, so this also fails if the function for the modal dialog was never
    // reached.
    EXPECT_TRUE(timer_ran);
    EXPECT_TRUE(window->tick().lag_log_on());
    EXPECT_EQ(Texts(), std::vector<std::string>{"About to Auto Home|Autohome"});
    EXPECT_TRUE(HomingFinished());
    EXPECT_FALSE(AutoHomeFailed());
    EXPECT_TRUE(LoggedInOrder({"ED2", "ED4"}));
    // Q's one mark, logged once by the main window's reference-mark logger.
    const auto marks = LoggedStarting("Ref Mark,");
    // Must hold before `marks[0]` is read. Logging was switched on for Q alone, so one line is
    // expected although four axes homed.
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_TRUE(marks[0].starts_with("Ref Mark,1,"));

    // The readouts show the axes at their home positions on the scales.
    AdvanceClock(kTickMs);
    // One more main tick refreshes the readouts after the run has ended.
    window->OnTimer();
    EXPECT_EQ(Text(window.get(), "editAxisX"), "150.0000");
    EXPECT_EQ(Text(window.get(), "editAxisY"), "100.0000");
    EXPECT_EQ(Text(window.get(), "editAxisZ"), "120.0000");
    EXPECT_EQ(Text(window.get(), "editAxisQ"), "-30.0000");  // its mark is at 80 mm
}
