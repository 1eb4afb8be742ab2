// The "Zoom Dialog" offscreen against the simulated board.
#include "zoom/zoom_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <memory>

#include "app/dialog_table.h"
#include "app/key_forwarder.h"
#include "controller/board_connection.h"
#include "controller/qbc140.h"
#include "controller/user_data.h"
#include "infra/clock.h"
#include "infra/paths.h"
#include "params/params.h"
#include "sim/board_control.h"
#include "tests/support/dialog_test.h"
#include "zoom/library_turret.h"
#include "zoom/zoom_panel.h"
#include "zoom/zoom_service.h"

namespace fs = std::filesystem;

namespace {

// Each test starts with the simulated board open, the first presence probe done and the log
// drained. The dialog is not built in SetUp, so a test can set parameters, firmware and user data
// before calling Open.
class ZoomDialogTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        OpenBoardAsAtStartUp();
        IsQBCBoardLoaded(true);
        TakeLog();
    }
    void TearDown() override {
        // The dialog goes first, while the board and the rest of the base fixture that its timer
        // works on still exist.
        dialog.reset();
        DialogTest::TearDown();
    }

    // A second call builds the new dialog before the old one is destroyed, so for a moment two
    // exist. Tests that loop over cases rely on this to reopen it.
    void Open() { dialog = std::make_unique<ZoomDialog>(); }
    QWidget* root() const { return dialog.get(); }
    QString Text(const char* name) const { return DialogTest::Text(root(), name); }
    void Click(const char* name) { DialogTest::Click(root(), name); }
    // Timer ticks until the zoom service is idle again.
    void RunUntilIdle() {
        // Gives up after 20000 ms of ticks without failing, so a zoom that hangs shows up in the
        // caller's next expectation.
        for (int t = 0; t < 20000 && g_zoom_state != BRV_STATE_ZOOM_INACTIVE; t += 10) {
            RunTimer(*dialog, 10);
        }
    }
    // A key press typed into `target` (the dialog or one of its controls).
    static void Press(QWidget* target, Qt::Key key, const QString& text = {}) {
        // sendEvent delivers at once and straight to the target, whatever has the focus. A key the
        // target ignores is passed on by Qt to its parent, which is how a digit pressed on a
        // button gets to the dialog.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &event);
    }
    void Activate(QWidget* window) {
        window->show();
        // Activation arrives as events, so they must be processed before active() can be relied
        // on.
        window->activateWindow();
        QApplication::processEvents();
    }

    std::unique_ptr<ZoomDialog> dialog;
};

}  // namespace

TEST_F(ZoomDialogTest, OpeningShowsThePositionsP235AndItsPercentage) {
    struct Case {
        uint8_t firmware[4];
        int32_t p235;
        const char* percent;
        const char* range;
    };
    const Case cases[] = {
        {{2, 6, 7, 2}, 150, "10", "2.0 to 100.0"},  // below 2.0 % on older firmware
        {{2, 6, 7, 2}, 250, "2.5", "2.0 to 100.0"},
        {{2, 6, 7, 3}, 5, "0.1", ".1 to 100.0"},
        {{2, 6, 7, 3}, 1234, "12.34", ".1 to 100.0"},
    };
    brv_user_box_data.zoom_position[1] = 12.5f;
    brv_user_box_data.zoom_position[10] = 0.125f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p235);
        sim::Board::SetFirmware(c.firmware[0], c.firmware[1], c.firmware[2], c.firmware[3]);
        QBC_SetParam(0, kSecondHomeVelocityParam, c.p235);
        // Board and program word are set to the same version, so the result does not depend on
        // which of them opening the dialog reads.
        g_total_fwversion = FirmwareWord(c.firmware);
        Open();
        EXPECT_EQ(dialog->windowTitle(), "Zoom Dialog");
        EXPECT_EQ(Text("editZoomPos1"), "12.5");
        EXPECT_EQ(Text("editZoomPos2"), "6");  // the simulated board's 3 mm steps
        EXPECT_EQ(Text("editZoomPos10"), "0.125");
        EXPECT_EQ(Text("editP235"), QString::number(c.p235));
        EXPECT_EQ(Text("editSecondHomeVelocity"), c.percent);
        EXPECT_EQ(Text("labelSecondHomeRange"), c.range);
        EXPECT_TRUE(dialog->IsTimerRunning());
        EXPECT_EQ(dialog->TimerPeriodMs(), 10);
    }
}

TEST_F(ZoomDialogTest, WithoutABoardTheFirmwareCountsAsZero) {
    QBC_SetParam(0, kSecondHomeVelocityParam, 5);
    sim::Board::SetPresent(false);
    // Makes the next presence probe due, so the missing board is noticed instead of the earlier
    // answer being reused.
    AdvanceClock(kPresenceProbeIntervalMs);
    Open();
    EXPECT_EQ(g_total_fwversion, 0u);
    EXPECT_EQ(Text("labelSecondHomeRange"), "2.0 to 100.0");
    EXPECT_TRUE(prompts.questions.empty());  // no flash question without a board
}

TEST_F(ZoomDialogTest, EveryFieldIsNamedByItsLabel) {
    Open();
    for (QLineEdit* field : dialog->findChildren<QLineEdit*>()) {
        SCOPED_TRACE(field->objectName().toStdString());
        EXPECT_FALSE(field->accessibleName().isEmpty());
        for (const QLabel* label : dialog->findChildren<QLabel*>()) {
            // Only fields that are some label's buddy are compared with its text; the others just
            // need a name that is not empty.
            if (label->buddy() == field) {
                EXPECT_EQ(field->accessibleName(), label->text());
            }
        }
    }
    EXPECT_EQ(DialogTest::Find<QLineEdit>(root(), "editZoomPos7")->accessibleName(), "Zoom Pos 7");
    EXPECT_EQ(DialogTest::Find<QLineEdit>(root(), "editSecondHomeVelocity")->accessibleName(),
              "2nd Home % Velocity");
}

TEST_F(ZoomDialogTest, ApplyStoresThePercentageAsP235InTheMirrorOnly) {
    struct Case {
        uint8_t firmware[4];
        const char* typed;
        int32_t p235;
        const char* line;
    };
    const Case cases[] = {
        {{2, 6, 7, 3}, "2.125", 213, "IDD_BUTTON_APPLY_PERCENT:2.125,213"},  // half-way: up
        {{2, 6, 7, 2}, "1.5", 200, "IDD_BUTTON_APPLY_PERCENT:1.5,200"},
        {{2, 6, 7, 3}, "1.5", 150, "IDD_BUTTON_APPLY_PERCENT:1.5,150"},
        {{2, 6, 7, 3}, "0.05", 10, "IDD_BUTTON_APPLY_PERCENT:0.0500000007451,10"},
        {{2, 6, 7, 2}, "55", 5500, "IDD_BUTTON_APPLY_PERCENT:55,5500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        sim::Board::SetFirmware(c.firmware[0], c.firmware[1], c.firmware[2], c.firmware[3]);
        g_total_fwversion = FirmwareWord(c.firmware);
        Open();
        // Drops writes made up to here, so the empty list expected below speaks for Apply alone.
        sim::Board::TakeParamWrites();
        TakeLog();
        Type(root(), "editSecondHomeVelocity", c.typed);
        Click("buttonApply");
        EXPECT_EQ(g_params[kSecondHomeVelocityParam], c.p235);
        EXPECT_EQ(Text("editP235"), QString::number(c.p235));
        EXPECT_TRUE(Has(TakeLog(), c.line));
        EXPECT_TRUE(sim::Board::TakeParamWrites().empty());
    }
}

TEST_F(ZoomDialogTest, APercentageP235CannotHoldIsRefused) {
    Open();
    const QString shown = Text("editSecondHomeVelocity");
    const int32_t before = g_params[kSecondHomeVelocityParam];
    // "nan" and "inf" are not finite, "abc" and the empty text are no numbers, and 3e7 would need
    // 3000000000, more than an int32_t holds. A refusal puts the earlier text back, keeps the
    // parameter and logs no apply line.
    for (const char* typed : {"nan", "inf", "abc", "3e7", ""}) {
        SCOPED_TRACE(typed);
        Type(root(), "editSecondHomeVelocity", typed);
        Click("buttonApply");
        EXPECT_EQ(Text("editSecondHomeVelocity"), shown);
        EXPECT_EQ(g_params[kSecondHomeVelocityParam], before);
        EXPECT_TRUE(Starting(TakeLog(), "IDD_BUTTON_APPLY_PERCENT").empty());
    }
}

TEST_F(ZoomDialogTest, PositionButtonsMoveTheZoomAndTheReadoutsFollow) {
    brv_user_box_data.zoom_position[3] = 10.0f;
    brv_user_box_data.zoom_position[10] = 2.5f;
    Open();
    Click("buttonPosition3");
    EXPECT_EQ(g_zoom_state, BRV_STATE_ZOOM_MOVING);
    RunUntilIdle();
    // Extra ticks after the service goes idle let the axis settle and the readouts catch up before
    // they are compared.
    RunTimer(*dialog, 200);
    EXPECT_EQ(Text("editPosition"), "10.0000");
    EXPECT_EQ(Text("editError"), "00");
    // The status readout is hexadecimal text. Only the in-position bit is tested, since other bits
    // may be set as well.
    const int status = Text("editAxisStatus").toInt(nullptr, 16);
    EXPECT_TRUE(status & QBC_AXIS_IN_POSITION) << status;
    EXPECT_EQ(Text("editFollowingError"), "0.0000");
    const int counter = Text("editCounter").toInt();
    RunTimer(*dialog, 30);
    // 30 ms at a 10 ms period are three ticks, and the counter grows by one per tick.
    EXPECT_EQ(Text("editCounter").toInt(), counter + 3);

    Click("buttonPosition10");
    RunUntilIdle();
    RunTimer(*dialog, 200);
    EXPECT_EQ(Text("editPosition"), "2.5000");
}

TEST_F(ZoomDialogTest, WithoutABoardTheReadoutsKeepTheirTexts) {
    g_board_installed = 0;
    Open();
    RunTimer(*dialog, 50);
    EXPECT_EQ(Text("editPosition"), "");
    EXPECT_EQ(Text("editCounter"), "");
    // The 50 ms above would be five ticks; a counter still at 0 shows that they are not counted
    // without a board.
    EXPECT_EQ(dialog->tick_counter(), 0);
}

TEST_F(ZoomDialogTest, HomeHomesTheZoomAxisOrSendsATurretToPositionOne) {
    Open();
    Click("buttonHome");
    EXPECT_EQ(g_zoom_state, BRV_STATE_ZOOM_SEEKING_HOME);
    RunUntilIdle();
    EXPECT_TRUE(g_zoom_homed);

    const fs::path library = fs::path(ProgramDir()) / "NikonTurret.so";
    // create_symlink fails if the name is taken, so a leftover link is removed first; remove
    // deletes the link, not the library it points to. The target is found beside the running test
    // executable through /proc/self/exe.
    fs::remove(library);
    fs::create_symlink(fs::read_symlink("/proc/self/exe").parent_path() / "NikonTurret.so",
                       library);
    WriteStagetuneSetting("ZoomType", "4");
    // Starts the turret away from position 1, so that the move made by Home can be seen.
    ZoomGoto(3);
    for (int t = 0; t < 5000 && g_nikon_was_running; t += 10) RunTimer(*dialog, 10);
    ASSERT_EQ(GetNikonTurretPosition(), 3);
    TakeLog();
    Click("buttonHome");
    EXPECT_TRUE(Has(TakeLog(), "NIKON_GoToPosition(1)"));
    for (int t = 0; t < 5000 && g_nikon_was_running; t += 10) RunTimer(*dialog, 10);
    EXPECT_EQ(GetNikonTurretPosition(), 1);
    InitLibraryTurret();
}

TEST_F(ZoomDialogTest, ResetStateMachineIdlesTheZoomAsHomed) {
    Open();
    g_zoom_state = BRV_STATE_ZOOM_SEEKING_HOME2;
    Click("buttonResetStateMachine");
    EXPECT_EQ(g_zoom_state, BRV_STATE_ZOOM_INACTIVE);
    // Homed is set by the button itself: no tick runs here, so no homing move could have set it.
    EXPECT_TRUE(g_zoom_homed);
}

TEST_F(ZoomDialogTest, LogZoomStatesSwitchesTheTraceHoweverItIsToggled) {
    g_zoom_verbose = 1;
    Open();
    EXPECT_TRUE(DialogTest::Find<QCheckBox>(root(), "checkLogZoomStates")->isChecked());
    EXPECT_TRUE(TakeLog().empty());  // showing the switch runs no command
    SetChecked(root(), "checkLogZoomStates", false);
    EXPECT_EQ(g_zoom_verbose, 0);
    // A state set by hand gives the trace something recognisable to report once it is switched on:
    // moving is logged as 7.
    g_zoom_state = BRV_STATE_ZOOM_MOVING;
    ToggleAccessibly(root(), "checkLogZoomStates");
    EXPECT_EQ(g_zoom_verbose, 1);
    EXPECT_TRUE(Has(TakeLog(), "g_zoom_state=7"));
}

TEST_F(ZoomDialogTest, KeysActOnlyWhileTheDialogIsActive) {
    brv_user_box_data.zoom_position[3] = 4.0f;
    Open();
    Activate(dialog.get());
    ASSERT_TRUE(dialog->active());

    // Typed on one of its buttons, which has no use for a digit.
    Press(DialogTest::Find<QPushButton>(root(), "buttonPosition1"), Qt::Key_3, "3");
    EXPECT_EQ(g_zoom_state, BRV_STATE_ZOOM_MOVING);
    EXPECT_EQ(g_zoom_target, 3);
    EXPECT_TRUE(Has(TakeLog(), "Keydown wParam 33"));
    RunUntilIdle();

    Press(dialog.get(), Qt::Key_0, "0");
    EXPECT_EQ(g_zoom_state, BRV_STATE_ZOOM_SEEKING_HOME);
    EXPECT_TRUE(Has(TakeLog(), "Keydown wParam 30"));
    // The homing must finish here, because the checks below take an inactive state as proof that a
    // key started nothing.
    RunUntilIdle();
    // A plain QDialog closes on Escape, so the visibility check below guards behaviour that
    // differs from Qt's default.
    Press(dialog.get(), Qt::Key_Escape);
    EXPECT_TRUE(Has(TakeLog(), "Keydown wParam 1B"));
    EXPECT_TRUE(dialog->isVisible());  // Escape does not close it

    // A number typed into the percentage field is text, not a move.
    Press(DialogTest::Find<QLineEdit>(root(), "editSecondHomeVelocity"), Qt::Key_5, "5");
    EXPECT_EQ(g_zoom_state, BRV_STATE_ZOOM_INACTIVE);

    // Another window active: a key that reaches the dialog does nothing.
    QWidget other;
    Activate(&other);
    ASSERT_FALSE(dialog->active());
    Press(dialog.get(), Qt::Key_4, "4");
    EXPECT_EQ(g_zoom_state, BRV_STATE_ZOOM_INACTIVE);
    // The log was last drained after Escape, so this also shows that the 5 typed into the
    // percentage field was not handled as a dialog key.
    EXPECT_TRUE(Starting(TakeLog(), "Keydown").empty());
}

TEST_F(ZoomDialogTest, TheMainWindowsZoomButtonRegistersItForKeysWhileItIsOpen) {
    const DialogButton* zoom = nullptr;
    for (const DialogButton& entry : DialogButtons()) {
        if (std::string(entry.button) == "buttonZoom") zoom = &entry;
    }
    ASSERT_NE(zoom, nullptr);
    ASSERT_NE(zoom->make, nullptr);
    // Made without a parent, the dialog belongs to the test, and the unique_ptr deletes it.
    std::unique_ptr<QDialog> opened(zoom->make(nullptr));
    EXPECT_NE(dynamic_cast<ZoomDialog*>(opened.get()), nullptr);
    EXPECT_EQ(RegisteredZoomDialog(), opened.get());
    DialogTest::Click(opened.get(), "buttonOk");
    EXPECT_EQ(opened->result(), QDialog::Accepted);
    // The dialog object is still alive here, so it is closing with OK, not destruction, that stops
    // the timer and ends the registration.
    EXPECT_FALSE(static_cast<ZoomDialog*>(opened.get())->IsTimerRunning());
    EXPECT_EQ(RegisteredZoomDialog(), nullptr);
}
