// The "GPIO" dialog offscreen against the simulated board.
#include "diag/gpio_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <memory>

#include "controller/board_connection.h"
#include "controller/param_mirror.h"
#include "controller/qbc140.h"
#include "controller/user_data.h"
#include "infra/widgets/led_indicator.h"
#include "sim/board_control.h"
#include "tests/support/dialog_fixture.h"

namespace {

// Drives the dialog's check boxes, lists and buttons and runs its timer by hand, so every poll
// happens at a known point. Box changes are followed through a tick to the bytes last sent, the
// board's levels and the lamps; simulated buttons are followed the other way, from the board to
// the lamps and the log. The function lists are checked on both ways out, "OK" and the close box.
// The board, the parameter mirror, the user data and the log are shared state, so tests set them
// before Open() and empty the log just before the step they judge.
class GpioDialogTest : public DialogFixture<GpioDialog> {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        IsQBCBoardLoaded(true);  // as the main window's tick does
    }
    // The 100 ms equals the period the first test expects of the dialog, so one call stands for
    // one poll.
    void Tick() { RunTimer(*dialog, 100); }
    static uint8_t Levels() {
        uint8_t levels = 0, active = 0;
        QBC_GetGpio(0, &levels, &active);
        return levels;
    }
    QComboBox* List(const char* kind, int line) const {
        const std::string name = std::string("combo") + kind + "Function" + std::to_string(line);
        return Find<QComboBox>(root(), name.c_str());
    }
};

}  // namespace

TEST_F(GpioDialogTest, OpeningMakesEveryLineAnInputAndStartsPolling) {
    // All eight lines start as outputs driven high; otherwise the 0x00 read after opening could be
    // just the state the board was already in.
    QBC_SetGpio(0, 0xFF, 0xFF);
    Open();
    EXPECT_EQ(dialog->windowTitle(), "GPIO");
    EXPECT_EQ(dialog->TimerPeriodMs(), 100);
    EXPECT_EQ(Levels(), 0x00);
    EXPECT_TRUE(Has(TakeLog(), "Entering GPIODialogProc"));
    EXPECT_EQ(Text(root(), "labelDirection5"), "Direction (Check=out)");
    EXPECT_EQ(Find<QCheckBox>(root(), "checkDirection5")->accessibleName(),
              "Direction (Check=out)");
    EXPECT_EQ(Find<QLabel>(root(), "labelOutput1")->buddy(),
              Find<QCheckBox>(root(), "checkOutput1"));
}

// The boxes' bytes are sent only when they change: another writer's bytes
// stay while the boxes do not change.
TEST_F(GpioDialogTest, DirectionAndOutputsAreWrittenOnlyOnChange) {
    Open();
    SetChecked(root(), "checkDirection3", true);
    SetChecked(root(), "checkOutput3", true);
    Tick();
    EXPECT_EQ(g_gpio_lines_sent.direction, 0x04);
    EXPECT_EQ(g_gpio_lines_sent.output, 0x04);
    EXPECT_EQ(Levels(), 0x04);
    // The lamps are judged after a second tick, so the test does not demand that the tick which
    // writes a level also shows it.
    Tick();
    EXPECT_TRUE(Lit("ledStatus3"));
    EXPECT_FALSE(Lit("ledStatus2"));

    SetChecked(root(), "checkOutput3", false);
    Tick();
    EXPECT_EQ(g_gpio_lines_sent.output, 0x00);
    QBC_SetGpio(0, 0x40, 0x40);  // someone else drives line 7
    Tick();
    Tick();
    EXPECT_EQ(Levels(), 0x40);
    EXPECT_TRUE(Lit("ledStatus7"));
}

// Software functions report presses and releases in the log, once each;
// a line the firmware acts on lights its firmware function instead.
TEST_F(GpioDialogTest, SoftwareButtonsAreLoggedAndFirmwareFunctionsLit) {
    sim::Board::SetGpioWiring(sim::GpioWiring::Buttons);
    brv_user_box_data.gpio_function[1] = kButtonEnter;
    brv_user_box_data.gpio_function[4] = kButtonUndo;
    brv_user_box_data.gpio_function[2] = kButtonDone;
    QBC_SetParam(0, 9, 1 << 4);  // line 2: "Speed (Momentary)"
    g_params[9] = 1 << 4;
    Open();
    // The first poll reports no presses, so it has to be spent before the buttons change; what it
    // logs is thrown away.
    Tick();  // the first poll after start
    TakeLog();

    sim::Board::SetGpioButtons(0x09);  // lines 1 and 4
    // The second tick sees the same buttons still held. The list compared below must have exactly
    // one entry, so a repeated report would fail the test.
    Tick();
    Tick();
    EXPECT_TRUE(Lit("ledStatus1"));
    EXPECT_TRUE(Lit("ledSwFunction4"));
    std::vector<std::string> log = TakeLog();
    // The trailing number is the sum of the function bits: Enter is 1 and Undo is 4, giving 5. It
    // is not the line mask, which is 0x09 here.
    EXPECT_EQ(Starting(log, "Button pressed"),
              std::vector<std::string>{"Button pressed,(Enter),(Undo),5"});
    sim::Board::SetGpioButtons(0x01);
    Tick();
    EXPECT_TRUE(Has(TakeLog(), "Button pressed,(Undo),4"));
    sim::Board::SetGpioButtons(0x00);
    Tick();
    log = TakeLog();
    EXPECT_TRUE(Has(log, "Button pressed,(Enter),1"));
    // The two numbers match the changes of the last two ticks, 4 for Undo's release and then 1 for
    // Enter's, not the lines held down.
    EXPECT_TRUE(Has(log, "button bitmask changed from 0004 to 0001"));

    sim::Board::SetGpioButtons(0x02);
    Tick();
    EXPECT_TRUE(Lit("ledSpeed"));
    EXPECT_FALSE(Lit("ledAxisLock"));
    EXPECT_TRUE(Starting(TakeLog(), "Button pressed").empty());
}

TEST_F(GpioDialogTest, FunctionListsShowAndStoreBothFunctions) {
    g_total_fwversion = 0x2000B;
    g_params[9] = int32_t(0x80000005);  // line 1 "Speed (Latching)", line 8 "Q Enable"
    brv_user_box_data.gpio_function[6] = kButtonGotoHere;
    Open();
    EXPECT_TRUE(List("Firmware", 1)->isVisibleTo(root()));
    // Nine entries are the codes 0 to 8, with the list index equal to the code; entry 8 is the
    // axis enable, whose name depends on the line.
    EXPECT_EQ(List("Firmware", 1)->count(), 9);
    EXPECT_EQ(List("Firmware", 1)->currentText(), "Speed (Latching)");
    EXPECT_EQ(List("Firmware", 8)->currentText(), "Q Enable");
    EXPECT_EQ(List("Firmware", 5)->itemText(8), "Z Enable (OUT)");
    EXPECT_EQ(List("Firmware", 3)->itemText(8), "Y Enable");
    EXPECT_EQ(List("Firmware", 2)->currentText(), "Disabled (software)");
    EXPECT_EQ(List("Software", 4)->count(), 4);
    EXPECT_EQ(List("Software", 5)->count(), 5);
    EXPECT_EQ(List("Software", 6)->currentText(), "Goto Here");

    Choose(root(), "comboFirmwareFunction3", 7);
    Choose(root(), "comboSoftwareFunction2", 3);
    // Drops the writes recorded so far, so that the empty list after "OK" speaks for the click
    // alone.
    sim::Board::TakeParamWrites();
    Click(root(), "buttonOk");
    EXPECT_EQ(g_params[9], int32_t(0x80000705));
    EXPECT_TRUE(sim::Board::TakeParamWrites().empty());  // the main window sends it
    EXPECT_EQ(brv_user_box_data.gpio_function[2], kButtonUndo);
    EXPECT_EQ(brv_user_box_data.gpio_function[6], kButtonGotoHere);
    // Packed into the item table that the flash save writes.
    const BrvUserBoxData stored = brv_user_box_data;
    // Unpacking overwrites the structure from the item table. If "OK" had changed the structure
    // alone, the old values would come back here and the comparison would fail.
    UnpackUserData();
    EXPECT_EQ(brv_user_box_data, stored);
    EXPECT_FALSE(dialog->IsTimerRunning());
}

// Older firmware hides the lists and "OK" changes nothing; the close box
// never stores.
TEST_F(GpioDialogTest, HiddenListsOrTheCloseBoxStoreNothing) {
    struct Case {
        uint32_t firmware;
        bool close_box;
    };
    // 0x2000A is the last version without the lists and is left through "OK"; the newer version
    // shows them and is left through the close box.
    for (const Case c : {Case{0x2000A, false}, Case{0x2050201, true}}) {
        SCOPED_TRACE(c.firmware);
        g_total_fwversion = c.firmware;
        g_params[9] = 0x30;
        brv_user_box_data.gpio_function[1] = kButtonDone;
        Open();
        // isVisibleTo() asks whether the widget would show if the dialog did, so the answer does
        // not depend on the dialog being on screen.
        EXPECT_EQ(List("Firmware", 2)->isVisibleTo(root()), c.firmware > 0x2000A);
        EXPECT_EQ(Find<QLabel>(root(), "labelSoftwareFunction5")->isVisibleTo(root()),
                  c.firmware > 0x2000A);
        if (c.close_box) {
            // Both lists are moved away from the stored values, so a close that stored them would
            // turn 0x30 into 0x00 and Done into another function.
            Choose(root(), "comboFirmwareFunction2", 0);
            Choose(root(), "comboSoftwareFunction1", 1);
            dialog->show();
            dialog->close();
        } else {
            Click(root(), "buttonOk");
        }
        EXPECT_FALSE(dialog->IsTimerRunning());
        EXPECT_EQ(g_params[9], 0x30);
        EXPECT_EQ(brv_user_box_data.gpio_function[1], kButtonDone);
    }
}

TEST_F(GpioDialogTest, TestButtonRunsTheLoopbackTest) {
    Open();
    SetChecked(root(), "checkDirection8", true);
    Tick();
    TakeLog();
    Click(root(), "buttonTest");
    std::vector<std::string> log = TakeLog();
    EXPECT_TRUE(Has(log, "Entering GPIO_TEST"));
    EXPECT_TRUE(Has(log, "passed GPIO test"));

    sim::Board::SetGpioStuck(0x10);
    Click(root(), "buttonTest");
    log = TakeLog();
    EXPECT_TRUE(Has(log, "Error output 10 read 00"));
    EXPECT_FALSE(Has(log, "passed GPIO test"));
}

// Without a board the tick only logs; a board that vanishes leaves the
// lights as they were, and they follow it again when it returns.
TEST_F(GpioDialogTest, NoBoardOnlyLogsAndAVanishedBoardKeepsTheLights) {
    Open();
    SetChecked(root(), "checkDirection2", true);
    SetChecked(root(), "checkOutput2", true);
    Tick();
    Tick();
    ASSERT_TRUE(Lit("ledStatus2"));
    sim::Board::SetPresent(false);
    // Several polls fail in a row. A failed read taken as level 0 would put the lamp out, so the
    // lamp staying lit shows that the old levels are kept.
    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_TRUE(Lit("ledStatus2"));
    sim::Board::SetPresent(true);
    // The output changes after the board is back, so the lamp can go out only if both writing and
    // reading work again.
    SetChecked(root(), "checkOutput2", false);
    Tick();
    Tick();
    EXPECT_FALSE(Lit("ledStatus2"));

    // This clears the program's own flag, whereas SetPresent() removes the simulated board.
    // Comparing the whole log shows that the tick writes this one line and nothing else.
    g_board_installed = 0;
    TakeLog();
    Tick();
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"g_board_installed=0"});
}
