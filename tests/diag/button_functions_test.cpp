// The software buttons on GPIO lines and joystick buttons, polled from the
// simulated board.
#include "diag/button_functions.h"

#include <gtest/gtest.h>

#include "controller/board_connection.h"
#include "controller/param_mirror.h"
#include "controller/qbc140.h"
#include "controller/user_data.h"
#include "sim/board_control.h"
#include "tests/support/board_test.h"

namespace {

class ButtonFunctionsTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        OpenBoardAsAtStartUp();
        IsQBCBoardLoaded(true);  // as the main window's tick does
        sim::Board::SetGpioWiring(sim::GpioWiring::Buttons);
        QBC_SetGpio(0, 0, 0);  // every line an input
    }

    // One poll; the changes it reports (0xFF when it left them alone).
    static uint32_t Poll() {
        uint32_t changes = 0xFF;
        PollButtonFunctions(changes);
        return changes;
    }
    // Firmware functions as the board and the mirror hold them.
    static void SetParam(int number, int32_t value) {
        QBC_SetParam(0, number, value);
        g_params[number] = value;
    }
};

}  // namespace

// A press and its release each report the function once; the first poll
// after start reports nothing, and neither does a line or button that the
// firmware acts on itself.
TEST_F(ButtonFunctionsTest, PressAndReleaseReportOnceEachAfterTheFirstPoll) {
    brv_user_box_data.gpio_function[1] = kButtonEnter;
    brv_user_box_data.gpio_function[3] = kButtonUndo;  // line 3 has a firmware function
    brv_user_box_data.gpio_function[6] = kButtonGotoHere;
    SetParam(9, 1 << 8);                                          // line 3: "Speed (Momentary)"
    brv_user_box_data.joystick_button_function[1] = kButtonDone;  // button 1: speed toggle
    brv_user_box_data.joystick_button_function[4] = kButtonDone;
    ASSERT_TRUE(g_five_button_joystick);

    sim::Board::SetGpioButtons(0x01);  // line 1 held from the start
    EXPECT_EQ(Poll(), 0u);
    EXPECT_TRUE(Has(TakeLog(), "button bitmask changed from 0000 to 0001"));
    EXPECT_EQ(Poll(), 0u);

    struct Step {
        uint8_t lines;
        uint8_t stick;
        uint32_t changes;
    };
    const Step steps[] = {
        {0x00, 0x00, 0x1},                     // line 1 released: Enter
        {0x00, 0x00, 0x0}, {0x04, 0x01, 0x0},  // line 3 and button 1 have firmware functions
        {0x20, 0x00, 0x8},                     // line 6: Goto Here
        {0x20, 0x08, 0x2},                     // button 4: Done
        {0x21, 0x00, 0x3},                     // line 1 pressed, button 4 released
        {0x00, 0x00, 0x9},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << int(step.lines) << "/" << int(step.stick));
        sim::Board::SetGpioButtons(step.lines);
        sim::Board::SetJoystickButtons(step.stick);
        EXPECT_EQ(Poll(), step.changes);
    }
}

// A three-button stick shows its own-function buttons in bits 3..5.
TEST_F(ButtonFunctionsTest, ThreeButtonStickReportsItsButtonsWithoutFirmwareFunction) {
    sim::Board::SetJoystickMode(0x00);
    g_five_button_joystick = false;
    SetParam(1, 0x00010301);  // button 2 without firmware function
    brv_user_box_data.joystick_button_function[2] = kButtonUndo;
    brv_user_box_data.joystick_button_function[3] = kButtonEnter;
    Poll();
    sim::Board::SetJoystickButtons(0x02);
    EXPECT_EQ(Poll(), 0x4u);
    sim::Board::SetJoystickButtons(0x04);  // button 3 has a firmware function
    EXPECT_EQ(Poll(), 0x4u);
    EXPECT_EQ(Poll(), 0x0u);
}

// Without the board, or while another holder keeps the lock, the caller's
// value stays; a board that vanishes between probes reports no release.
TEST_F(ButtonFunctionsTest, NoBoardOrNoLockLeavesTheChangesAlone) {
    brv_user_box_data.gpio_function[2] = kButtonDone;
    Poll();
    sim::Board::SetGpioButtons(0x02);
    EXPECT_EQ(Poll(), 0x2u);

    sim::Board::SetPresent(false);
    EXPECT_EQ(Poll(), 0x0u);  // reads fail: still pressed as last read
    g_board_present = false;
    EXPECT_EQ(Poll(), 0xFFu);
    g_board_present = true;
    sim::Board::SetPresent(true);
    EXPECT_EQ(Poll(), 0x0u);
    sim::Board::SetGpioButtons(0x00);
    EXPECT_EQ(Poll(), 0x2u);
}
