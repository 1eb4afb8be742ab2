// The main window offscreen on the simulated board, its axis parameter
// panel: units, apply, refused numbers, axis changes and the rows of the
// motor type.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <algorithm>

#include "controller/motion_primitives.h"
#include "infra/clock.h"
#include "motion/goto_memory.h"
#include "params/params.h"
#include "params/shell_state.h"
#include "tests/app/main_window_fixture.h"

// Panel edits pass through three places that these tests compare: the text in a field, the mirror
// in g_params and the board's own parameters, read with BoardParam. A change of units or axis
// applies the fields to the mirror alone, Apply carries them on to the board, and Re-Read goes the
// other way. Here 12.7 mm becomes 12700 counts at 1000 counts per mm, and 12700 / 25400 shows as
// 0.5 in, while the board still holds 5.
TEST_F(MainWindowTest, UnitSwitchConvertsTheEditedValues) {
    Open();
    Click("radioUnitsMm");
    EXPECT_EQ(LabelText("labelContinuationZone"), "Continuation Zone (mm)");
    Type("editContinuationZone", "12.7");
    Click("radioUnitsIn");
    EXPECT_EQ(g_params[55], 12700);
    EXPECT_EQ(Text("editContinuationZone"), "0.5");
    EXPECT_EQ(LabelText("labelContinuationZone"), "Continuation Zone (in)");
    EXPECT_EQ(Edit("editContinuationZone")->accessibleName(), "Continuation Zone (in)");
    Click("radioUnitsAsStored");
    EXPECT_EQ(Text("editContinuationZone"), "12700");
    EXPECT_EQ(LabelText("labelContinuationZone"), "Continuation Zone (c)");
    EXPECT_EQ(BoardParam(55), 5);  // nothing written yet
}

TEST_F(MainWindowTest, ApplyWritesOnlyChangedParameters) {
    Open();
    Click("radioAxisY");
    Click("radioUnitsMm");
    // Empties the log of start-up and axis lines, so that the check below sees the writes of this
    // Apply only. P100 is P60 of the Y axis (the axes lie 40 parameters apart), and 0.02 mm is 20
    // counts.
    TakeLog();
    Type("editTargetWindow", "0.02");
    Click("buttonApply");
    EXPECT_EQ(Starting(TakeLog(), "Setting param"),
              std::vector<std::string>{"Setting param100 to 20"});
    EXPECT_EQ(BoardParam(100), 20);
    Click("buttonApply");
    EXPECT_TRUE(Starting(TakeLog(), "Setting param").empty());

    Type("editVelPercent", "50");
    Click("buttonApply");
    EXPECT_EQ(g_vel_percent[1], 50.0f);
    EXPECT_EQ(g_last_vel_percent[1], 50u);
}

TEST_F(MainWindowTest, FieldsThatAreNoNumberShowTheirStoredValueAgain) {
    Open();
    // Apply judges the fields one by one: a text that is no number is put back to its stored
    // value, and the valid 650 next to it still reaches mirror and board.
    Type("editP", "abc");
    Type("editD", "650");
    Type("editTarget", "far");
    Click("buttonApply");
    EXPECT_EQ(g_params[50], 120);
    EXPECT_EQ(g_params[51], 650);
    EXPECT_EQ(Text("editP"), "120");
    EXPECT_EQ(Text("editTarget"), "5.0000");
    EXPECT_EQ(BoardParam(50), 120);
    EXPECT_EQ(BoardParam(51), 650);
}

// A number its stored value cannot hold (32-bit counts and parameters, the
// 16-bit velocity word) is refused as a text that is no number is.
TEST_F(MainWindowTest, NumbersTheStoredValueCannotHoldAreRefused) {
    Open();
    Click("radioUnitsMm");
    // 1e30 mm and 1e12 overflow 32 bits, and -7 is below the range of the velocity word. The Goto
    // afterwards still drives to the stored 5 mm, which is 5000 counts.
    Type("editTarget", "1e30");
    Type("editVelPercent", "-7");
    Type("editCutoffDelay", "1e12");
    TakeLog();
    Click("buttonApply");
    EXPECT_EQ(Text("editTarget"), "5.0000");
    EXPECT_EQ(Text("editVelPercent"), "100");
    EXPECT_EQ(Text("editCutoffDelay"), "100");
    EXPECT_EQ(g_target_mm[0], 5.0f);
    EXPECT_EQ(g_vel_percent[0], 100.0f);
    EXPECT_EQ(g_last_vel_percent[0], 0u);  // nothing sent
    EXPECT_EQ(g_params[59], 100);
    EXPECT_TRUE(Starting(TakeLog(), "Setting param").empty());
    Click("buttonGoto");
    EXPECT_EQ(BoardTarget(0), 5000);

    Type("editVelPercent", "1e30");
    Click("buttonApply");
    EXPECT_EQ(Text("editVelPercent"), "100");
    // The upper side of the same limit: 65000 fits in 16 bits, whose largest value is 65535, so
    // this percentage is accepted and sent.
    Type("editVelPercent", "650");  // 65000 at the velocity scale 100
    Click("buttonApply");
    EXPECT_EQ(g_last_vel_percent[0], 650u);
}

TEST_F(MainWindowTest, AxisButtonsApplyTheAxisLeftAndShowTheNewOne) {
    Open();
    Type("editP", "130");
    Click("radioAxisZoom");
    EXPECT_EQ(g_radio_last, 4);
    EXPECT_EQ(g_params[50], 130);  // applied to the mirror only
    EXPECT_EQ(BoardParam(50), 120);
    EXPECT_EQ(Text("editP"), "80");
    EXPECT_FALSE(Find<QWidget>("buttonHome")->isHidden());
    EXPECT_FALSE(Find<QWidget>("buttonContinuousHome")->isHidden());
    Find<QCheckBox>("checkDisplayParamNumber")->click();
    EXPECT_EQ(LabelText("labelP"), "P(P210)");
    Click("radioAxisQ");
    EXPECT_EQ(LabelText("labelP"), "P(P170)");
    EXPECT_TRUE(Find<QWidget>("buttonHome")->isHidden());

    g_radio_last = 4;  // as a modal dialog may leave it
    window->SyncRadios();
    EXPECT_TRUE(Find<QRadioButton>("radioAxisZoom")->isChecked());
    EXPECT_FALSE(Find<QRadioButton>("radioAxisQ")->isChecked());
    EXPECT_FALSE(Find<QWidget>("buttonHome")->isHidden());
}

TEST_F(MainWindowTest, RowsFollowTheMotorType) {
    Open();
    EXPECT_TRUE(Edit("editTorque")->isHidden());  // brushed servo
    EXPECT_FALSE(Edit("editP")->isHidden());
    QBC_SetParam(0, 64, 4);  // open-loop stepper
    // OnReRead fetches the parameters at once but posts the refresh of the panel to the window, so
    // the rows change only when RunPosted delivers it.
    window->OnReRead();
    RunPosted();
    EXPECT_FALSE(Edit("editTorque")->isHidden());
    EXPECT_FALSE(Find<QLabel>("labelTorque")->isHidden());
    EXPECT_TRUE(Edit("editP")->isHidden());
    EXPECT_TRUE(Find<QLabel>("labelP")->isHidden());
}

TEST_F(MainWindowTest, ReReadRefreshesWithoutApplying) {
    Open();
    Type("editP", "999");
    QBC_SetParam(0, 50, 135);
    // Switching units applies the typed 999 to the mirror, while the board has 135. Re-Read must
    // overwrite it, and the posted refresh must not apply the old field text first, or 999 would
    // come back.
    Click("radioUnitsMm");
    window->OnReRead();
    EXPECT_EQ(g_params[50], 135);
    RunPosted();
    EXPECT_EQ(Text("editP"), "135");
    EXPECT_EQ(g_radio_last, 0);
    EXPECT_EQ(BoardParam(50), 135);
}

TEST_F(MainWindowTest, WindowShrinksBackWhenTheStepperRowsHideAgain) {
    Open();
    window->show();
    // One full pass: the board gets the motor type, Re-Read passes it to the rows, and the posted
    // LayoutRequest makes Qt lay the window out again. Without that last step size() could still
    // be the size from before the rows changed.
    const auto lay_out_as = [this](int32_t motor_type) {
        QBC_SetParam(0, 64, motor_type);
        window->OnReRead();
        RunPosted();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return window->size();
    };
    const QSize servo = lay_out_as(1);
    const QSize stepper = lay_out_as(3);  // the stepper rows join the PID rows
    EXPECT_GT(stepper.height(), servo.height());
    EXPECT_EQ(lay_out_as(1), servo);
    EXPECT_EQ(lay_out_as(3), stepper);
    EXPECT_LT(lay_out_as(0).height(), servo.height());  // disabled: every row hidden
    EXPECT_EQ(lay_out_as(1), servo);
}
