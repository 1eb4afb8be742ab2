// The "Scope" window offscreen against the simulated board.
#include "diag/scope_dialog.h"

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QTableWidget>
#include <memory>

#include "controller/board_connection.h"
#include "controller/goto_events.h"
#include "controller/qbc140.h"
#include "diag/scope_csv.h"
#include "infra/clock.h"
#include "params/units.h"
#include "tests/support/dialog_test.h"
#include "tests/support/test_env.h"

namespace {

// Runs the window without a real clock: each timer run at the set period takes one sample, and
// OnFrame() draws separately, so a test decides how many samples lie between two drawings. Input
// goes through the controls, and results are read from the labels, the plot and the session behind
// them, which holds the samples, trigger, step runs and overlays. File names are queued in the
// prompts before the button that asks for them is clicked.
class ScopeDialogTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        OpenBoardAsAtStartUp();
        IsQBCBoardLoaded(true);
        // The unit has to be set before the resolution is recomputed, and both before the window
        // is built; the tests give positions and levels in millimetres.
        g_units = DisplayUnits::Millimetre;
        RecomputeResolution();
        dialog = std::make_unique<ScopeDialog>(nullptr, "v3.30.00");
    }
    void TearDown() override {
        // The window goes first, while the board and the other things the base class set up still
        // exist.
        dialog.reset();
        DialogTest::TearDown();
    }
    QWidget* root() const { return dialog.get(); }

    std::unique_ptr<ScopeDialog> dialog;
};

TEST_F(ScopeDialogTest, OpensWithTwoTracesOfXAndSamplesAtItsPeriod) {
    EXPECT_EQ(dialog->windowTitle(), "Scope");
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->TimerPeriodMs(), 10);
    EXPECT_EQ(Text(root(), "editCalls"), "2");
    EXPECT_EQ(Find<QLineEdit>(root(), "editPeriod")->accessibleName(), "Period (ms)");
    EXPECT_EQ(Find<QLabel>(root(), "labelOverlays")->buddy(),
              Find<QWidget>(root(), "comboOverlays"));
    QBC_SetAxisPos(0, 0, 10000);
    for (int i = 0; i < 50; ++i) RunTimer(*dialog, 10);
    EXPECT_EQ(dialog->Session().Buffer().Size(), 50u);
    // The plot is drawn per frame, not per sample.
    const int before = dialog->RedrawCount();
    // No sample arrives between the two frames, so the second has nothing new to draw and the
    // count rises by one, not two.
    dialog->OnFrame();
    dialog->OnFrame();
    EXPECT_EQ(dialog->RedrawCount(), before + 1);
    EXPECT_GT(dialog->Plot()->graph(0)->data()->size(), 10);
    // Velocity of X adds the loop data; the following error comes with it.
    Choose(root(), "comboQuantity1", 3);
    // Velocity and following error share one board call, so the count falls from 2 to 1; the third
    // trace then needs a call of its own.
    EXPECT_EQ(Text(root(), "editCalls"), "1");
    SetChecked(root(), "checkTrace3", true);
    EXPECT_EQ(Text(root(), "editCalls"), "2");
}

TEST_F(ScopeDialogTest, AGotoStartTriggersACaptureShownAroundItsStart) {
    // With a window of 1 s and a pre-trigger of 20 %, the view must run from -0.2 s to 0.8 s
    // around the trigger.
    Type(root(), "editWindow", "1");
    Choose(root(), "comboTrigger", 1);  // Goto start, of X
    Type(root(), "editPreTrigger", "20");
    EXPECT_EQ(Text(root(), "labelTriggerState"), "Armed");
    // Thirty samples at 10 ms are 0.3 s of history, more than the 0.2 s shown before the trigger.
    for (int i = 0; i < 30; ++i) RunTimer(*dialog, 10);
    // The goto is announced before the axis moves, so the trigger comes from the event and not
    // from a change in position.
    NotifyGotoStart(GotoKind::MultiAxisGoto, 0x0F);
    QBC_SetAxisPos(0, 0, 20000);
    RunTimer(*dialog, 10);
    EXPECT_EQ(Text(root(), "labelTriggerState"), "Triggered");
    dialog->OnFrame();
    EXPECT_NEAR(dialog->Plot()->xAxis->range().lower, -0.2, 1e-9);
    EXPECT_NEAR(dialog->Plot()->xAxis->range().upper, 0.8, 1e-9);
    // Eighty more samples cover the 0.8 s after the trigger, which completes the capture.
    for (int i = 0; i < 80; ++i) RunTimer(*dialog, 10);
    EXPECT_EQ(Text(root(), "labelTriggerState"), "Captured");
    ASSERT_TRUE(dialog->Session().LastCapture().has_value());
    // Cursors at the trigger and 0.5 s after it: Δt and the position moved.
    SetChecked(root(), "checkCursors", true);
    dialog->OnFrame();
    dialog->PlaceCursor(0, 0.0);
    dialog->PlaceCursor(1, 0.5);
    EXPECT_EQ(Text(root(), "editCursorDt"), "0.5000");
    EXPECT_GT(Text(root(), "editCursorDv").toDouble(), 5.0);  // mm
}

TEST_F(ScopeDialogTest, ALevelTriggerWatchesTheTraceOfItsRow) {
    // Rows 1 and 3 in use: "Trace 3" is the session's second trace.
    SetChecked(root(), "checkTrace2", false);
    SetChecked(root(), "checkTrace3", true);
    Choose(root(), "comboAxis3", 1);  // Y position
    Choose(root(), "comboTrigger", 2);
    Choose(root(), "comboTriggerTrace", 2);
    Type(root(), "editLevel", "2");
    // The list counts rows, the session counts traces in use. With row 2 off, list index 2 (row 3)
    // becomes trace 1.
    EXPECT_EQ(dialog->Session().Trigger().Settings().trace, 1);
    // X moves first as a counter-check: a trigger watching the first trace would fire here, before
    // Y has moved.
    QBC_SetAxisPos(0, 0, 20000);  // X passes 2 mm: no trigger
    for (int i = 0; i < 50; ++i) RunTimer(*dialog, 10);
    EXPECT_EQ(Text(root(), "labelTriggerState"), "Armed");
    QBC_SetAxisPos(0, 1, 20000);
    for (int i = 0; i < 50; ++i) RunTimer(*dialog, 10);
    EXPECT_EQ(Text(root(), "labelTriggerState"), "Triggered");
}

TEST_F(ScopeDialogTest, PauseHoldsTheViewAndOwnAxesAndPngFollowTheirControls) {
    for (int i = 0; i < 20; ++i) RunTimer(*dialog, 10);
    Click(root(), "buttonPause");
    EXPECT_EQ(Text(root(), "buttonPause"), "Resume");
    for (int i = 0; i < 20; ++i) RunTimer(*dialog, 10);
    // The 20 timer runs during the pause store nothing, and resuming does not make them up: the
    // next run brings the count to 21.
    EXPECT_EQ(dialog->Session().Buffer().Size(), 20u);
    Click(root(), "buttonPause");
    RunTimer(*dialog, 10);
    EXPECT_EQ(dialog->Session().Buffer().Size(), 21u);

    // The following error on an axis of its own, then hidden.
    SetChecked(root(), "checkOwnAxis2", true);
    dialog->OnFrame();
    EXPECT_NE(dialog->Plot()->graph(1)->valueAxis(), dialog->Plot()->yAxis);
    ToggleAccessibly(root(), "checkShow2");
    dialog->OnFrame();
    EXPECT_FALSE(dialog->Plot()->graph(1)->visible());

    // The name is queued before the click, since the export asks for it while the click is being
    // handled.
    const std::string png = testenv::Root() + "/scope.png";
    prompts.files.push_back(png);
    Click(root(), "buttonExportPng");
    // A PNG file starts with one non-text byte followed by the letters PNG, hence the offset of 1.
    EXPECT_EQ(testenv::ReadFile(png).substr(1, 3), "PNG");
}

TEST_F(ScopeDialogTest, TypedNumbersOutsideTheirRangeAreRefused) {
    // 0 and 1001 lie just outside the range. "nan" is listed because it compares false with both
    // limits, so a check that merely rejects values below or above them would let it through.
    for (const char* text : {"0", "1001", "abc", "nan", "1e12"}) {
        Type(root(), "editPeriod", text);
        EXPECT_EQ(Text(root(), "editPeriod"), "10") << text;
        EXPECT_EQ(dialog->TimerPeriodMs(), 10) << text;
    }
    // The lowest accepted period must reach both the dialog's timer and the session; if they
    // differed, sample times would not match the real spacing.
    Type(root(), "editPeriod", "1");
    EXPECT_EQ(dialog->TimerPeriodMs(), 1);
    EXPECT_EQ(dialog->Session().PeriodMs(), 1);
    Type(root(), "editWindow", "601");
    EXPECT_EQ(Text(root(), "editWindow"), "10");
    Type(root(), "editLevel", "inf");
    EXPECT_EQ(Text(root(), "editLevel"), "0");
    Type(root(), "editStepSize", "x");
    // The bad text is put back to 1, but the click starts nothing: a run must not begin with a
    // size the user did not type.
    Click(root(), "buttonStepRun");
    EXPECT_EQ(Text(root(), "editStepSize"), "1");
    EXPECT_FALSE(dialog->Session().Steps().Running());
}

TEST_F(ScopeDialogTest, StepRunsFillTheTableAndExportAndLoadBack) {
    Type(root(), "editPeriod", "1");
    Click(root(), "buttonStepRun");
    ASSERT_TRUE(dialog->Session().Steps().Running());
    // The limit of 3000 runs keeps a step run that never ends from hanging the test; the row count
    // below would then fail instead.
    for (int i = 0; i < 3000 && dialog->Session().Steps().Running(); ++i) RunTimer(*dialog, 1);
    auto* table = Find<QTableWidget>(root(), "tableRuns");
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 11)->text(), "120");  // P at run time
    EXPECT_EQ(table->item(0, 2)->text(), "1.0000");
    table->item(0, 18)->setCheckState(Qt::Checked);  // overlay run 1
    dialog->OnFrame();
    EXPECT_GT(dialog->Plot()->graphCount(), 2);

    const std::string path = testenv::Root() + "/run.csv";
    // The export takes the table's current row, so the run has to be selected first.
    table->setCurrentCell(0, 0);
    prompts.files.push_back(path);
    Click(root(), "buttonExportRun");
    // Reading the file with the loader itself checks that the gains and the program version given
    // to the constructor survive the round trip.
    const CsvLoad load = ReadScopeCsv(path);
    ASSERT_TRUE(load.capture.has_value()) << load.error;
    EXPECT_EQ(load.capture->context.gains.p, 120);
    EXPECT_EQ(load.capture->context.program_version, "v3.30.00");

    prompts.files.push_back(path);
    Click(root(), "buttonLoadCsv");
    EXPECT_EQ(dialog->Session().Overlays().size(), 1u);
    // A file that is no capture is refused with a message; nothing changes.
    const std::string bad = testenv::Root() + "/bad.csv";
    // The file is a well-formed table with a time column, so it is refused for lacking a capture's
    // own marks and not for broken syntax.
    testenv::WriteFile(bad, "time (s),x\n0,1\n");
    prompts.files.push_back(bad);
    Click(root(), "buttonLoadCsv");
    EXPECT_EQ(dialog->Session().Overlays().size(), 1u);
    ASSERT_FALSE(prompts.questions.empty());
    EXPECT_EQ(prompts.questions.back().text, "The file is not a stagetune scope capture.");
}

}  // namespace
