// The main window offscreen on the simulated board, its tick: the readouts,
// the status light and the test sequences.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <algorithm>

#include "infra/clock.h"
#include "params/shell_state.h"
#include "sim/board_control.h"
#include "tests/app/main_window_fixture.h"
#include "zoom/zoom_service.h"

// Drives the window's timer handler by hand and checks what its ticks change: readout texts, the
// status button, and the goto and home sequences. Commands act at once, but position readouts
// change in a tick, so a Tick stands between a click and the reading of a position. The 12.7 mm
// move gets 3 s, which is 300 ticks, and may end within 3 counts of its target.
TEST_F(MainWindowTest, ReadoutsFollowTheUnits) {
    Open();
    Type("editTarget", "12.7");
    Click("buttonGoto");
    Tick(3000);
    const double mm = Text("editPosition").toDouble();
    EXPECT_NEAR(mm, 12.7, 0.003);
    // value(1) is the part after the point, and an empty string when there is none, so a readout
    // without decimals fails the check instead of reading past the end of the list.
    EXPECT_EQ(Text("editPosition").split('.').value(1).size(), 4);
    EXPECT_EQ(Text("editAxisX"), Text("editPosition"));
    EXPECT_EQ(Text("editVelocity"), "0.0000");

    Click("radioUnitsIn");
    EXPECT_EQ(LabelText("labelPosition"), "Position (in)");
    EXPECT_EQ(LabelText("labelVelocity"), "Velocity (in/s)");
    EXPECT_EQ(Text("editTarget"), "0.50000");
    Tick(10);
    // Both texts are rounded: half of 0.0001 mm is about 0.000002 in, and half of 0.00001 in comes
    // on top, which makes 0.000007 and stays inside the tolerance.
    EXPECT_NEAR(Text("editPosition").toDouble(), mm / 25.4, 0.00001);
    EXPECT_EQ(Text("editPosition").split('.').value(1).size(), 5);
    EXPECT_EQ(Text("editAxisX"), Text("editPosition"));
    EXPECT_EQ(Text("editMaxFollowing").split('.').value(1).size(), 5);

    Type("editTarget", "0");
    Click("buttonGoto");
    Tick(150);
    EXPECT_EQ(Text("editVelocity").split('.').value(1).size(), 4);
}

TEST_F(MainWindowTest, StatusButtonBlinksWhileFaultBitsAreSet) {
    Open();
    Tick(600);
    EXPECT_EQ(Find<QPushButton>("buttonStatus")->text(), "Status");
    // Three distinct bits, so the button shows (3). It alternates with the plain text: the count
    // at tick 90, Status at 105, the count again at 120.
    sim::Board::RaiseSystemFault(0x100 | 0x200 | 0x1000);
    Tick(300);  // tick 90
    EXPECT_EQ(Find<QPushButton>("buttonStatus")->text(), "(3)");
    Tick(150);
    EXPECT_EQ(Find<QPushButton>("buttonStatus")->text(), "Status");
    Tick(150);
    EXPECT_EQ(Find<QPushButton>("buttonStatus")->text(), "(3)");
}

TEST_F(MainWindowTest, GotoTogglesBetweenTargetAndZero) {
    Open();
    Type("editTarget", "5");
    Click("buttonGoto");
    EXPECT_EQ(BoardTarget(0), 5000);
    Tick(2000);
    EXPECT_NE(Text("editMaxFollowing"), "");
    Click("buttonGoto");
    EXPECT_EQ(BoardTarget(0), 0);
    EXPECT_EQ(g_max_lag[0], 0);
    Tick(2000);
    Click("buttonGoto");
    EXPECT_EQ(BoardTarget(0), 5000);
}

TEST_F(MainWindowTest, ContinuousGotoDwellsAndStops) {
    Open();
    Type("editTarget", "2");
    Click("buttonContinuousGoto");
    EXPECT_EQ(window->tick().continuous_goto().state(), ContinuousGotoState::Moving);
    EXPECT_EQ(BoardTarget(0), 2000);
    // The duration of the move is not fixed here, so the loop waits for the end of Moving, with a
    // 10 s bound that keeps a stuck sequence from hanging the test.
    int waited = 0;
    while (window->tick().continuous_goto().state() == ContinuousGotoState::Moving &&
           waited < 10000) {
        Tick(10);
        waited += 10;
    }
    ASSERT_EQ(window->tick().continuous_goto().state(), ContinuousGotoState::Dwelling);
    // The dwell lasts 1000 ms: after 990 ms the target is still 2000, and the tick that completes
    // the second sends the axis to 0.
    Tick(990);
    EXPECT_EQ(BoardTarget(0), 2000);
    Tick(10);
    EXPECT_EQ(BoardTarget(0), 0);
    Click("buttonContinuousGoto");
    EXPECT_EQ(window->tick().continuous_goto().state(), ContinuousGotoState::Idle);

    Click("buttonContinuousGoto");
    Click("buttonStop");
    EXPECT_EQ(window->tick().continuous_goto().state(), ContinuousGotoState::Idle);

    // A change of units or axis ends the test; the units already shown do not.
    Click("buttonContinuousGoto");
    Click("radioUnitsAsStored");
    EXPECT_EQ(window->tick().continuous_goto().state(), ContinuousGotoState::Moving);
    Click("radioUnitsMm");
    EXPECT_EQ(window->tick().continuous_goto().state(), ContinuousGotoState::Idle);
    Click("buttonContinuousGoto");
    Click("radioAxisY");
    EXPECT_EQ(window->tick().continuous_goto().state(), ContinuousGotoState::Idle);
}

TEST_F(MainWindowTest, HomeRunsTheZoomHomeSequenceToItsEnd) {
    Open();
    Click("radioAxisZoom");
    Click("buttonHome");
    EXPECT_EQ(g_zoom_state, BRV_STATE_ZOOM_SEEKING_HOME);
    // Ticks singly, so the state is examined right after the tick that homes the zoom; 20 s bounds
    // the wait.
    for (int t = 0; t < 20000 && !g_zoom_homed; t += 10) Tick(10);
    EXPECT_TRUE(g_zoom_homed);
    EXPECT_EQ(g_zoom_state, BRV_STATE_ZOOM_INACTIVE);
    Tick(2000);
    EXPECT_EQ(Text("editPosition"), "0.0000");
}

TEST_F(MainWindowTest, ContinuousHomeCyclesTheZoomThroughItsHomeUntilPressedAgain) {
    Open();
    Click("radioAxisZoom");
    TakeLog();
    Click("buttonContinuousHome");
    EXPECT_EQ(window->tick().continuous_home().state(), ContinuousHomeState::Seeking);
    EXPECT_EQ(g_zoom_state, BRV_STATE_ZOOM_SEEKING_HOME);
    // Beyond the zoom service's 30 s time-out: each cycle is a new request.
    // Each cycle seeks the home switch, is homed again by the zoom service
    // and logs its line.
    std::vector<std::string> log;
    for (int second = 0; second < 35; ++second) {
        Tick(1000);
        // TakeLog empties the log, so its lines are gathered second by second and searched as one
        // list afterwards.
        for (std::string& line : TakeLog()) log.push_back(std::move(line));
    }
    EXPECT_EQ(Starting(log, "0,Q,").size(), 1u);
    EXPECT_EQ(Starting(log, "1,Q,").size(), 1u);
    EXPECT_EQ(Starting(log, "30,Q,").size(), 1u);
    EXPECT_EQ(Starting(log, "***Timed out").size(), 0u);
    EXPECT_FALSE(g_zoom_halted);
    Click("buttonContinuousHome");
    EXPECT_EQ(window->tick().continuous_home().state(), ContinuousHomeState::Off);
    EXPECT_EQ(g_zoom_state, BRV_STATE_ZOOM_INACTIVE);
}

TEST_F(MainWindowTest, ReadoutZeroButtonsZeroTheirAxis) {
    Open();
    Type("editTarget", "12.5");
    Click("buttonGoto");
    Tick(3000);
    EXPECT_NEAR(Text("editPosition").toDouble(), 12.5, 0.003);
    Click("buttonZeroX");
    Tick(10);
    EXPECT_EQ(Text("editPosition"), "0.0000");
    EXPECT_EQ(Text("editAxisX"), "0.0000");
}
