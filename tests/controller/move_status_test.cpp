/*
 * Checks how a snapshot of axis, system and probe bits is judged as fault or completion, first by
 * the two pure rules on hand-built snapshots, then through CncGetMoveStatus on the simulated
 * board. The mask names the axes a caller waits for, one bit per axis. In the board tests
 * BringBoardUp comes first, moves advance only with the virtual clock, and the log is emptied
 * before the call whose lines are compared. The rules also depend on state outside the snapshot:
 * g_homing_status, the settings file and the firmware version last read.
 */
#include "controller/move_status.h"

#include <gtest/gtest.h>

#include "controller/board_connection.h"
#include "controller/homing_state.h"
#include "controller/motion_primitives.h"
#include "controller/qbc140.h"
#include "infra/clock.h"
#include "sim/board_control.h"
#include "tests/controller/controller_fixture.h"

namespace {

using MoveStatusMonitor = ControllerTest;

// Bit n stands for axis n, so zoom, axis 4, is 0x10 and all five axes together are 0x1F. Z would
// be 0x04.
constexpr uint8_t kX = 0x01, kY = 0x02, kQ = 0x08, kZoom = 0x10, kAll = 0x1F;

// Names one axis that differs from an idle snapshot; axes left out of a list keep the initial
// values of MoveStatus.
struct AxisState {
    int axis;
    uint32_t status;
    uint32_t error;
};

// One row of the fault table. homing_x is not part of the snapshot: it is put into
// g_homing_status[0] before the rule is asked.
struct FaultCase {
    const char* name;
    std::vector<AxisState> axes;
    uint32_t system;
    uint8_t mask;
    int8_t homing_x;
    bool fault;
};

// Makes a snapshot without the board, so that bit combinations can be tried which a real move
// would hardly produce.
MoveStatus Build(const std::vector<AxisState>& axes, uint32_t system = 0, uint32_t probe = 0) {
    MoveStatus s;
    for (const AxisState& a : axes) {
        s.axisStatus[a.axis] = a.status;
        s.axisError[a.axis] = a.error;
    }
    s.systemStatus = system;
    s.probeStatus = probe;
    return s;
}

TEST_F(MoveStatusMonitor, FaultRule) {
    // Axis errors count only for an axis that is active (0x04) and in the mask. The limit bits
    // 0x10 to 0x80 of X to Q count even for an idle axis outside the mask, while zoom limits do
    // not. A homing status of 2 excuses the following error 0x02, but not the over current 0x04.
    const FaultCase cases[] = {
        {"all zero", {}, 0, kAll, 0, false},
        {"emergency stop", {}, 0x02, kAll, 0, true},
        {"heart beat underflow", {}, 0x20, 0, 0, true},
        {"RAM and flash errors are not faults", {}, 0x40 | 0xFF00, kAll, 0, false},
        {"active X with motion monitor", {{0, 0x04, 0x01}}, 0, kX, 0, true},
        {"active X following error", {{0, 0x04, 0x02}}, 0, kX, 0, true},
        {"following error while X homes", {{0, 0x04, 0x02}}, 0, kX, 2, false},
        {"over current while X homes", {{0, 0x04, 0x04}}, 0, kX, 2, true},
        {"probe retract error on Q", {{3, 0x05, 0x08}}, 0, kQ, 0, true},
        {"error on an inactive axis", {{0, 0x01, 0x02}}, 0, kX, 0, false},
        {"error on an axis outside the mask", {{1, 0x04, 0x02}}, 0, kX, 0, false},
        {"E-stop bit of an axis error alone", {{0, 0x04, 0x80}}, 0, kX, 0, false},
        {"zoom retract error", {{4, 0x04, 0x08}}, 0, kZoom, 0, false},
        {"zoom motion monitor", {{4, 0x04, 0x01}}, 0, kZoom, 0, true},
        {"zoom over current outside the mask", {{4, 0x04, 0x04}}, 0, kX, 0, false},
        {"Y on a hardware limit, zoom waited for", {{1, 0x40, 0}}, 0, kZoom, 0, true},
        {"inactive Q on the minus limit switch", {{3, 0x80, 0}}, 0, 0, 0, true},
        {"zoom on a hardware limit", {{4, 0x44, 0}}, 0, kZoom, 0, false},
        {"X on a software limit", {{0, 0x10, 0}}, 0, kZoom, 0, true},
        {"Q on the minus software limit", {{3, 0x20, 0}}, 0, 0, 0, true},
    };
    for (const FaultCase& c : cases) {
        // Set for every row, so the 2 of a homing row does not carry over into the next one.
        g_homing_status[0] = c.homing_x;
        EXPECT_EQ(MoveStatusHasFault(Build(c.axes, c.system), c.mask), c.fault) << c.name;
    }
}

TEST_F(MoveStatusMonitor, LimitSettings) {
    WriteSettings("[CNC]\nSetupSequencerActive=1\nCheckSoftwareLimitErrors=0\n");
    // The first call fixes the software-limit switch, even one that a system
    // fault decides before the limits are looked at.
    EXPECT_TRUE(MoveStatusHasFault(Build({}, 0x02), kZoom));
    // The file now asks for the software-limit check, but the 0 read by the first call stays in
    // force. The setup switch is still 1, which keeps the hardware limit quiet.
    WriteSettings("[CNC]\nSetupSequencerActive=1\nCheckSoftwareLimitErrors=1\n");
    const MoveStatus hardware = Build({{1, 0x40, 0}});
    const MoveStatus software = Build({{1, 0x10, 0}});
    EXPECT_FALSE(MoveStatusHasFault(hardware, kZoom));
    EXPECT_FALSE(MoveStatusHasFault(software, kZoom));

    // The setup switch is read at every call, the software-limit switch once.
    WriteSettings("[CNC]\nSetupSequencerActive=0\nCheckSoftwareLimitErrors=1\n");
    EXPECT_TRUE(MoveStatusHasFault(hardware, kZoom));
    // With the setup switch off, it is the remembered 0 alone that still hides the software limit.
    EXPECT_FALSE(MoveStatusHasFault(software, kZoom));
    InitMoveStatus();  // as at the next program start
    EXPECT_TRUE(MoveStatusHasFault(software, kZoom));
}

TEST_F(MoveStatusMonitor, CompletionRule) {
    struct Case {
        const char* name;
        std::vector<AxisState> axes;
        uint32_t probe;
        uint8_t mask;
        bool complete;
    };
    // An axis holds completion back only when it is in the mask, active (0x04) and not in position
    // (0x01). Thus 0x04 waits, 0x05 is done, and 0x00 is done as well because the axis is not
    // active. Of the probe bits, 0x04 (retracting) waits and 0x02 (active) does not.
    const Case cases[] = {
        {"all zero, any mask", {}, 0, kAll, true},
        {"active, not in position", {{1, 0x04, 0}}, 0, kY, false},
        {"active and in position", {{1, 0x05, 0}}, 0, kY, true},
        {"moving axis outside the mask", {{1, 0x04, 0}}, 0, kX | kZoom, true},
        {"inactive axis not in position", {{4, 0x00, 0}}, 0, kZoom, true},
        {"probe retracting", {}, 0x04, kAll, false},
        {"probe active only", {}, 0x02, kAll, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MoveStatusIsComplete(Build(c.axes, 0, c.probe), c.mask), c.complete) << c.name;
    }
}

TEST_F(MoveStatusMonitor, AMoveIsDoneWhenItsAxesAreInPosition) {
    BringBoardUp();
    GotoTarget(1, 20000);
    MoveStatus status;
    // Both start at the opposite of what is expected, so the call has to write them.
    bool done = true, fault = true;
    // The clock has not moved since the goto, so Y is still under way; asked for X alone, the same
    // moment counts as done.
    ASSERT_TRUE(CncGetMoveStatus(false, done, fault, status, kY, "AutoHomeTimer"));
    EXPECT_FALSE(fault);
    EXPECT_FALSE(done);
    EXPECT_EQ(status.axisStatus[1] & 0x05, 0x04u);
    ASSERT_TRUE(CncGetMoveStatus(false, done, fault, status, kX, "AutoHomeTimer"));
    EXPECT_TRUE(done);

    AdvanceClock(20000);
    // A fresh snapshot, so the bits checked below come from this call and not from the poll during
    // the move.
    status = MoveStatus{};
    ASSERT_TRUE(CncGetMoveStatus(false, done, fault, status, kY, "AutoHomeTimer"));
    EXPECT_TRUE(done);
    EXPECT_FALSE(fault);
    EXPECT_EQ(status.axisStatus[1] & 0x05, 0x05u);
}

TEST_F(MoveStatusMonitor, SystemFaultsAreLoggedInWordsWhenTheyMatter) {
    BringBoardUp();
    MoveStatus status;
    bool done = false, fault = false;
    TakeLog();
    // The first argument asks for logging in any case; even so, no system line appears while there
    // is no system fault.
    ASSERT_TRUE(CncGetMoveStatus(true, done, fault, status, kZoom, "ZoomTimer"));
    EXPECT_TRUE(Starting(TakeLog(), "**SS ").empty());

    // Together 0x122. The bit 0x100 belongs to the RAM and flash errors (0xFF00), which are no
    // faults, so it shows in the status but gets no log line.
    sim::Board::RaiseSystemFault(0x02 | 0x20 | 0x100);
    status = MoveStatus{};
    ASSERT_TRUE(CncGetMoveStatus(false, done, fault, status, kZoom, "ZoomTimer"));
    EXPECT_TRUE(fault);
    // A fault keeps done false, although this test starts no move.
    EXPECT_FALSE(done);
    EXPECT_EQ(status.systemStatus & 0x122, 0x122u);
    EXPECT_EQ(Starting(TakeLog(), "**SS "),
              (std::vector<std::string>{"**SS ZoomTimer Emergency stop activated",
                                        "**SS ZoomTimer Heart beat monitor underflow"}));
}

TEST_F(MoveStatusMonitor, AnIdleMoveWithoutFaultsStaysQuiet) {
    BringBoardUp();
    sim::Board::RaiseSystemFault(0x08);  // joystick override: a fault, logged
    MoveStatus status;
    bool done = true, fault = false;
    TakeLog();
    GotoTarget(0, 30000);
    // The goto logs its target, and that line has to go before the log can be expected empty.
    TakeLog();
    sim::Board::ClearSystemFault(0x08);
    ASSERT_TRUE(CncGetMoveStatus(false, done, fault, status, kX, "AutoHomeTimer"));
    EXPECT_FALSE(done);
    EXPECT_FALSE(fault);
    EXPECT_TRUE(TakeLog().empty());  // neither fault, nor done, nor logAlways
}

TEST_F(MoveStatusMonitor, ThePressedProbeHoldsCompletionBackOnFirmwareThatReportsIt) {
    BringBoardUp();  // firmware 2.6.7.3 reports the probe
    sim::Board::SetProbeContact(sim::ProbeContact::Held);
    AdvanceClock(100);
    uint8_t probe = 0;
    QBC_GetTouchProbeStatus(0, &probe);
    ASSERT_EQ(probe & 0x06, 0x02);  // active, not retracting
    TakeLog();

    // True although the probe is not retracting: on this firmware the active bit, value 2, is
    // enough.
    EXPECT_TRUE(IsTPRetracting());
    EXPECT_EQ(TakeLog(),
              std::vector<std::string>{"IsTPRetracting is true: status bit 2 (value 2) is set"});
    MoveStatus status;
    bool done = true, fault = true;
    // With an empty mask no axis can hold completion back, so a false done comes from the probe
    // alone. MoveStatusIsComplete by itself accepts the bit 0x02; the wait is added by
    // CncGetMoveStatus.
    ASSERT_TRUE(CncGetMoveStatus(false, done, fault, status, 0, "AutoHomeTimer"));
    EXPECT_FALSE(done);
    TakeLog();

    // Drops the version already read, so the next call has to ask the board and sees the older
    // firmware.
    InitBoardConnectionState();
    // The four parts are one byte each: 0, 2, 4, 11 give 0x0002040B, one below the first version
    // whose probe bit is used.
    sim::Board::SetFirmware(0, 2, 4, 11);  // 0x2040B: below 0x2040C
    EXPECT_FALSE(IsTPRetracting());
    EXPECT_EQ(g_total_fwversion, 0x2040Bu);
    ASSERT_TRUE(CncGetMoveStatus(false, done, fault, status, 0, "AutoHomeTimer"));
    EXPECT_TRUE(done);
    EXPECT_TRUE(Starting(TakeLog(), "IsTPRetracting").empty());
}

TEST_F(MoveStatusMonitor, IsTPRetractingForgetsTheFirmwareOfAVanishedBoard) {
    BringBoardUp();
    sim::Board::SetPresent(false);
    AdvanceClock(5000);
    EXPECT_FALSE(IsTPRetracting());
    // Back to 0, so the version of the lost board cannot decide a later call.
    EXPECT_EQ(g_total_fwversion, 0u);
}

TEST_F(MoveStatusMonitor, DebuggingLinesCarryTimesAndResultCodes) {
    BringBoardUp();
    WriteSettings("[Options]\nDromoDebugging=1\n");
    MoveStatus status;
    bool done = false, fault = false;
    TakeLog();
    ASSERT_TRUE(CncGetMoveStatus(false, done, fault, status, kAll, "AutoHomeTimer"));
    uint32_t timer = 0;
    // Read after the call, yet equal to the logged value, because virtual time stands still in
    // between; that is also why each dt is 0.
    QBC_GetTimer(0, &timer);

    const std::vector<std::string> lines = Starting(TakeLog(), "CncGetMoveStatus");
    // One summary line and one line for each of the five axes.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0],
              "CncGetMoveStatus dt0 = 0 dt1 = 0 dt2 = 0 dt3 = 0 dt4 = 0 s3 = 1 s4 = 1 "
              "timerRet = 1 timer = " +
                  std::to_string(timer & 0xFFFF));
    for (int axis = 0; axis < 5; ++axis) {
        const std::string i = std::to_string(axis);
        EXPECT_EQ(lines[1 + axis], "CncGetMoveStatus s1[" + i + "] = 1 s2[" + i + "] = 1");
    }
}

}  // namespace
