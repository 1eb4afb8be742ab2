// The "Motor Setup" dialog offscreen against the simulated board.
#include "config/motor_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <cstdlib>

#include "controller/board_connection.h"
#include "params/shell_state.h"
#include "tests/config/config_dialog_test.h"

namespace {

// Axis indices as the globals and AxisParam() take them. The per-axis parameters used below lie 40
// apart: the motor word is P64 on X, P104 on Y and P224 (64 + 4 x 40) on zoom.
constexpr int kX = 0, kY = 1, kZoom = 4;
// Numerically above the other firmware values used here, so the stepper fields are both shown and
// written unless a test passes an older one.
constexpr uint32_t kNewFirmware = 0x2060703;

// Opens the dialog on a chosen axis and firmware. Tests then work its widgets by object name and
// look at two results: the value the simulated board now holds, and the list of parameter writes
// it received. The list shows what the value alone cannot, such as a needless write of an equal
// number.
class MotorDialogTest : public ConfigDialogTest<MotorSetupDialog> {
protected:
    // The environment belongs to the whole process, so the drive variant has to be removed here or
    // later tests would inherit it.
    void TearDown() override {
        ConfigDialogTest::TearDown();
        unsetenv("QBCSIM_DRIVE");
    }
    // Both globals are set before Open(), because the dialog takes its axis and its field layout
    // from them as it opens.
    void OpenOn(int axis, uint32_t firmware = kNewFirmware) {
        g_radio_last = axis;
        g_total_fwversion = firmware;
        Open();
    }
    // A board for external amplifiers (drive variant 2).
    void UseExternalAmplifierBoard() {
        // The variable is set first and the board restarted after it, so that the new board comes
        // up with this variant. The driver is then opened again on the restarted board.
        setenv("QBCSIM_DRIVE", "2", 1);
        sim::Board::Restart();
        ASSERT_EQ(QBC_OpenDrv(), 1);
    }
    QComboBox* List(const char* name) { return Find<QComboBox>(root(), name); }
};

}  // namespace

TEST_F(MotorDialogTest, ChoicesPackIntoTheMotorWords) {
    // `motor` holds the type in bits 0 to 2 and "playback off" in bit 3: type 3 without playback
    // is 3 + 8 = 11, and type 0 without it is 8. `limits` has swap in bit 0 and active low in bit
    // 1, so both give 3.
    struct Case {
        int type;
        bool playback, swap, active_low, reversed;
        int32_t motor, limits, direction;
    };
    // clang-format off
    const Case cases[] = {
        {3, false, false, false, false, 11, 0, 0},  // "Stepper motor", playback off
        {3, true,  false, false, false, 3,  0, 0},
        {4, true,  true,  true,  true,  4,  3, 1},
        {0, false, true,  false, false, 8,  1, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.motor);
        // The board keeps what the previous case stored, which is why each case sets all five
        // controls and not just those that differ.
        OpenOn(kY);
        Choose(root(), "comboMotorType", c.type);
        SetChecked(root(), "checkCncPlayback", c.playback);
        SetChecked(root(), "checkSwapLimits", c.swap);
        SetChecked(root(), "checkActiveLowLimit", c.active_low);
        SetChecked(root(), "checkMotorReversed", c.reversed);
        Click(root(), "buttonExit");
        EXPECT_EQ(BoardParam(104), c.motor);
        EXPECT_EQ(BoardParam(97), c.limits);
        EXPECT_EQ(BoardParam(96), c.direction);
    }
}

// Apply stores every value through the set-if-changed rule: only what
// differs from the board is written, in the page's order.
TEST_F(MotorDialogTest, ApplyWritesOnlyTheValuesThatDiffer) {
    OpenOn(kY);
    EXPECT_EQ(dialog->windowTitle(), "Motor Setup");
    // Leaving an untouched page is the baseline: loading and applying must round-trip every value
    // without a write.
    Click(root(), "buttonExit");
    EXPECT_TRUE(sim::Board::TakeParamWrites().empty());

    OpenOn(kY);
    Choose(root(), "comboMotorType", 3);
    Type(root(), "editCurrentLimit", "1800");
    Type(root(), "editSwitchoverFrequency", "2000");
    Type(root(), "editLimitBackoff", "5");
    Click(root(), "buttonExit");
    // The backoff was typed last but comes before the switchover frequency, so the order is the
    // page's and not that of the typing. P104 is plain 3 because the playback box was ticked when
    // the page loaded.
    const Writes expected = {{104, 3}, {107, 1800}, {123, 5}, {301, 2000}};
    EXPECT_EQ(sim::Board::TakeParamWrites(), expected);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

// Choosing an axis applies the page of the axis left; so does the close box.
TEST_F(MotorDialogTest, AxisChoiceAndTheCloseBoxApply) {
    OpenOn(kX);
    SetChecked(root(), "checkMotorReversed", true);
    // The switch first stores X's page, giving P56 = 1, and then loads Y. The reversed box is
    // therefore clear again, showing Y's own value and not the tick made for X.
    SetChecked(root(), "radioAxisY", true);
    EXPECT_EQ(BoardParam(56), 1);
    EXPECT_FALSE(Find<QCheckBox>(root(), "checkMotorReversed")->isChecked());
    Type(root(), "editHoldingCurrent", "20");
    // QDialog's own close handling calls reject() only for a visible dialog, so it must be shown
    // before close() can take that path.
    dialog->show();
    dialog->close();
    EXPECT_EQ(BoardParam(304), 20);
    EXPECT_EQ(g_radio_last, kY);
}

TEST_F(MotorDialogTest, FirmwareDecidesTheStepperFields) {
    // `shown` and `written` are separate because they change at different versions: writing starts
    // somewhere above 0x20306 and up to 0x20400, showing only above 0x20400 and up to 0x20403.
    struct Case {
        uint32_t firmware;
        bool shown;
        bool written;
    };
    const Case cases[] = {
        {0x20403, true, true},
        {0x20400, false, true},  // hidden, still applied from the mirror
        {0x20306, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        // Without this difference the set-if-changed rule would write nothing in any case. It is
        // set again each round, since an apply that writes leaves 100 on the board.
        QBC_SetParam(0, 260, 77);  // the board differs from the mirror (100)
        OpenOn(kX, c.firmware);
        EXPECT_EQ(Visible("editMaxRunningCurrent"), c.shown);
        EXPECT_EQ(Visible("labelSwitchoverFrequency"), c.shown);
        EXPECT_TRUE(Visible("editCurrentLimit"));
        EXPECT_EQ(Text(root(), "editMaxRunningCurrent"), "100");
        Click(root(), "buttonExit");
        // The outer parentheses keep the commas inside the braces from being taken as macro
        // argument separators.
        EXPECT_EQ(sim::Board::TakeParamWrites(), (c.written ? Writes{{260, 100}} : Writes{}));
    }
}

TEST_F(MotorDialogTest, ExternalAmplifierBoardOffersItsListAndNoCurrents) {
    UseExternalAmplifierBoard();
    OpenOn(kX);
    EXPECT_EQ(List("comboMotorType")->itemText(1), "+/- 10 V Analog");
    EXPECT_EQ(List("comboMotorType")->itemText(2), "Resereved");
    EXPECT_EQ(List("comboMotorType")->itemText(3), "Step and Direction");
    EXPECT_FALSE(Visible("editCurrentLimit"));
    EXPECT_FALSE(Visible("labelCurrentLimit"));
    EXPECT_FALSE(Visible("editMaxRunningCurrent"));
    // Here a hidden field is not applied even when its text changes, unlike the fields hidden by
    // firmware 0x20400, which are still written.
    Type(root(), "editMaxRunningCurrent", "50");
    Type(root(), "editHoldingCurrent", "50");
    Click(root(), "buttonExit");
    EXPECT_TRUE(sim::Board::TakeParamWrites().empty());

    // Firmware before the drive-type query shows the on-board list.
    OpenOn(kX, 0x201FF);
    // The board is still the external amplifier one. The older firmware value alone brings back
    // the on-board list and the current limit.
    EXPECT_EQ(List("comboMotorType")->itemText(1), "Brushed DC motor");
    EXPECT_TRUE(Visible("editCurrentLimit"));
}

// Codes 5 to 7 name no motor: they load as "Motor Disabled" and are stored
// as 0. A motor type the zoom axis's list lacks is shown as no choice and
// kept, so that bits 0 to 2 still hold it.
TEST_F(MotorDialogTest, MotorTypesNoListOffers) {
    SetBoardParam(64, 8 | 6);
    OpenOn(kX);
    EXPECT_EQ(Text(root(), "comboMotorType"), "Motor Disabled");
    EXPECT_FALSE(Find<QCheckBox>(root(), "checkCncPlayback")->isChecked());
    Click(root(), "buttonExit");
    // The word was 8 + 6 = 14. Type 6 became 0 while the playback-off bit stayed, leaving 8.
    EXPECT_EQ(BoardParam(64), 8);

    SetBoardParam(224, 3);
    OpenOn(kZoom);
    EXPECT_TRUE(Visible("comboMotorTypeZoom"));
    EXPECT_FALSE(Visible("comboMotorType"));
    EXPECT_EQ(List("comboMotorTypeZoom")->count(), 2);
    // Index -1 is Qt's "nothing selected". Applying in this state must leave type 3 in the word
    // and not turn it into 0.
    EXPECT_EQ(List("comboMotorTypeZoom")->currentIndex(), -1);
    Click(root(), "buttonExit");
    EXPECT_EQ(BoardParam(224), 3);
    Choose(root(), "comboMotorTypeZoom", 1);
    // Called directly with the axis already shown: the page is applied and loaded again, so the
    // new type is both stored and displayed.
    dialog->OnAxisChosen(kZoom);
    EXPECT_EQ(BoardParam(224), 1);
    EXPECT_EQ(Text(root(), "comboMotorTypeZoom"), "Brushed DC motor");
}

// The suffix is the parameter number for the current axis, padded to three digits: P57 on X
// becomes "(P097)" on Y. Controls that share one word, such as the two limit boxes, carry the same
// number.
TEST_F(MotorDialogTest, LabelsCarryTheAxissParameterNumbers) {
    g_show_param_numbers = true;
    OpenOn(kY);
    EXPECT_EQ(Text(root(), "labelMotorType"), "Motor Type(P104)");
    EXPECT_EQ(Text(root(), "checkCncPlayback"), "CNC Playback(P104)");
    EXPECT_EQ(Text(root(), "checkSwapLimits"), "Swap Limits(P097)");
    EXPECT_EQ(Text(root(), "checkActiveLowLimit"), "Active Low Limit(P097)");
    EXPECT_EQ(Text(root(), "labelLimitBackoff"), "Limit Backoff (1 = .1mm)(P123)");
    EXPECT_EQ(Text(root(), "labelMaxRunningCurrent"), "Max Running Current (% of 3.3A)(P300)");
    EXPECT_EQ(Text(root(), "labelHoldingCurrent"), "Holding Current(% of 3.3A)(P304)");
    EXPECT_EQ(Text(root(), "labelSwitchoverFrequency"), "Switchover Frequency(Hz)(P301)");
    EXPECT_EQ(Find<QLineEdit>(root(), "editCurrentLimit")->accessibleName(),
              "Current Limit (ma)(P107)");
    EXPECT_EQ(List("comboMotorType")->accessibleName(), "Motor Type(P104)");
    g_show_param_numbers = false;
    // Labels are rebuilt on an axis change, so this switch is what makes the cleared flag take
    // effect in the open dialog.
    SetChecked(root(), "radioAxisX", true);
    EXPECT_EQ(Text(root(), "labelCurrentLimit"), "Current Limit (ma)");
    EXPECT_EQ(Text(root(), "checkMotorReversed"), "Motor Reversed");
}

// The fields hold unsigned 32-bit values: text that is no such number shows
// the last good value again and nothing is written from it.
TEST_F(MotorDialogTest, TypedNumbersTheWordCannotHoldAreRefused) {
    OpenOn(kX);
    Type(root(), "editCurrentLimit", "abc");
    Type(root(), "editLimitBackoff", "-5");
    // This is 2 to the power 32, one more than an unsigned 32-bit word can hold. The next text is
    // the largest value that fits, and its leading blank and plus sign are accepted.
    Type(root(), "editHoldingCurrent", "4294967296");
    Type(root(), "editMaxRunningCurrent", " +4294967295");
    Click(root(), "buttonExit");
    // Parameters are signed 32-bit, so 4294967295 is written as the same bit pattern, -1. The
    // three refused fields cause no write.
    EXPECT_EQ(sim::Board::TakeParamWrites(), (Writes{{260, -1}}));
    EXPECT_EQ(Text(root(), "editCurrentLimit"), "2500");
    EXPECT_EQ(Text(root(), "editLimitBackoff"), "0");
    EXPECT_EQ(Text(root(), "editHoldingCurrent"), "10");

    OpenOn(kX);
    // The stored -1 is shown as unsigned again after reopening, so the typed number survives the
    // round trip.
    EXPECT_EQ(Text(root(), "editMaxRunningCurrent"), "4294967295");
}
