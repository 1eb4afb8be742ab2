// Lamp control: the RS-232 lamp protocol against the simulated lamp
// controller on a pseudo-terminal, and the board's lamps, output bytes and
// Q tracking against the simulated board.
#include "lighting/lamp_control.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "controller/homing_state.h"
#include "controller/motion_primitives.h"
#include "controller/qbc140.h"
#include "controller/user_data.h"
#include "infra/clock.h"
#include "sim/board_control.h"
#include "tests/lighting/lamp_fixture.h"
#include "tests/support/test_env.h"

namespace {

using Answer = sim::LampController::ProbeAnswer;
using Texts = std::vector<std::string>;

// The target of the axis' last move on the board.
int32_t MoveTarget(int axis) {
    int32_t data[QBC_LOOP_DATA_COUNT] = {};
    QBC_GetAxisLoopData(0, axis, data);
    return data[0];
}

class LampControlTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        OpenBoardAsAtStartUp();
    }
    void TearDown() override {
        InitLampControl();
        BoardTest::TearDown();
    }

    // Sets the controller up on COM 2 with the given probe answer; the log
    // so far is dropped.
    void SetUpController(Answer answer = Answer::Reply) {
        lamp.controller.SetProbeAnswer(answer);
        ASSERT_EQ(BRV_InitLampRS232(2), kLampInitOk);
        ASSERT_TRUE(g_lamp_box_ready);
        TakeLog();
    }
    // The controller's commands once `count` have arrived.
    std::vector<sim::LampController::Command> Arrived(size_t count) {
        EXPECT_TRUE(lamp.controller.WaitForCommands(count))
            << "only " << lamp.controller.Commands().size();
        return lamp.controller.Commands();
    }

    LampControllerOnPort lamp;
};

}  // namespace

TEST_F(LampControlTest, AnsweredProbeReadiesTheControllerWithoutSwitchingItOff) {
    const uint64_t start = TickCount64();
    EXPECT_EQ(BRV_InitLampRS232(2), kLampInitOk);
    EXPECT_TRUE(g_lamp_box_ready);
    const auto commands = Arrived(1);
    EXPECT_EQ(commands, (std::vector<sim::LampController::Command>{{"$1PU\n", start}}));
    EXPECT_EQ(TakeLog(), (Texts{"Trying to open com 2", "The box responded"}));
    // The 50 ms settle after the probe.
    EXPECT_EQ(TickCount64(), start + 50);
}

// Whatever does not begin "*1P" is no answer: nothing, garbage, or a device
// that chatters on without end. The port is ready all the same, after
// "$1DO00000\n" 50 + 20 ms after the probe.
TEST_F(LampControlTest, UnansweredProbeSwitchesDeviceOneOffAndReadiesThePort) {
    for (const Answer answer : {Answer::Silent, Answer::Garbage, Answer::Chatter}) {
        SCOPED_TRACE(static_cast<int>(answer));
        InitLampControl();
        lamp.controller.ClearCommands();
        lamp.controller.SetProbeAnswer(answer);
        const uint64_t start = TickCount64();
        EXPECT_EQ(BRV_InitLampRS232(2), kLampInitOk);
        EXPECT_TRUE(g_lamp_box_ready);
        const auto commands = Arrived(2);
        ASSERT_EQ(commands.size(), 2u);
        EXPECT_EQ(commands[0].text, "$1PU\n");
        EXPECT_EQ(commands[0].arrival_ms, start);
        EXPECT_EQ(commands[1].text, "$1DO00000\n");
        EXPECT_EQ(commands[1].arrival_ms, start + 70);
        EXPECT_EQ(lamp.controller.Intensity(1), 0);
        EXPECT_EQ(TakeLog(), (Texts{"Trying to open com 2", "The Box did not respond to $1PU"}));
    }
}

TEST_F(LampControlTest, OnlyThreeCharactersOfTheReplyCount) {
    const struct {
        const char* reply;
        bool answered;
    } cases[] = {
        {"*1PU V2.1\n", true},
        {"*1PX\n", true},
        {"*1\n", false},
        {"*2PU\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        InitLampControl();
        lamp.controller.ClearCommands();
        lamp.controller.SetProbeReply(c.reply);
        EXPECT_EQ(BRV_InitLampRS232(2), kLampInitOk);
        const Texts log = TakeLog();
        EXPECT_EQ(Has(log, "The box responded"), c.answered);
        EXPECT_EQ(Has(log, "The Box did not respond to $1PU"), !c.answered);
        if (!c.answered) Arrived(2);
        EXPECT_EQ(lamp.controller.CommandTexts().size(), c.answered ? 1u : 2u);
    }
}

// A line whose far end goes away while the probe's answer is awaited.
TEST_F(LampControlTest, AFailedReadIsLoggedAndThePortStillReadied) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    grantpt(master);
    unlockpt(master);
    NameComPort(4, ptsname(master));
    std::thread hang_up([master] {
        std::string probe;
        char byte = 0;
        while (probe.find('\n') == std::string::npos && read(master, &byte, 1) == 1) probe += byte;
        close(master);
    });
    EXPECT_EQ(BRV_InitLampRS232(4), kLampInitOk);
    hang_up.join();
    ForgetComPort(4);
    EXPECT_EQ(TakeLog(), (Texts{"Trying to open com 4", "failed to ReadFile BRV_InitLampRS232"}));
    EXPECT_TRUE(g_lamp_box_ready);
}

TEST_F(LampControlTest, PortZeroOpensAndWritesNothing) {
    NameComPort(0, lamp.controller.DeviceName());
    EXPECT_EQ(BRV_InitLampRS232(0), kLampInitNoPort);
    ForgetComPort(0);
    EXPECT_EQ(TakeLog(), (Texts{"No comm ports found"}));
    EXPECT_FALSE(g_lamp_port.IsOpen());
    EXPECT_FALSE(g_lamp_box_ready);
    EXPECT_FALSE(LampSend("$1DO00000\n"));
    EXPECT_FALSE(lamp.controller.WaitForCommands(1, 50));
}

TEST_F(LampControlTest, SetUpFailuresAreLoggedAndLeaveThePortClosed) {
    const std::string not_a_terminal = testenv::Root() + "/not-a-port";
    testenv::WriteFile(not_a_terminal, "");
    const struct {
        std::string device;
        int result;
        Texts log;
    } cases[] = {
        {testenv::Root() + "/no-such-port",
         kLampInitOpenFailed,
         {"Trying to open com 3", "RS232 CreateFile failed with ErrorNo such file or directory",
          "RS232 CreateFile failed with ERROR_FILE_NOT_FOUND"}},
        {"/" + std::string(5000, 'x'),
         kLampInitOpenFailed,
         {"Trying to open com 3", "RS232 CreateFile failed with ErrorFile name too long",
          "RS232 CreateFile failed with ERROR_INVALID_NAME"}},
        {testenv::Root(),
         kLampInitOpenFailed,
         {"Trying to open com 3", "RS232 CreateFile failed with ErrorIs a directory",
          "RS232 CreateFile failed with error 21."}},
        {not_a_terminal,
         kLampInitGetStateFailed,
         {"Trying to open com 3", "GetCommState failed with error 25."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        NameComPort(3, c.device);
        EXPECT_EQ(BRV_InitLampRS232(3), c.result);
        EXPECT_EQ(TakeLog(), c.log);
        EXPECT_FALSE(g_lamp_port.IsOpen());
        EXPECT_FALSE(g_lamp_box_ready);
    }
    ForgetComPort(3);
    // The next attempt on a good port succeeds.
    EXPECT_EQ(BRV_InitLampRS232(2), kLampInitOk);
}

TEST_F(LampControlTest, SerialLevelsAreScaledAndRoundedIntoTheirCommands) {
    SetUpController();
    const struct {
        int8_t index;
        uint8_t level;
        const char* command;
    } cases[] = {
        {2, 255, "$2DO01000\n"},                          // full scale
        {2, 128, "$2DO00502\n"},                          // 501.96 rounds up
        {2, 0, "$2DO00000\n"},   {1, 51, "$1DO00200\n"},  // 200 exactly
        {3, 1, "$3DO00004\n"},                            // 3.92
        {7, 255, "$7DO02498\n"},                          // 637.5 truncated to 637, then 2498.04
        {7, 1, "$7DO00008\n"},                            // 2.5 truncated to 2, then 7.84
        {7, 102, "$7DO01000\n"},                          // 255 steps: 1000 exactly
        {9, 200, "$9DO00784\n"},                          // 784.31
    };
    size_t count = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        SetLamp(c.index, c.level);
        const auto commands = Arrived(++count);
        EXPECT_EQ(commands.back().text, c.command);
        EXPECT_EQ(lamp.controller.Intensity(c.index), LampIntensity(c.index, c.level));
    }
    // Nothing goes to the board's lamps in serial mode.
    for (int channel = 0; channel < kBoardLampCount; ++channel) {
        EXPECT_EQ(sim::Board::LampLevel(channel), 0);
    }
}

TEST_F(LampControlTest, LevelsWaitFiftyMillisecondsAndPacedCommandsTwenty) {
    SetUpController();
    lamp.controller.ClearCommands();
    // Each level: 50 ms, then paced.
    const uint64_t start = TickCount64();
    SetLamp(2, 10);
    Arrived(1);
    SetLamp(2, 20);
    auto commands = Arrived(2);
    EXPECT_EQ(commands[0].arrival_ms, start + 50);
    EXPECT_EQ(commands[1].arrival_ms, start + 100);

    // Paced commands keep 20 ms from the previous paced one, and no more.
    lamp.controller.ClearCommands();
    AdvanceClock(20);
    const uint64_t before = TickCount64();
    EXPECT_TRUE(LampSendPaced("$0QD00003\n"));
    Arrived(1);
    AdvanceClock(5);
    EXPECT_TRUE(LampSendPaced("$0QD00005\n"));
    Arrived(2);
    AdvanceClock(35);
    EXPECT_TRUE(LampSendPaced("$0QD00007\n"));
    commands = Arrived(3);
    EXPECT_EQ(commands[0].arrival_ms, before);
    EXPECT_EQ(commands[1].arrival_ms, before + 20);
    EXPECT_EQ(commands[2].arrival_ms, before + 55);
    EXPECT_EQ(lamp.controller.SegmentMask(), 7);
}

TEST_F(LampControlTest, CloseShutsTheControllerDownOnce) {
    SetUpController();
    LampClose();
    const auto commands = Arrived(2);
    EXPECT_EQ(commands.back().text, "$1PD\n");
    EXPECT_TRUE(lamp.controller.IsShutDown());
    EXPECT_FALSE(g_lamp_port.IsOpen());
    EXPECT_FALSE(g_lamp_box_ready);
    // Closed: nothing more is written.
    LampClose();
    EXPECT_FALSE(LampSendPaced("$1PD\n"));
    EXPECT_FALSE(lamp.controller.WaitForCommands(3, 50));
}

TEST_F(LampControlTest, BoardLampsSetTheirLevelAndTheirOutputBit) {
    g_extern_out0 = 0x20;  // the joystick's output stays as it is
    SetLamp(3, 1);
    EXPECT_EQ(sim::Board::LampLevel(3), 1);
    EXPECT_EQ(g_extern_out1, 0x08);
    SetLamp(5, 200);
    EXPECT_EQ(sim::Board::ExternOutput(0), 0x20);
    EXPECT_EQ(sim::Board::ExternOutput(1), 0x28);
    SetLamp(3, 0);
    EXPECT_EQ(sim::Board::LampLevel(3), 0);
    EXPECT_EQ(g_extern_out1, 0x20);
    EXPECT_EQ(sim::Board::ExternOutput(1), 0x20);
    // No board lamp 9 exists: nothing is written for it.
    SetLamp(9, 255);
    EXPECT_EQ(g_extern_out1, 0x20);
}

TEST_F(LampControlTest, QTrackingMovesQOnlyOnceItIsHomed) {
    WriteSettings("[Lights]\nZTracQMaxDistance=2.5\n");
    const int32_t commanded = MoveTarget(kQAxis);
    // 255 of 2.5 mm at 1000 counts per millimetre.
    SetLamp(kQTrackingLamp, 255);
    EXPECT_EQ(TakeLog(), (Texts{"Auto home not complete on Q"}));
    EXPECT_EQ(g_ztrack_pos, 2500);
    EXPECT_EQ(MoveTarget(kQAxis), commanded);

    g_axis_homed[kQAxis] = true;
    g_offset[kQAxis] = 300;
    const int32_t target = BoardTarget(kQAxis, 1000);
    SetLamp(kQTrackingLamp, 102);  // 102 of 2.5 mm: 1 mm
    EXPECT_EQ(g_ztrack_pos, 1000);
    EXPECT_EQ(TakeLog(), (Texts{"    goto target" + std::to_string(target),
                                "BRV_SetAxisPosAbs (0,3," + std::to_string(target) + ")"}));
    EXPECT_EQ(MoveTarget(kQAxis), target);
    // The board's lamps are not touched by the tracking channel.
    EXPECT_EQ(g_extern_out1, 0);
}

TEST_F(LampControlTest, QTrackingDistanceIsReadUntilItIsNotZero) {
    SetLamp(kQTrackingLamp, 255);
    EXPECT_EQ(g_ztrack_pos, 0);
    WriteSettings("[Lights]\nZTracQMaxDistance=1\n");
    SetLamp(kQTrackingLamp, 255);
    EXPECT_EQ(g_ztrack_pos, 1000);
    // Kept once read.
    WriteSettings("[Lights]\nZTracQMaxDistance=4\n");
    SetLamp(kQTrackingLamp, 255);
    EXPECT_EQ(g_ztrack_pos, 1000);
    // A distance beyond the counts' range saturates rather than wrapping.
    InitLampControl();
    WriteSettings("[Lights]\nZTracQMaxDistance=1e12\n");
    SetLamp(kQTrackingLamp, 255);
    EXPECT_EQ(g_ztrack_pos, 2147483647);
}

// With the serial controller selected but not set up, a level goes nowhere:
// not to the board's lamps, and the ninth row does not move Q.
TEST_F(LampControlTest, SerialModeWithoutAControllerSendsNothing) {
    brv_user_box_data.lamp_rs232 = true;
    g_axis_homed[kQAxis] = true;
    WriteSettings("[Lights]\nZTracQMaxDistance=2\n");
    const int32_t commanded = MoveTarget(kQAxis);
    SetLamp(0, 200);
    SetLamp(kQTrackingLamp, 255);
    EXPECT_EQ(sim::Board::LampLevel(0), 0);
    EXPECT_EQ(sim::Board::ExternOutput(1), 0);
    EXPECT_EQ(MoveTarget(kQAxis), commanded);
    EXPECT_EQ(g_ztrack_pos, kNoZTrackPos);
    EXPECT_TRUE(TakeLog().empty());
}
