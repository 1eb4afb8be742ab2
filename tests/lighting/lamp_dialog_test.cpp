// The "Lamp Dialog" offscreen against the simulated board and the simulated
// lamp controller.
#include "lighting/lamp_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "controller/board_connection.h"
#include "controller/param_mirror.h"
#include "controller/qbc140.h"
#include "controller/user_data.h"
#include "infra/settings.h"
#include "lighting/lamp_control.h"
#include "sim/board_control.h"
#include "tests/lighting/lamp_fixture.h"
#include "tests/support/dialog_fixture.h"
#include "tests/support/test_env.h"

namespace {

using Texts = std::vector<std::string>;

// Builds the object name a child widget is looked up by: "sliderLamp" and 3 give "sliderLamp3".
// Numbers start at 1.
QString Name(const char* prefix, int number) {
    return QString::fromLatin1(prefix) + QString::number(number);
}

// Opens the dialog and drives it through its widgets and its timer, then looks at what reached the
// lamps. Rows count from 1 but board channels from 0, so row 3 is LampLevel(2) and output bit
// 0x04.
class LampDialogTest : public DialogFixture<LampDialog> {
protected:
    void TearDown() override {
        // The dialog goes first, so that it no longer exists when the lamp state is reset and the
        // base fixture is torn down.
        dialog.reset();
        InitLampControl();
        DialogFixture::TearDown();
    }

    void Open() {
        DialogFixture::Open();
        // Qt reports a child as visible only while its window is shown, so the visibility checks
        // depend on this.
        dialog->show();
    }
    // findChild returns null for a name that does not exist, and callers use the result at once:
    // pass only rows the dialog has, 1 to 10.
    QSlider* Slider(int row) const { return root()->findChild<QSlider*>(Name("sliderLamp", row)); }
    QString Edit(int row) const {
        return root()->findChild<QLineEdit*>(Name("editLamp", row))->text();
    }
    void TypeLevel(int row, const char* text) {
        // The temporary byte array lives until the end of this full expression, so the pointer
        // from constData() stays valid throughout the call.
        Type(root(), Name("editLamp", row).toLatin1().constData(), QString::fromLatin1(text));
    }
    QCheckBox* Box(const char* name) const { return Find<QCheckBox>(root(), name); }
    // Counts time in periods of the dialog's timer: at 5 ms each, Tick(12) stands for 60 ms.
    void Tick(int ticks = 1) { RunTimer(*dialog, ticks * kLampDialogTimerMs); }
};

// Serial mode on a simulated controller at COM 2 (the default port).
class SerialLampDialogTest : public LampDialogTest {
protected:
    void SetUp() override {
        LampDialogTest::SetUp();
        // Has to be set before Open(), since opening is what sets up the controller and sends it
        // the first levels.
        brv_user_box_data.lamp_rs232 = true;
    }
    // Returns everything since the last ClearCommands(), which may be more than `count`. A wait
    // that runs out is recorded as a failure, but the test goes on with what did arrive.
    std::vector<std::string> Arrived(size_t count) {
        EXPECT_TRUE(lamp.controller.WaitForCommands(count))
            << lamp.controller.CommandTexts().size() << " commands";
        return lamp.controller.CommandTexts();
    }

    // As a fixture member it is destroyed only after TearDown(), so it outlives the dialog that
    // writes to it.
    LampControllerOnPort lamp;
};

}  // namespace

TEST_F(LampDialogTest, BoardModeShowsEightRowsOrNineWithTheTrackingChannel) {
    const struct {
        const char* channel;
        int rows;
    } cases[] = {{"", 8}, {"q", 9}, {"qtrack", 9}, {"Q", 8}, {"x", 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        // Written before Open(), because the row count is expected right after opening, without a
        // tick. The match is case sensitive and the beginning is enough: "q" and "qtrack" add the
        // ninth row, "Q" does not.
        WriteSettings(std::string("[Lights]\nZTracChannel=") + c.channel + "\n");
        Open();
        EXPECT_EQ(dialog->LampCount(), c.rows);
        EXPECT_EQ(Slider(9)->isVisible(), c.rows == 9);
        EXPECT_FALSE(Slider(10)->isVisible());
        EXPECT_FALSE(Box("checkSegment1")->isVisible());
        EXPECT_EQ(Slider(1)->maximum(), 255);
        EXPECT_EQ(Slider(1)->pageStep(), 25);
        EXPECT_EQ(dialog->windowTitle(), "Lamp Dialog");
        EXPECT_TRUE(dialog->IsTimerRunning());
        EXPECT_EQ(dialog->TimerPeriodMs(), 5);
    }
}

TEST_F(LampDialogTest, SlidersSetTheBoardsLampsAndOutputBits) {
    Open();
    // Drops the entries of the opening, so that the exact comparison below sees only the slider
    // changes.
    TakeLog();
    Slider(3)->setValue(100);
    Slider(8)->setValue(7);
    Tick();
    EXPECT_EQ(sim::Board::LampLevel(2), 100);
    EXPECT_EQ(sim::Board::LampLevel(7), 7);
    // Row 3 is channel 2, bit 0x04, and row 8 is channel 7, bit 0x80: together 0x84.
    EXPECT_EQ(sim::Board::ExternOutput(1), 0x84);
    EXPECT_EQ(Edit(3), "100");
    EXPECT_EQ(TakeLog(), (Texts{"Lamp 3 value was 0 now 100", "Lamp 8 value was 0 now 7"}));
    // Unchanged sliders send nothing.
    QBC_SetLampLevel(0, 2, 0);
    Tick(3);
    // The lamp was set to 0 past the dialog, whose slider still stands at 100. Had a tick sent the
    // level again, the board would show 100 here.
    EXPECT_EQ(sim::Board::LampLevel(2), 0);
    EXPECT_TRUE(TakeLog().empty());
    Slider(3)->setValue(0);
    Tick();
    EXPECT_EQ(sim::Board::ExternOutput(1), 0x80);
}

TEST_F(LampDialogTest, TypedLevelsAreLimitedAndRefusedTextsSendNothing) {
    Open();
    TypeLevel(2, "120");
    Tick();
    ASSERT_EQ(sim::Board::LampLevel(1), 120);
    EXPECT_EQ(Slider(2)->value(), 120);
    const struct {
        const char* typed;
        int level;  // what the board gets
        const char* shown;
    } cases[] = {
        {"300", 255, "255"},                               // cut to 255
        {"-4", 255, "255"},                                // unsigned: refused
        {"64", 64, "64"},    {"99999999999", 255, "255"},  // cut to 255 too
        {"1e1", 10, "1e1"},  {"2.5", 10, "10"},            // whole numbers only
        {"nan", 10, "10"},   {"lamp", 10, "10"},          {"12abc", 10, "10"}, {"", 10, "10"},
    };
    // The cases share one dialog and their order counts: a refused text leaves the level of the
    // case before. So "-4" keeps the 255 from "300", and "2.5" keeps the 10 from "1e1".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        TypeLevel(2, c.typed);
        Tick();
        EXPECT_EQ(sim::Board::LampLevel(1), c.level);
        EXPECT_EQ(Slider(2)->value(), c.level);
        // An accepted text within the range stays as typed, so "1e1" remains although the slider
        // stands at 10. A refused text gives way to the level in force.
        EXPECT_EQ(Edit(2), c.shown);
    }
    EXPECT_TRUE(Starting(TakeLog(), "Lamp 2").empty()) << "typed levels are not logged";
}

TEST_F(LampDialogTest, AReopenedDialogRestoresAndSendsTheLevels) {
    Open();
    Slider(1)->setValue(40);
    Slider(6)->setValue(200);
    Tick();
    dialog->close();
    dialog.reset();
    // Both lamps are cleared directly on the board, so the 40 and 200 found below can only come
    // from the reopening, not from the first dialog.
    QBC_SetLampLevel(0, 0, 0);
    QBC_SetLampLevel(0, 5, 0);
    Open();
    EXPECT_EQ(Slider(1)->value(), 40);
    EXPECT_EQ(Edit(6), "200");
    EXPECT_EQ(sim::Board::LampLevel(0), 40);
    EXPECT_EQ(sim::Board::LampLevel(5), 200);
}

TEST_F(LampDialogTest, Lux140ShowsTheLampParametersAndOkKeepsTheChoice) {
    WriteStagetuneSetting("LUX_140", "1");
    Open();
    EXPECT_TRUE(Box("checkLux140")->isChecked());
    Tick();
    EXPECT_TRUE(Find<QPushButton>(root(), "buttonApplyLux")->isVisible());
    EXPECT_TRUE(Box("checkLightMode4")->isVisible());
    EXPECT_TRUE(Find<QLineEdit>(root(), "editCurrentLimit7")->isVisible());
    // There is no limit field for lamp 3 at all, so a null pointer is expected here, not a hidden
    // widget.
    EXPECT_FALSE(root()->findChild<QLineEdit*>("editCurrentLimit3"));
    // However the box changes, the controls follow.
    ToggleAccessibly(root(), "checkLux140");
    EXPECT_FALSE(Find<QPushButton>(root(), "buttonApplyLux")->isVisible());
    EXPECT_FALSE(Find<QLabel>(root(), "labelCurrent3")->isVisible());

    // The close box leaves the setting alone; OK writes the box's state.
    dialog->close();
    EXPECT_FALSE(dialog->IsTimerRunning());
    // The default "9" is neither state of the box, so a missing setting cannot pass for a stored 0
    // or 1.
    EXPECT_EQ(ReadSettingInt("stagetune", "LUX_140", "9"), 1);
    Open();
    SetChecked(root(), "checkLux140", false);
    Click(root(), "buttonOk");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->IsTimerRunning());
    EXPECT_EQ(ReadSettingInt("stagetune", "LUX_140", "9"), 0);
}

TEST_F(LampDialogTest, ApplyLuxWritesEveryLampParameter) {
    WriteStagetuneSetting("LUX_140", "1");
    Open();
    Tick();
    // The factory board: 50 % everywhere, dimmed mode.
    EXPECT_EQ(Text(root(), "editCurrentLimit1"), "50");
    // Each lamp has its own full current: on lamp 1, 50 shows 100ma and 100 shows 200ma, while on
    // lamp 7, 50 shows 400ma and 25 shows 200ma.
    EXPECT_EQ(Text(root(), "labelCurrent1"), "100ma");
    EXPECT_EQ(Text(root(), "labelCurrent4"), "120ma");
    EXPECT_EQ(Text(root(), "labelCurrent7"), "400ma");
    EXPECT_FALSE(Box("checkLightMode1")->isChecked());

    // Forgets the writes made so far, so that only those of the button are compared.
    sim::Board::TakeParamWrites();
    TakeLog();
    // One value above the range, which is cut to 100, one text that is no number, and one plain
    // value.
    Type(root(), "editCurrentLimit1", "150");
    Type(root(), "editCurrentLimit2", "many");
    Type(root(), "editCurrentLimit7", "25");
    SetChecked(root(), "checkLightMode3", true);
    Click(root(), "buttonApplyLux");

    const int32_t half = 50 << 16;
    // Lamps 1 to 7 use parameters 26 to 32, with the limit from bit 16 up and the light mode in
    // bit 24. A limit of 50 is 0x32, so it is logged as 00320000, and as 01320000 for lamp 3 with
    // its mode set.
    const std::vector<sim::Board::ParamWrite> expected = {
        {26, 100 << 16}, {27, half}, {28, half | (1 << 24)}, {29, half},
        {30, half},      {31, half}, {32, 25 << 16},
    };
    EXPECT_EQ(sim::Board::TakeParamWrites(), expected);
    EXPECT_EQ(g_params[26], 100 << 16);
    EXPECT_EQ(Text(root(), "editCurrentLimit1"), "100");
    EXPECT_EQ(Text(root(), "labelCurrent1"), "200ma");
    EXPECT_EQ(Text(root(), "editCurrentLimit2"), "50");  // refused: the last good value
    EXPECT_EQ(Text(root(), "labelCurrent7"), "200ma");
    // The order matters: the refusal of lamp 2 comes after the word of lamp 1 and before its own,
    // which already carries the restored 50.
    EXPECT_EQ(TakeLog(),
              (Texts{"Made it here", "00640000",
                     "Typed value \"many\" refused in \"Current Limit(0..100) 2\": it shows \"50\" "
                     "again",
                     "00320000", "01320000", "00320000", "00320000", "00320000", "00190000"}));
}

TEST_F(LampDialogTest, TestCycleRunsThroughLampsAndOutputsStraightOnTheBoard) {
    Open();
    // A level other than 0, so that step 1 switching lamp 0 off can be seen.
    QBC_SetLampLevel(0, 0, 99);
    Click(root(), "buttonTest");
    // One step every twelve ticks (60 ms).
    Tick(11);
    EXPECT_EQ(sim::Board::LampLevel(1), 0);
    Tick();
    EXPECT_EQ(sim::Board::LampLevel(0), 0);  // step 1: lamp 0 off, lamp 1 on
    EXPECT_EQ(sim::Board::LampLevel(1), 255);
    // Laser is left alone while the test runs.
    SetChecked(root(), "checkLaser", true);
    // 84 ticks after the first 12 make 96, which is step 8. All the ticks of the running test add
    // up to 252, or 21 steps of twelve: one full round.
    Tick(12 * 7);  // step 8: lamp 7 off, output bit 0
    EXPECT_EQ(sim::Board::LampLevel(7), 0);
    EXPECT_EQ(sim::Board::ExternOutput(0), 0x00);
    EXPECT_EQ(sim::Board::ExternOutput(1), 0x01);
    Tick(12);  // step 9: the laser bit with odd steps
    EXPECT_EQ(sim::Board::ExternOutput(0), 0x10);
    EXPECT_EQ(sim::Board::ExternOutput(1), 0x02);
    Tick(12 * 8);  // step 17: outputs off, every lamp on
    EXPECT_EQ(sim::Board::ExternOutput(1), 0x00);
    for (int lamp = 0; lamp < 8; ++lamp) EXPECT_EQ(sim::Board::LampLevel(lamp), 255);
    Tick(12 * 2);  // step 19: every lamp off, every output on
    EXPECT_EQ(sim::Board::ExternOutput(1), 0xFF);
    for (int lamp = 0; lamp < 8; ++lamp) EXPECT_EQ(sim::Board::LampLevel(lamp), 0);
    Tick(12 * 2);  // step 21 = 0 again: lamp 0 on, outputs off
    EXPECT_EQ(sim::Board::LampLevel(0), 255);
    // The round closes on the 21st step, an odd one, so the laser bit is on although the lamps
    // show the pattern of step 0.
    EXPECT_EQ(sim::Board::ExternOutput(0), 0x10);
    EXPECT_EQ(sim::Board::ExternOutput(1), 0x00);
    // The program's copies are untouched; stopping leaves the pattern.
    EXPECT_EQ(g_extern_out0, 0);
    EXPECT_EQ(g_extern_out1, 0);
    Click(root(), "buttonTest");
    // Twice the length of a step: were the test still running, lamp 0 would be off by now.
    Tick(24);
    EXPECT_EQ(sim::Board::LampLevel(0), 255);
    EXPECT_EQ(sim::Board::LampLevel(1), 0);
}

TEST_F(LampDialogTest, LaserWritesTheFirstOutputByteAndLampsKeepIt) {
    Open();
    Slider(3)->setValue(50);
    Tick();
    ToggleAccessibly(root(), "checkLaser");
    // No tick comes in between: the box has to write its bit at once.
    EXPECT_EQ(sim::Board::ExternOutput(0), 0x10);
    EXPECT_EQ(sim::Board::ExternOutput(1), 0x04);
    Slider(4)->setValue(50);
    Tick();
    EXPECT_EQ(sim::Board::ExternOutput(0), 0x10);
    // Row 4 adds 0x08 to the 0x04 of row 3, and the laser bit in the other byte must survive that
    // write.
    EXPECT_EQ(sim::Board::ExternOutput(1), 0x0C);
    SetChecked(root(), "checkLaser", false);
    Tick();
    EXPECT_EQ(sim::Board::ExternOutput(0), 0x00);
    EXPECT_EQ(sim::Board::ExternOutput(1), 0x0C);
}

TEST_F(LampDialogTest, NothingHappensWithoutABoard) {
    Open();
    // Cleared only after opening, so the dialog starts with a board and loses it while running.
    // The flag is global and is therefore put back at the end.
    g_board_installed = 0;
    Slider(1)->setValue(90);
    SetChecked(root(), "checkLaser", true);
    Tick(3);
    EXPECT_EQ(sim::Board::LampLevel(0), 0);
    EXPECT_EQ(sim::Board::ExternOutput(0), 0);
    g_board_installed = 1;
}

TEST_F(SerialLampDialogTest, OpeningSetsTheControllerUpAndSendsMaskAndLevels) {
    Open();
    // Row n is the controller's device n - 1, so ten rows give devices 0 to 9. Mask 15 is 1 + 2 +
    // 4 + 8, all four segment boxes ticked.
    const Texts expected = {"$1PU\n",      "$0QD00015\n", "$0DO00000\n", "$1DO00000\n",
                            "$2DO00000\n", "$3DO00000\n", "$4DO00000\n", "$5DO00000\n",
                            "$6DO00000\n", "$7DO00000\n", "$8DO00000\n", "$9DO00000\n"};
    EXPECT_EQ(Arrived(expected.size()), expected);
    // Probe 50 ms, mask 20 ms, ten levels 50 ms each.
    EXPECT_EQ(TakeLog(), (Texts{"Trying to open com 2", "The box responded", "Time for init comm50",
                                "Total init570"}));
    EXPECT_EQ(dialog->LampCount(), 10);
    EXPECT_TRUE(Slider(10)->isVisible());
    for (int box = 1; box <= 4; ++box) {
        EXPECT_TRUE(Box(Name("checkSegment", box).toLatin1().constData())->isChecked());
    }
    // A second opening finds the controller ready.
    dialog.reset();
    lamp.controller.ClearCommands();
    Open();
    // Eleven commands are the mask and ten levels. With the mask in front, no second probe was
    // sent.
    EXPECT_EQ(Arrived(11).front(), "$0QD00015\n");
}

TEST_F(SerialLampDialogTest, RowOneCarriesTheSegmentRowsAndOnlyItIsSent) {
    Open();
    // Waits for all twelve commands of the opening before they are cleared; a late one would
    // otherwise count as an answer to the slider.
    Arrived(12);
    lamp.controller.ClearCommands();
    Slider(1)->setValue(100);
    Tick();
    for (int row = 2; row <= 5; ++row) {
        EXPECT_EQ(Slider(row)->value(), 100) << row;
        EXPECT_EQ(Edit(row), "100") << row;
    }
    EXPECT_EQ(Slider(6)->value(), 0);
    // Further ticks give rows 2 to 5, which have just changed too, the chance to send something.
    // They must not.
    Tick(4);
    // 100 of 255 on the scale of 1000 is 392.16, sent as 392.
    EXPECT_EQ(Arrived(1), (Texts{"$0DO00392\n"}));
    EXPECT_FALSE(lamp.controller.WaitForCommands(2, 50));
    // The board's lamps are not the controller's.
    EXPECT_EQ(sim::Board::LampLevel(0), 0);
    // Typed levels follow the same way.
    TypeLevel(1, "300");
    Tick();
    EXPECT_EQ(Edit(1), "255");
    EXPECT_EQ(Edit(3), "255");
    EXPECT_EQ(Arrived(2).back(), "$0DO01000\n");
}

TEST_F(SerialLampDialogTest, SegmentBoxesSendTheirMaskOnlyWhenItChanges) {
    Open();
    Arrived(12);
    lamp.controller.ClearCommands();
    Tick(4);
    EXPECT_FALSE(lamp.controller.WaitForCommands(1, 50));
    SetChecked(root(), "checkSegment2", false);
    Tick(4);
    // Box 2 stands for the value 2 in the mask, so 15 becomes 13.
    EXPECT_EQ(Arrived(1), (Texts{"$0QD00013\n"}));
    EXPECT_FALSE(lamp.controller.WaitForCommands(2, 50));
    EXPECT_EQ(lamp.controller.SegmentMask(), 13);
    // The mask outlives the dialog.
    dialog.reset();
    Open();
    EXPECT_FALSE(Box("checkSegment2")->isChecked());
    EXPECT_TRUE(Box("checkSegment3")->isChecked());
}

// A controller that never answers, or answers garbage, leaves a working
// dialog and its failure in the log.
TEST_F(SerialLampDialogTest, AControllerThatDoesNotAnswerLeavesTheDialogWorking) {
    for (const auto answer :
         {sim::LampController::ProbeAnswer::Silent, sim::LampController::ProbeAnswer::Garbage}) {
        SCOPED_TRACE(static_cast<int>(answer));
        // Each turn needs a controller that is not set up, or opening would skip the probe. The
        // panel is reset with it so that row 7 does not start the second turn at 255, where moving
        // it to 255 would change nothing.
        InitLampControl();
        InitLampPanel();
        lamp.controller.ClearCommands();
        lamp.controller.SetProbeAnswer(answer);
        Open();
        // Thirteen commands: the probe, device one switched off for want of an answer, the mask
        // and ten levels.
        EXPECT_EQ(Arrived(13)[1], "$1DO00000\n");
        EXPECT_TRUE(Has(TakeLog(), "The Box did not respond to $1PU"));
        Slider(7)->setValue(255);
        Tick();
        EXPECT_EQ(Arrived(14).back(), "$6DO01000\n");
        dialog.reset();
    }
}

TEST_F(SerialLampDialogTest, APortThatCannotOpenIsLoggedAndNothingIsSent) {
    // Points COM 2 at a device that does not exist, so the open itself fails and no probe is
    // written.
    NameComPort(2, testenv::Root() + "/no-such-port");
    Open();
    const Texts log = TakeLog();
    EXPECT_TRUE(Has(log, "RS232 CreateFile failed with ERROR_FILE_NOT_FOUND"));
    EXPECT_TRUE(Has(log, "init_lamp_rs232 returned 1"));
    EXPECT_EQ(dialog->LampCount(), 10);
    Slider(1)->setValue(80);
    Slider(9)->setValue(80);
    Tick();
    // A failed set-up does not fall back on the board's lamps: the dialog stays in serial mode
    // with its ten rows.
    EXPECT_EQ(sim::Board::LampLevel(0), 0);
    EXPECT_EQ(Edit(1), "80");
    EXPECT_TRUE(dialog->IsTimerRunning());
    // The next opening tries again, on the port the setting names.
    dialog.reset();
    WriteSettings("[Lights]\nComm Port=0\n");
    Open();
    // Port 0 means no port and has its own result, so 5 instead of 1 shows that the new setting
    // was read and the set-up tried again.
    EXPECT_TRUE(Has(TakeLog(), "init_lamp_rs232 returned 5"));
}

// The main window powers the controller down whichever way it ends.
class LampShutdownTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // Gives prompts without an answer of their own an Ok, so that a question on the way out
        // does not hold the test up.
        prompts.when_empty = PromptAnswer::Ok;
    }
    void TearDown() override {
        InitLampControl();
        DialogTest::TearDown();
    }
    std::vector<std::string> Arrived(size_t count) {
        EXPECT_TRUE(lamp.controller.WaitForCommands(count));
        return lamp.controller.CommandTexts();
    }

    LampControllerOnPort lamp;
};

TEST_F(LampShutdownTest, TheMainWindowShutsTheControllerDown) {
    enum Way { kCloseBox, kReset, kExit, kDestroyed };
    for (const Way way : {kCloseBox, kReset, kExit, kDestroyed}) {
        SCOPED_TRACE(way);
        // Drops the commands of the turn before, so that exactly the probe and the power-down are
        // awaited below.
        lamp.controller.ClearCommands();
        auto window = std::make_unique<MainWindow>();
        window->show();
        ASSERT_EQ(BRV_InitLampRS232(2), kLampInitOk);
        if (way == kCloseBox) window->close();
        if (way == kReset) window->OnReset();
        if (way == kExit) {
            // Qt gives a widget the focus only in an active window, so the window is activated and
            // pending events are run before the button asks for it.
            window->activateWindow();
            QApplication::processEvents();
            Find<QPushButton>(window.get(), "buttonExit")->setFocus();
            Click(window.get(), "buttonExit");
            EXPECT_FALSE(window->isVisible());
        }
        // Runs after each way of ending, and for kDestroyed it is the only one: the window goes
        // without having been closed.
        window.reset();
        EXPECT_EQ(Arrived(2).back(), "$1PD\n");
        EXPECT_FALSE(g_lamp_port.IsOpen());
    }
}
