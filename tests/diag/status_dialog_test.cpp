// The "Status" and "Power" dialogs offscreen against the simulated board.
#include "diag/status_dialog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <memory>

#include "controller/board_connection.h"
#include "controller/qbc140.h"
#include "diag/power_dialog.h"
#include "infra/clock.h"
#include "infra/widgets/led_indicator.h"
#include "sim/board_control.h"
#include "tests/support/dialog_fixture.h"

namespace {

// The window is not opened in SetUp: each test calls Open itself, so it can first set faults or
// take the board away. Tear-down has to remove the Power window as well, because that one stays
// when the Status window is gone.
class StatusDialogTest : public DialogFixture<StatusDialog> {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        IsQBCBoardLoaded(true);  // as the main window's tick does
    }
    void TearDown() override {
        // Status goes first and Power after it, both before the base class tears down the rest.
        // Deleting the null pointer of a test that opened no Power window does nothing.
        dialog.reset();
        delete OpenPowerDialog();
        DialogFixture::TearDown();
    }
    // 100 ms is the window's timer period, so this is one tick and one reading of the board.
    void Refresh() { RunTimer(*dialog, 100); }
};

}  // namespace

TEST_F(StatusDialogTest, OpeningShowsEveryValueOfTheBoard) {
    QBC_SaveParams(0);  // one more write of the parameter areas
    Open();
    EXPECT_EQ(dialog->windowTitle(), "Status");
    EXPECT_EQ(dialog->TimerPeriodMs(), 100);
    for (const char* axis : {"X", "Y", "Z", "Q", "Zoom"}) {
        SCOPED_TRACE(axis);
        // 0x05 is in position plus active, the state of an axis at rest.
        EXPECT_EQ(Text(root(), ("editAxisStatus" + std::string(axis)).c_str()), "0x05");
        EXPECT_EQ(Text(root(), ("editAxisError" + std::string(axis)).c_str()), "0x00");
    }
    EXPECT_EQ(Text(root(), "editCounterStatusQ"), "0x00");
    EXPECT_EQ(Text(root(), "editSystemStatus"), "0x00");
    // The write count is read from the board rather than written out here, since it depends on how
    // often the areas were written before.
    int32_t writes = 0;
    QBC_GetSystemValue(0, 240, &writes);
    EXPECT_EQ(Text(root(), "editFlashOriginalX"), QString::number(writes));
    EXPECT_EQ(Text(root(), "editFlashCopyX"), QString::number(writes));
    EXPECT_EQ(Text(root(), "editFlashCopyQ"), "0");
    // The zoom axis has no counter status and no encoder lights.
    EXPECT_EQ(root()->findChild<QLineEdit*>("editCounterStatusZoom"), nullptr);
    EXPECT_EQ(root()->findChild<LedIndicator*>("ledEncoderFreqErrorZoom"), nullptr);
    EXPECT_EQ(root()->findChild<LedIndicator*>("ledEncoderSignalErrorZoom"), nullptr);
    EXPECT_EQ(Find<LedIndicator>(root(), "ledHWLimitMinusQ")->accessibleName(), "HW Limit - Q");
}

TEST_F(StatusDialogTest, LightRowsCarryTheirNamesTopToBottom) {
    Open();
    const char* rows[] = {"Encoder Freq Error", "Encoder Signal Error",
                          "SW Limit+",          "SW Limit -",
                          "HW Limit +",         "HW Limit -",
                          "Following Error",    "Motion Monitor",
                          "Over Current",       "E-Stop",
                          "Touch Probe Retract"};
    // The two lists run in step: entry n here names the widgets of the row whose label is entry n
    // above. A new row has to go into both at the same place, and its label has to match the
    // window's text letter for letter.
    const char* keys[] = {
        "EncoderFreqError", "EncoderSignalError", "SWLimitPlus",   "SWLimitMinus", "HWLimitPlus",
        "HWLimitMinus",     "FollowingError",     "MotionMonitor", "OverCurrent",  "EStop",
        "TouchProbeRetract"};
    for (size_t row = 0; row < std::size(rows); ++row) {
        EXPECT_EQ(Text(root(), ("labelLight" + std::string(keys[row])).c_str()), rows[row]);
        EXPECT_NE(root()->findChild<LedIndicator*>("led" + QString(keys[row]) + "X"), nullptr);
    }
    EXPECT_EQ(Text(root(), "labelSystemFlashICMQErrorB"), "Flash IC-MQ Error B");
    EXPECT_EQ(Text(root(), "labelSystemJoystickOveride"), "Joystick Overide");
}

// An E-stop raised on the board shows within one refresh: in the system
// status and on every axis.
TEST_F(StatusDialogTest, EmergencyStopShowsWithinOneRefresh) {
    Open();
    EXPECT_FALSE(Lit("ledSystemEStop"));
    sim::Board::RaiseSystemFault(QBC_SYSTEM_EMERGENCY_STOP);
    Refresh();
    EXPECT_EQ(Text(root(), "editSystemStatus"), "0x02");
    EXPECT_TRUE(Lit("ledSystemEStop"));
    EXPECT_FALSE(Lit("ledSystemAirStop"));
    EXPECT_EQ(Text(root(), "editAxisErrorZoom"), "0x80");
    EXPECT_TRUE(Lit("ledEStopX"));
    EXPECT_TRUE(Lit("ledEStopZoom"));
    EXPECT_FALSE(Lit("ledMotionMonitorX"));

    // An E-stop is held in two places: the system bit, cleared here, and an error bit kept by each
    // axis. The system light goes out with the next refresh, while the axis lights last until the
    // errors are cleared too.
    sim::Board::ClearSystemFault(QBC_SYSTEM_EMERGENCY_STOP);
    Refresh();
    EXPECT_FALSE(Lit("ledSystemEStop"));
    EXPECT_TRUE(Lit("ledEStopY"));  // the axes stay held until their errors are cleared
    Click(root(), "buttonClearEncoderErrors");
    EXPECT_TRUE(Lit("ledEStopY"));  // shown at the next refresh
    Refresh();
    EXPECT_FALSE(Lit("ledEStopY"));
    EXPECT_TRUE(Lit("ledEStopZoom"));  // only X..Q are cleared
}

TEST_F(StatusDialogTest, LightsFollowTheirBits) {
    Open();
    struct Case {
        uint32_t system;
        const char* lit;  // null: no system light
    };
    const Case cases[] = {
        {0x40, "ledSystemRamError"},       {0x80, nullptr},
        {0x100, "ledSystemFlashParError"}, {0x8000, "ledSystemFlashICMQErrorB"},
        {0x01, "ledSystemWatchError"},     {0x10000, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        sim::Board::RaiseSystemFault(c.system);
        Refresh();
        // Counting the lit system lights, and not just asking for the expected one, catches a bit
        // that also turns on a neighbour. For 0x80 and 0x10000 the count has to be 0.
        int lit = 0;
        for (LedIndicator* led : root()->findChildren<LedIndicator*>()) {
            if (led->objectName().startsWith("ledSystem") && led->isOn()) ++lit;
        }
        EXPECT_EQ(lit, c.lit ? 1 : 0);
        if (c.lit) {
            EXPECT_TRUE(Lit(c.lit));
        }
        // One bit at a time: without this the next case would find two bits set. No refresh is
        // needed here, as the next one takes in both the cleared and the new bit.
        sim::Board::ClearSystemFault(c.system);
    }

    // 0x118 is 0x100 + 0x10 + 0x08, and the last two are the frequency and the signal error. On Z,
    // 0x04 and 0x08 join to 0x0C; there 0x08 means the probe retract, as counter status and axis
    // error number their bits separately.
    sim::Board::RaiseEncoderError(1, 0x118);
    sim::Board::RaiseAxisError(2, QBC_AXIS_ERROR_OVER_CURRENT | QBC_AXIS_ERROR_PROBE_RETRACT);
    Refresh();
    EXPECT_EQ(Text(root(), "editCounterStatusY"), "0x118");
    EXPECT_TRUE(Lit("ledEncoderSignalErrorY"));
    EXPECT_TRUE(Lit("ledEncoderFreqErrorY"));
    EXPECT_FALSE(Lit("ledEncoderFreqErrorX"));
    EXPECT_EQ(Text(root(), "editAxisErrorZ"), "0x0C");
    EXPECT_TRUE(Lit("ledOverCurrentZ"));
    EXPECT_TRUE(Lit("ledTouchProbeRetractZ"));
    EXPECT_FALSE(Lit("ledFollowingErrorZ"));
    Click(root(), "buttonClearEncoderErrors");
    Refresh();
    EXPECT_EQ(Text(root(), "editCounterStatusY"), "0x00");
    EXPECT_FALSE(Lit("ledEncoderSignalErrorY"));
    EXPECT_FALSE(Lit("ledOverCurrentZ"));

    // Limit switches: the axis status bits 4..7.
    sim::Board::SetTravel(0, -100000, 100);
    // X can travel up to 100 counts, so the way to 5000 ends at the plus switch. The clock then
    // goes on far enough for the axis to get there.
    QBC_SetAxisPos(0, 0, 5000);
    AdvanceClock(3000);
    Refresh();
    EXPECT_TRUE(Lit("ledHWLimitPlusX"));
    EXPECT_FALSE(Lit("ledHWLimitMinusX"));
}

// Each error and counter-status bit lights its own row and no other, by the
// bit-to-row lists of the window (written out here, not taken from the
// program's tables).
TEST_F(StatusDialogTest, EachErrorBitLightsItsOwnRow) {
    struct Case {
        bool counter;  // a counter-status bit, else an axis-error bit
        uint16_t bit;
        const char* row;
    };
    const Case cases[] = {
        {false, 0x01, "MotionMonitor"},   {false, 0x02, "FollowingError"},
        {false, 0x04, "OverCurrent"},     {false, 0x08, "TouchProbeRetract"},
        {false, 0x80, "EStop"},           {true, 0x08, "EncoderSignalError"},
        {true, 0x10, "EncoderFreqError"},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // Y and Q get the bit, X and Z do not, so a light in the wrong column shows up as well as
        // one in the wrong row.
        for (int axis : {1, 3}) {
            if (c.counter) {
                sim::Board::RaiseEncoderError(axis, c.bit);
            } else {
                sim::Board::RaiseAxisError(axis, static_cast<uint8_t>(c.bit));
            }
        }
        Refresh();
        for (const Case& other : cases) {
            for (const char* axis : {"X", "Y", "Z", "Q"}) {
                const std::string led = std::string("led") + other.row + axis;
                const bool lit_axis = axis[0] == 'Y' || axis[0] == 'Q';
                // Comparing addresses asks whether both loops are at the same table entry. Of the
                // 7 x 4 = 28 lights looked at, two have to be on: this row's for Y and for Q.
                EXPECT_EQ(Lit(led.c_str()), &other == &c && lit_axis) << led;
            }
        }
        Click(root(), "buttonClearEncoderErrors");
        Refresh();
    }
}

// An axis whose status read fails keeps everything it showed, its counter
// status too; the other axes go on.
TEST_F(StatusDialogTest, FailingAxisStatusKeepsThatAxisAsShown) {
    Open();
    sim::Board::FailAxisStatus(1 << kYAxis);
    // X gets the same error as a control: its cell must change while Y's does not. The counter
    // error on Y checks that a failed status read also holds back the counter cell and its light.
    sim::Board::RaiseAxisError(kXAxis, QBC_AXIS_ERROR_MOTION_MONITOR);
    sim::Board::RaiseAxisError(kYAxis, QBC_AXIS_ERROR_MOTION_MONITOR);
    sim::Board::RaiseEncoderError(kYAxis, QBC_COUNTER_SIGNAL_ERROR);
    Refresh();
    EXPECT_EQ(Text(root(), "editAxisErrorX"), "0x01");
    EXPECT_EQ(Text(root(), "editAxisErrorY"), "0x00");
    EXPECT_EQ(Text(root(), "editCounterStatusY"), "0x00");
    EXPECT_FALSE(Lit("ledMotionMonitorY"));
    EXPECT_FALSE(Lit("ledEncoderSignalErrorY"));
    // Mask 0 ends the failure. Y's errors are still set on the board, so the first good reading
    // brings them in.
    sim::Board::FailAxisStatus(0);
    Refresh();
    EXPECT_EQ(Text(root(), "editAxisErrorY"), "0x01");
    EXPECT_EQ(Text(root(), "editCounterStatusY"), "0x08");
}

// Unchanged values are not written again: what a cell or light shows stays.
TEST_F(StatusDialogTest, UnchangedValuesAreNotRewritten) {
    Open();
    // These marks do not match the board. A refresh that wrote each reading would replace them;
    // they last because a reading is compared with the one before it, not with what the widget
    // shows.
    Find<QLineEdit>(root(), "editAxisStatusX")->setText("kept");
    Find<QLineEdit>(root(), "editFlashOriginalY")->setText("kept");
    Find<LedIndicator>(root(), "ledSystemAirStop")->setOn(true);
    Refresh();
    EXPECT_EQ(Text(root(), "editAxisStatusX"), "kept");
    EXPECT_EQ(Text(root(), "editFlashOriginalY"), "kept");
    EXPECT_TRUE(Lit("ledSystemAirStop"));
    // Reopened, the window shows everything again.
    Open();
    EXPECT_EQ(Text(root(), "editAxisStatusX"), "0x05");
}

// A board that vanishes leaves the last values; they follow it again when
// it returns.
TEST_F(StatusDialogTest, VanishedBoardLeavesTheLastValuesUntilItReturns) {
    Open();
    sim::Board::RaiseSystemFault(QBC_SYSTEM_AIR_STOP);
    Refresh();
    sim::Board::SetPresent(false);
    // The fault is cleared while the board is away. If one of the ten refreshes took a failed
    // reading for a real one, the status would not stay at 0x04.
    sim::Board::ClearSystemFault(QBC_SYSTEM_AIR_STOP);
    for (int i = 0; i < 10; ++i) Refresh();
    EXPECT_EQ(Text(root(), "editSystemStatus"), "0x04");
    EXPECT_EQ(Text(root(), "editAxisStatusX"), "0x05");
    EXPECT_EQ(Text(root(), "editFlashCopyQ"), "0");
    EXPECT_TRUE(Lit("ledSystemAirStop"));
    sim::Board::SetPresent(true);
    Refresh();
    EXPECT_EQ(Text(root(), "editSystemStatus"), "0x00");
    EXPECT_FALSE(Lit("ledSystemAirStop"));
}

TEST_F(StatusDialogTest, WithoutBoardNothingIsShownOrPolled) {
    // The simulated board still carries a fault, so the empty cells and the dark light show that
    // the flag keeps the window from reading.
    g_board_installed = 0;
    sim::Board::RaiseSystemFault(QBC_SYSTEM_EMERGENCY_STOP);
    Open();
    Refresh();
    EXPECT_EQ(Text(root(), "editSystemStatus"), "");
    EXPECT_EQ(Text(root(), "editAxisStatusX"), "");
    EXPECT_FALSE(Lit("ledSystemEStop"));
    EXPECT_TRUE(dialog->IsTimerRunning());

    // "Power Status" says why it opens nothing.
    Click(root(), "buttonPowerStatus");
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(prompts.questions[0].text,
              "This button does not do anything with no hardware attached");
    EXPECT_EQ(prompts.questions[0].caption, "Power");
    EXPECT_EQ(prompts.questions[0].buttons, PromptButtons::Ok);
    EXPECT_EQ(OpenPowerDialog(), nullptr);

    // "Clear Encoder Errors" works without the flag.
    sim::Board::RaiseEncoderError(0, QBC_COUNTER_FREQUENCY_ERROR);
    Click(root(), "buttonClearEncoderErrors");
    // Starts at a value other than 0, so the 0 checked below has to come from the board.
    uint16_t counter = 0xFF;
    QBC_GetCounterStatus(0, 0, &counter);
    EXPECT_EQ(counter, 0);
}

// "Power Status" opens one "Power" window, brings it forward when pressed
// again, and "Power" stays open when "Status" closes.
TEST_F(StatusDialogTest, PowerStatusOpensOnePowerWindowThatOutlivesStatus) {
    Open();
    Click(root(), "buttonPowerStatus");
    PowerDialog* power = OpenPowerDialog();
    ASSERT_NE(power, nullptr);
    EXPECT_TRUE(power->isVisible());
    EXPECT_EQ(power->windowTitle(), "Power");
    EXPECT_EQ(power->TimerPeriodMs(), 100);
    EXPECT_EQ(Text(power, "editSupplyVoltage"), "");  // until its first tick
    Click(root(), "buttonPowerStatus");
    EXPECT_EQ(OpenPowerDialog(), power);
    EXPECT_TRUE(prompts.questions.empty());

    Click(root(), "buttonExit");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->IsTimerRunning());
    // Status is destroyed here, not just closed. Qt deletes children with their parent, so Power
    // would go too if it were a child of Status.
    dialog.reset();
    EXPECT_EQ(OpenPowerDialog(), power);
    EXPECT_TRUE(power->isVisible());

    Click(power, "buttonOk");
    EXPECT_FALSE(power->IsTimerRunning());
    // Closing leaves the deletion to a posted event. No event loop runs at this point, so the
    // event is delivered by hand; until then the object still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(OpenPowerDialog(), nullptr);
}

// The voltages' rings outlive the window: reopened, it goes on averaging.
TEST_F(StatusDialogTest, PowerShowsCurrentsAndVoltagesAveragedAcrossOpenings) {
    sim::Board::SetSupply(24.0, 5.0, 5.0);
    PowerDialog* power = ShowPowerDialog(nullptr);
    RunTimer(*power, 100);
    EXPECT_EQ(Text(power, "editInterpolatorVoltage"), "5.000");
    EXPECT_EQ(Text(power, "editCurrentY"), "0.120");
    EXPECT_FALSE(Text(power, "editEncoderVoltage").isEmpty());
    EXPECT_FALSE(Text(power, "editSupplyVoltage").isEmpty());
    power->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(OpenPowerDialog(), nullptr);

    sim::Board::SetSupply(24.0, 7.0, 5.0);
    power = ShowPowerDialog(nullptr);
    RunTimer(*power, 100);
    // This is a mean over 100 places, 99 at 5 V and one at 7 V: (495 + 7) / 100 = 5.02. A ring
    // started anew would show 7.000, just as the first window showed 5.000 after a single tick.
    EXPECT_EQ(Text(power, "editInterpolatorVoltage"), "5.020");
}
