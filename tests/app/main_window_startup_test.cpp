// The main window offscreen on the simulated board, its life: the start-up
// with and without a board, the versions, tester mode and the exit paths.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <filesystem>

#include "app/startup.h"
#include "infra/clock.h"
#include "motion/goto_memory.h"
#include "params/shell_state.h"
#include "sim/board_control.h"
#include "tests/app/main_window_fixture.h"

namespace fs = std::filesystem;

TEST_F(MainWindowTest, StartsWithoutABoard) {
    // The constructor opens the driver, so the board has to be taken away, and the starting time
    // noted, before Open.
    sim::Board::SetPresent(false);
    const uint64_t start = TickCount64();
    Open();
    EXPECT_EQ(window->windowTitle(), "stagetune:v3.30.00 May 15th, 2019");
    EXPECT_TRUE(Find<QRadioButton>("radioAxisX")->isChecked());
    EXPECT_TRUE(Find<QRadioButton>("radioUnitsAsStored")->isChecked());
    EXPECT_EQ(LabelText("labelFirmware"), "Firmware: Unknown");
    EXPECT_EQ(LabelText("labelHardware"), "Hardware: Unknown");
    EXPECT_EQ(LabelText("labelFpga"), "FPGA: Unknown");
    EXPECT_EQ(LabelText("labelSerialNumber"), "SN: Unknown");
    EXPECT_EQ(LabelText("labelDll"), "DLL: Unknown");
    EXPECT_EQ(LabelText("labelOe"), "OE: Unknown");
    EXPECT_EQ(g_board_installed, 0);
    EXPECT_TRUE(Text("editP").isEmpty());
    EXPECT_TRUE(window->IsTimerRunning());

    const auto lines = TakeLog();
    EXPECT_EQ(Starting(lines, "About to call QBC_OpenDrv").size(), 5u);
    const auto results = Starting(lines, "Calling QBC_OpenDrv returned 0 GetTickCount()=");
    // Five attempts 200 ms apart on the manual clock: the stamps run from start to start + 800.
    // The count is asserted first because the loop tells the attempts apart by their index.
    ASSERT_EQ(results.size(), 5u);
    for (size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i], "Calling QBC_OpenDrv returned 0 GetTickCount()=" +
                                  std::to_string(start + 200 * i));
    }
    EXPECT_EQ(lines.back(), "No QBC hardware attached");

    // The timer runs without a board too, but its ticks must leave the readouts empty and the
    // status button at rest.
    Tick(500);
    EXPECT_TRUE(Text("editPosition").isEmpty());
    EXPECT_TRUE(Text("editAxisX").isEmpty());
    EXPECT_EQ(Find<QPushButton>("buttonStatus")->text(), "Status");
}

TEST_F(MainWindowTest, StartsOnTheSimulatedBoardWithItsVersions) {
    Open();
    EXPECT_EQ(g_board_installed, 1);
    EXPECT_EQ(LabelText("labelFirmware"), "Firmware Version 0x2.6.7.3 (2.6.7.3)");
    // The same number in two bases: 0x14003 is 65536 + 16384 + 3 = 81923.
    EXPECT_EQ(LabelText("labelHardware"), "Hardware Version 0x14003 (81923)");
    EXPECT_EQ(LabelText("labelSerialNumber"), "SN 0x222E1 (140001)");
    EXPECT_EQ(LabelText("labelDll"), "DLL Version 0x1.4.0.2 (1.4.0.2)");
    EXPECT_EQ(LabelText("labelOe"), "OE Version 0x21 (33)");
    EXPECT_EQ(Text("editP"), "120");
    EXPECT_EQ(Text("editVel"), "1000");
    EXPECT_EQ(Text("editTarget"), "5.0000");
    EXPECT_EQ(Text("editVelPercent"), "100");
    EXPECT_EQ(LabelText("labelPosition"), "Position (mm)");
    EXPECT_EQ(Find<QPushButton>("buttonZeroZoom")->text(), "Zm(mm)");
    EXPECT_EQ(Edit("editTorque")->toolTip(), "Use Calc To get close");
    EXPECT_EQ(Edit("editAccDelta")->toolTip(),
              "Calc screen must be correct to display these values correctly");
    EXPECT_EQ(Edit("editTargetWindow")->accessibleName(), "Target Window (c)");
    EXPECT_EQ(Find<QLabel>("labelTargetWindow")->buddy(), Edit("editTargetWindow"));
    // Checked with isHidden rather than isVisible: the window has not been shown, so isVisible
    // would be false for the other buttons too. The Home buttons wait for the Zoom axis, the
    // remaining three for tester mode.
    for (const char* hidden : {"buttonSwFence", "buttonReRead", "buttonCopySettings", "buttonHome",
                               "buttonContinuousHome"}) {
        EXPECT_TRUE(Find<QWidget>(hidden)->isHidden()) << hidden;
    }
    EXPECT_FALSE(Find<QWidget>("buttonGpio")->isHidden());
    // The start-up defaults reached the board.
    EXPECT_EQ(BoardParam(22), 219);
    EXPECT_TRUE(window->IsTimerRunning());
}

TEST_F(MainWindowTest, VelocityRowFollowsTheFirmwareOnceTheBoardIsProbed) {
    Open();
    // The units are switched only after this tick, since the scale depends on the firmware. At
    // scale 100 the stored value counts tenths of a mm/s: 1000 is 100 mm/s, and the as-stored
    // label says x10.
    Tick(10);  // the tick's presence probe learns the firmware word
    EXPECT_EQ(g_vel_scale, 100);
    Click("radioUnitsMm");
    EXPECT_EQ(LabelText("labelVel"), "Vel (mm/s)");
    EXPECT_EQ(Text("editVel"), "100");
    Click("radioUnitsAsStored");
    EXPECT_EQ(Text("editVel"), "1000");
    EXPECT_EQ(LabelText("labelVel"), "Vel (mm/s)x10");
}

TEST_F(MainWindowTest, OlderFirmwareStoresWholeMillimetresPerSecond) {
    // Set before Open, so that start-up and the first tick meet the older version. At scale 1 the
    // same stored 1000 means 1000 mm/s.
    sim::Board::SetFirmware(0, 2, 0, 10);  // word 0x2000A
    Open();
    Tick(10);
    EXPECT_EQ(g_vel_scale, 1);
    Click("radioUnitsMm");
    EXPECT_EQ(Text("editVel"), "1000");
}

TEST_F(MainWindowTest, TesterModeShowsTheTesterButtons) {
    // Written before Open, because the window reads the setting while it starts.
    WriteStagetuneSetting("BrevantTester", "1");
    Open();
    EXPECT_EQ(g_tester_mode, 1);
    for (const char* shown : {"buttonSwFence", "buttonReRead", "buttonCopySettings"}) {
        EXPECT_FALSE(Find<QWidget>(shown)->isHidden()) << shown;
    }
    // The tester lines come first, then the board is opened and its versions
    // shown, and only then the goto memory loaded.
    const auto lines = TakeLog();
    // Guards the copy below: lines.begin() + 7 would be undefined behaviour on a shorter log.
    ASSERT_GE(lines.size(), 7u);
    const std::vector<std::string> first(lines.begin(), lines.begin() + 7);
    EXPECT_EQ(first, (std::vector<std::string>{
                         "BRV_TEST is 1", std::string("stagetune compile date:") + BuildDate(),
                         std::string("stagetune compile time:") + BuildTime(),
                         "ApplicationVersion:v3.30.00", "ApplicationDate:May 15th, 2019",
                         "Username of Builder:unknown", "About to call QBC_OpenDrv"}));
    // Gives the index of the first line with the prefix, or the size of the log if there is none.
    // The last check therefore proves that the file name line exists, and the one before it that
    // the versions came earlier.
    const auto position = [&lines](const std::string& prefix) {
        const auto starts = [&prefix](const std::string& line) { return line.starts_with(prefix); };
        return std::find_if(lines.begin(), lines.end(), starts) - lines.begin();
    };
    EXPECT_LT(position("OE Version"), position("filename is now "));
    EXPECT_LT(position("filename is now "), static_cast<long>(lines.size()));
}

TEST_F(MainWindowTest, ResetReopensTheBoardAfterHalfASecond) {
    Open();
    Type("editTarget", "2");
    Click("buttonContinuousGoto");
    QBC_SetParam(0, 50, 133);  // working memory only: the board reset reloads flash
    TakeLog();
    // Reset has two halves. The click ends the goto test, stops the timer, closes the driver and
    // waits 500 ms on the manual clock; the posted half opens the board again. The close line is
    // stamped with the time before the click, so closing comes ahead of the wait.
    const uint64_t before = TickCount64();
    Click("buttonReset");
    EXPECT_EQ(TickCount64() - before, 500u);
    EXPECT_FALSE(window->IsTimerRunning());
    EXPECT_EQ(window->tick().continuous_goto().state(), ContinuousGotoState::Idle);
    const auto lines = TakeLog();
    EXPECT_EQ(Starting(lines, "Calling QBC_CloseDrv returned "),
              std::vector<std::string>{"Calling QBC_CloseDrv returned 1 GetTickCount()=" +
                                       std::to_string(before)});
    EXPECT_TRUE(Starting(lines, "About to call QBC_OpenDrv").empty());
    EXPECT_TRUE(fs::exists(GotoMemoryPath()));

    sim::Board::SetFirmware(2, 7, 0, 1);
    RunPosted();
    EXPECT_EQ(Starting(TakeLog(), "About to call QBC_OpenDrv").size(), 1u);
    EXPECT_EQ(LabelText("labelFirmware"), "Firmware Version 0x2.7.0.1 (2.7.0.1)");
    EXPECT_TRUE(window->IsTimerRunning());
    EXPECT_EQ(Text("editP"), "120");
}

TEST_F(MainWindowTest, ResetStartsAgainOnTheXAxisAsStored) {
    Open();
    Click("radioAxisZ");
    Click("radioUnitsMm");
    // The axis and the units are globals that outlast the reset, so start-up has to set both back
    // itself.
    Click("buttonReset");
    RunPosted();
    EXPECT_EQ(g_radio_last, 0);
    EXPECT_EQ(g_units, DisplayUnits::AsStored);
    EXPECT_TRUE(Find<QRadioButton>("radioAxisX")->isChecked());
    EXPECT_EQ(LabelText("labelContinuationZone"), "Continuation Zone (c)");
}

TEST_F(MainWindowTest, ExitOnlyFromTheExitButtonItself) {
    Open();
    window->show();
    // A widget gets the keyboard focus only in the active window; without this line hasFocus would
    // stay false.
    QApplication::setActiveWindow(window.get());
    Edit("editP")->setFocus();
    ASSERT_TRUE(Edit("editP")->hasFocus());
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(Edit("editP"), &enter);  // Enter reaches the default button
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(Edit("editD")->hasFocus());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(Edit("editD"), &escape);
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->IsTimerRunning());
    // Checked before Exit is pressed, so that finding the file later can be put down to Exit.
    EXPECT_FALSE(fs::exists(GotoMemoryPath()));

    TakeLog();
    Find<QPushButton>("buttonExit")->setFocus();
    Click("buttonExit");
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(window->IsTimerRunning());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(fs::exists(GotoMemoryPath()));
    window.reset();  // the driver is not closed a second time
    EXPECT_EQ(Starting(TakeLog(), "Calling QBC_CloseDrv returned ").size(), 1u);
}

TEST_F(MainWindowTest, CloseBoxEndsWithoutSavingTheGotoMemory) {
    Open();
    window->show();
    TakeLog();
    // Closing the window quits and stops the timer as Exit does, but writes no goto memory. The
    // one driver line counted at the end covers the closing and the destruction together.
    window->close();
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(window->IsTimerRunning());
    EXPECT_FALSE(fs::exists(GotoMemoryPath()));
    window.reset();
    EXPECT_EQ(Starting(TakeLog(), "Calling QBC_CloseDrv returned ").size(), 1u);
}

TEST_F(MainWindowTest, DestructionClosesTheDriver) {
    Open();
    TakeLog();
    // No quit comes first here: the destructor alone has to close the driver, and it leaves the
    // goto memory unwritten.
    window.reset();
    EXPECT_EQ(Starting(TakeLog(), "Calling QBC_CloseDrv returned ").size(), 1u);
    EXPECT_FALSE(fs::exists(GotoMemoryPath()));
}
