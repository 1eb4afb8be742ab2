// The main window offscreen on the simulated board, its command buttons:
// flash, files, the dialog table, stop, clear count and video.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <algorithm>
#include <filesystem>

#include "controller/homing_state.h"
#include "controller/motion_primitives.h"
#include "controller/user_data.h"
#include "diag/watch_window.h"
#include "infra/clock.h"
#include "infra/paths.h"
#include "params/params.h"
#include "sim/board_control.h"
#include "tests/app/main_window_fixture.h"
#include "tests/support/test_env.h"
#include "zoom/zoom_service.h"

namespace fs = std::filesystem;

TEST_F(MainWindowTest, SaveToFlashSurvivesABoardRestart) {
    Open();
    Type("editP", "150");
    Click("buttonSaveToFlash");
    EXPECT_EQ(sim::Board::FlashParam(50), 150);
    // The fence limit goes to flash at its wide-open value, 1000000000.
    EXPECT_EQ(sim::Board::FlashParam(68), 1000000000);
    sim::Board::Restart();
    // The restarted board has only what flash kept. Re-reading fills the panel from the board, and
    // part of that work is posted, so the queue has to run before the field is checked.
    window->OnReRead();
    RunPosted();
    EXPECT_EQ(Text("editP"), "150");
}

TEST_F(MainWindowTest, DelNewFlashSavesTheDefaults) {
    Open();
    // A value other than the default 0, so that the later 0 shows the defaults were really
    // restored.
    g_params[256] = 5;
    Click("buttonDelNewFlash");
    EXPECT_EQ(g_params[260], 100);
    EXPECT_EQ(g_params[256], 0);
    EXPECT_EQ(sim::Board::FlashParam(260), 100);
    EXPECT_EQ(sim::Board::FlashParam(256), 0);
    EXPECT_EQ(sim::Board::FlashParam(261), 1000000000);
}

TEST_F(MainWindowTest, SaveAndLoadFilesThroughTheChooser) {
    Open();
    const std::string path = testenv::Root() + "/saved.par";
    // Queues the chooser's answer for the next click. With the queue empty, the chooser counts as
    // cancelled, which the last click below relies on.
    prompts.files.push_back(path);
    Click("buttonSaveToFile");
    ASSERT_EQ(prompts.file_choices.size(), 1u);
    EXPECT_EQ(prompts.file_choices[0].title, "par File to Save");
    EXPECT_EQ(prompts.file_choices[0].filter_name, "Par Files (*.par)");
    EXPECT_EQ(prompts.file_choices[0].initial_name, "brv.par");
    EXPECT_EQ(prompts.file_choices[0].initial_dir, ProgramDir());
    ASSERT_TRUE(fs::exists(path));
    // A saved line is P, a three-digit number, a space, the value and a CR LF ending.
    EXPECT_NE(testenv::ReadFile(path).find("P050 120\r\n"), std::string::npos);

    // Changes the board directly, behind the program's back, so a re-read is needed before the
    // panel shows 77. The later 120 can then only come from the file.
    QBC_SetParam(0, 50, 77);
    window->OnReRead();
    RunPosted();
    EXPECT_EQ(Text("editP"), "77");
    prompts.files.push_back(path);
    Click("buttonLoadFromFile");
    // Loading has to reach three places: the program's copy, the board and the field on screen.
    EXPECT_EQ(g_params[50], 120);
    EXPECT_EQ(BoardParam(50), 120);
    EXPECT_EQ(Text("editP"), "120");

    Click("buttonLoadFromFile");  // cancelled: nothing changes
    EXPECT_EQ(Text("editP"), "120");
}

TEST_F(MainWindowTest, VideoReportsAMissingProgramInTheLog) {
    Open();
    // Copied before the change, since setenv may invalidate the pointer from getenv.
    const std::string path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (testenv::Root() + "/empty-bin").c_str(), 1);
    TakeLog();
    Click("buttonVideo");
    // The path is restored before the assertions, so a failure here does not disturb later tests.
    setenv("PATH", path.c_str(), 1);
    EXPECT_TRUE(Has(TakeLog(), "Failed to create imagedesk window"));
    EXPECT_EQ(window->companion_program().pid(), 0);
}

// Every dialog button runs the before-actions of its table row, opens its
// dialog (or says it is not available yet) and runs its after-actions.
TEST_F(MainWindowTest, DialogButtonsRunTheirTableActions) {
    Open();
    for (const DialogButton& entry : DialogButtons()) {
        SCOPED_TRACE(entry.button);
        // A running sequence and a moving zoom give the row's before-actions something to change;
        // from an idle start, a missing action would go unnoticed.
        Click("buttonContinuousGoto");
        ASSERT_EQ(window->tick().continuous_goto().state(), ContinuousGotoState::Moving);
        g_zoom_state = BRV_STATE_ZOOM_MOVING;
        prompts.questions.clear();

        // Starts as true, so a row that stops the timer fails if the code inside the modal dialog
        // is not run.
        bool timer_ran_while_open = true;
        const auto open = [&] { Click(entry.button); };
        if (entry.make != nullptr && entry.modality == DialogModality::Modal) {
            // A click that opens a modal dialog does not return until the dialog closes, so the
            // timer is checked and the dialog rejected from inside. Modeless and missing dialogs
            // return at once and need no such help.
            WhileModal(open, [&](QWidget* modal) {
                timer_ran_while_open = window->IsTimerRunning();
                static_cast<QDialog*>(modal)->reject();
            });
        } else {
            open();
        }

        const bool stops = entry.before & kStopTestSequences;
        // Compares in both directions: a row without the flag must leave the sequence running,
        // just as a row with it must end it.
        EXPECT_EQ(window->tick().continuous_goto().state() == ContinuousGotoState::Idle, stops);
        EXPECT_EQ(g_zoom_state == BRV_STATE_ZOOM_INACTIVE, bool(entry.before & kResetZoomState));
        if (entry.make != nullptr && entry.modality == DialogModality::Modal) {
            EXPECT_EQ(timer_ran_while_open, !(entry.before & kKillTimer));
        }
        // Whatever the row did to the timer, it must be running again once the click is over.
        EXPECT_TRUE(window->IsTimerRunning());
        if (entry.make == nullptr) {
            ASSERT_EQ(prompts.questions.size(), 1u);
            EXPECT_EQ(prompts.questions[0].text,
                      std::string(entry.title) + " is not available yet.");
            EXPECT_EQ(prompts.questions[0].caption, entry.title);
        } else {
            EXPECT_TRUE(prompts.questions.empty());
        }
        // A row without the stop flag leaves the sequence moving, so it is ended by hand. Stop
        // then halts the axes before the next row.
        window->tick().StopTestSequences();
        Click("buttonStop");
        // A modeless dialog's own timer must not run on under the next rows.
        if (QDialog* open = window->dialogs().OpenDialog(entry.button)) open->close();
    }
}

// A modeless dialog exists once: opening it again raises the same window.
TEST_F(MainWindowTest, ModelessDialogOpensOnce) {
    Open();
    for (const DialogButton& entry : DialogButtons()) {
        if (entry.make == nullptr || entry.modality != DialogModality::Modeless) continue;
        SCOPED_TRACE(entry.button);
        Click(entry.button);
        QDialog* first = window->dialogs().OpenDialog(entry.button);
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->isVisible());
        EXPECT_EQ(first->windowTitle(), entry.title);
        Click(entry.button);
        EXPECT_EQ(window->dialogs().OpenDialog(entry.button), first);
        first->close();
        // Closing only schedules the deletion, and no event loop runs here to carry it out.
        // Delivering the deferred deletes makes the dialog really go, after which the lookup gives
        // null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(window->dialogs().OpenDialog(entry.button), nullptr);
    }
}

// The Multi Axis Goto dialog shares the Goto toggle, copies the selected
// axis' target into "Target" and opens the watch window through the window.
TEST_F(MainWindowTest, TheGotoDialogWorksWithTheMainWindow) {
    Open();
    Type("editTarget", "4");
    Click("buttonGoto");  // X to 4 mm: the toggle remembers 4
    Click("button4AxisGoto");
    QDialog* dialog = window->dialogs().OpenDialog("button4AxisGoto");
    ASSERT_NE(dialog, nullptr);
    auto* target_x = DialogTest::Find<QLineEdit>(dialog, "editTargetX");
    target_x->setText("4");
    // The toggle is shared: the main window has already gone to 4, so the same target again means
    // a return to zero. A private toggle would go to 4 once more, and data[0] would not be 0.
    DialogTest::Click(dialog, "buttonGotoX");  // unchanged target: back to zero
    int32_t data[QBC_LOOP_DATA_COUNT] = {};
    QBC_GetAxisLoopData(0, 0, data);
    EXPECT_EQ(data[0], 0);
    target_x->setText("2.5");
    // A new target, 2.5, makes this a fresh move instead of a return, and the value is copied to
    // the main window's field.
    DialogTest::Click(dialog, "buttonGotoX");
    EXPECT_EQ(Text("editTarget"), "2.5");
    DialogTest::Click(dialog, "buttonWatch");
    ASSERT_NE(OpenedWatchWindow(), nullptr);
    EXPECT_TRUE(OpenedWatchWindow()->isVisible());
    window.reset();  // the program ends: the watch window with it
    EXPECT_EQ(OpenedWatchWindow(), nullptr);
}

TEST_F(MainWindowTest, StopStopsEveryAxisTheZoomAxisToo) {
    Open();
    constexpr int32_t kDistance = 40000;  // 20 mm and more on every axis
    int32_t start[kAxisCount] = {};
    for (int axis = 0; axis < kAxisCount; ++axis) {
        // The start is read for each axis, as the check further down is relative and does not
        // assume zero.
        QBC_GetAxisPosValue(0, axis, &start[axis]);
        QBC_SetAxisPos(0, axis, start[axis] + kDistance);
    }
    // Long enough for every axis to begin its move, but short enough that none is near its goal
    // when Stop is clicked.
    AdvanceClock(100);
    Click("buttonStop");
    // Gives an axis that was not stopped plenty of time to pass the halfway mark.
    AdvanceClock(20000);
    for (int axis = 0; axis < kAxisCount; ++axis) {
        int32_t position = 0;
        QBC_GetAxisPosValue(0, axis, &position);
        EXPECT_GT(position, start[axis]) << "axis " << axis << " had started";
        // Both bounds are needed: above the start shows the axis had moved, and less than 20000
        // beyond it shows that Stop took hold.
        EXPECT_LT(position, start[axis] + kDistance / 2) << "axis " << axis << " kept moving";
    }
}

TEST_F(MainWindowTest, ClearCountClearsTheCountersOfAllFiveAxes) {
    Open();
    // Each axis gets its own position, 3000 for the first up to 7000 for the fifth, so a mix-up
    // between axes would show.
    for (int axis = 0; axis < kAxisCount; ++axis) QBC_SetAxisPos(0, axis, 3000 + 1000 * axis);
    AdvanceClock(20000);
    for (int axis = 0; axis < kAxisCount; ++axis) {
        int32_t position = 0;
        QBC_GetAxisPosValue(0, axis, &position);
        // The axes must really be away from zero first, or the zeros after the click would prove
        // nothing.
        ASSERT_EQ(position, 3000 + 1000 * axis) << "axis " << axis;
    }
    Click("buttonClearCount");
    for (int axis = 0; axis < kAxisCount; ++axis) {
        // Starts at -1 so that a read which writes nothing is not taken for a cleared counter.
        int32_t position = -1;
        QBC_GetAxisPosValue(0, axis, &position);
        EXPECT_EQ(position, 0) << "axis " << axis;
    }
}

TEST_F(MainWindowTest, SaveToFlashClosesTheFenceOfAHomedAxisAgain) {
    Open();
    Tick(10);  // the board is probed: its user data block is read by now
    BrvUserBoxData& d = brv_user_box_data;
    d.sw_fence_enabled[0] = true;
    d.sw_fence_plus[0] = 300000;
    d.sw_fence_minus[0] = -2000;
    g_axis_homed[0] = true;
    d.sw_fence_enabled[1] = true;  // Y not homed: its fence stays open
    // The fence limits are kept relative to the homed zero. The board counts from its own zero, so
    // this sum has to be added to each limit.
    const int32_t zero = d.machine_zero_offset[0] + g_offset[0];

    Click("buttonSaveToFlash");
    // Flash gets the open limits even though X is homed, so a restarted board does not begin with
    // a fence closed.
    EXPECT_EQ(sim::Board::FlashParam(68), 1000000000);
    EXPECT_EQ(sim::Board::FlashParam(69), -1000000000);
    // On the running board the fence is closed again after the save: 300000 and -2000, each
    // shifted by zero.
    EXPECT_EQ(BoardParam(68), 300000 + zero);
    EXPECT_EQ(BoardParam(69), -2000 + zero);
    // Y's limits are numbers 68 + 40 = 108 and 109. Enabling a fence is not enough to close it;
    // the axis must be homed too.
    EXPECT_EQ(BoardParam(AxisParam(68, 1)), 1000000000);
    EXPECT_EQ(BoardParam(AxisParam(69, 1)), -1000000000);

    window->OnReRead();
    RunPosted();
    // The re-read takes the closed limits from the board, so the program's copy agrees with it and
    // not with flash.
    EXPECT_EQ(g_params[68], 300000 + zero);
    EXPECT_EQ(g_params[69], -2000 + zero);
}
