/*
 * Checks how the program opens the board, notices that it has gone or come back, and shares it
 * under a named lock. Tests change the simulated board through sim::Board or the QBC_ calls, move
 * the simulated clock, and then compare globals such as g_board_present, g_total_fwversion and
 * g_params with the log. A presence probe happens only once the cached answer has expired or while
 * the board is absent, so the order of board changes and clock steps decides what each test sees.
 * The last tests hold the lock on another thread, then take it repeatedly on one.
 */
#include "controller/board_connection.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <thread>

#include "controller/move_status.h"
#include "controller/qbc140.h"
#include "controller/user_data.h"
#include "infra/clock.h"
#include "infra/named_lock.h"
#include "params/params.h"
#include "sim/board_control.h"
#include "tests/controller/controller_fixture.h"

namespace {

using BoardConnection = ControllerTest;

// GetTickCount() is a 32-bit count, so the 64-bit tick is cut to its low half to match the logged
// number.
std::string OpenResultLine(int result, uint64_t tick) {
    return "Calling QBC_OpenDrv returned " + std::to_string(result) +
           " GetTickCount()=" + std::to_string(tick & 0xFFFFFFFFu);
}

TEST_F(BoardConnection, OpenWithoutBoardTriesFiveTimes200MsApartThenGivesUp) {
    sim::Board::SetPresent(false);
    BoardVersionTexts versions;
    // A text set beforehand shows that a failed open leaves the caller's texts as they were.
    versions.firmware = "Firmware: Unknown";
    const uint64_t start = TickCount64();

    EXPECT_FALSE(OpenBoard(versions));

    std::vector<std::string> expected;
    for (int attempt = 0; attempt < 5; ++attempt) {
        // One pair of lines per try, at 0, 200, 400, 600 and 800 ms after the start.
        expected.push_back("About to call QBC_OpenDrv");
        expected.push_back(OpenResultLine(0, start + 200 * attempt));
    }
    expected.push_back("No QBC hardware attached");
    EXPECT_EQ(TakeLog(), expected);
    EXPECT_EQ(TickCount64(), start + 1000);  // the wait follows the fifth failure too
    EXPECT_EQ(versions.firmware, "Firmware: Unknown");
}

TEST_F(BoardConnection, OpenRetriesUntilTheBoardAnswers) {
    sim::Board::SetPresent(false);
    // The hook is a plain function pointer and cannot capture, hence the static. It is set to zero
    // on its own line because a static keeps its value when the test is repeated in one process.
    static int sleeps;
    sleeps = 0;
    SetSleepHook(
        [](uint32_t, void*) {
            // The board appears during the second wait, so the third try, 400 ms after the start,
            // is the first to succeed.
            if (++sleeps == 2) sim::Board::SetPresent(true);
        },
        nullptr);
    const uint64_t start = TickCount64();
    BoardVersionTexts versions;

    EXPECT_TRUE(OpenBoard(versions));

    const auto results = Starting(TakeLog(), "Calling QBC_OpenDrv returned ");
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[2], OpenResultLine(1, start + 400));
}

// Expected texts built independently of the printf formats.
std::string Hex(uint32_t value) {
    // The parameter type turns a uint8_t into a number, where a stream would print it as a
    // character. No leading zeros are added: 11 gives "B".
    std::ostringstream out;
    out << std::uppercase << std::hex << value;
    return out.str();
}

std::string FourBytes(const std::string& name, const uint8_t b[4]) {
    return name + " Version 0x" + Hex(b[0]) + "." + Hex(b[1]) + "." + Hex(b[2]) + "." + Hex(b[3]) +
           " (" + std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) +
           "." + std::to_string(b[3]) + ")";
}

TEST_F(BoardConnection, OpenFillsAndLogsTheSixVersionTexts) {
    sim::Board::SetFirmware(2, 0x0B, 0, 0x1F);
    uint32_t hardware = 0, fpga = 0, serial = 0;
    uint8_t dll[4] = {}, oe = 0;
    // The expected numbers are read straight from the board before the open. The log is then
    // emptied of anything these calls wrote.
    QBC_GetHardwareVersion(0, &hardware);
    QBC_GetFpgaVersion(0, &fpga);
    QBC_GetSerialNumber(0, &serial);
    QBC_GetDllVersion(dll);
    QBC_GetOeVersion(0, &oe);
    TakeLog();

    BoardVersionTexts versions;
    ASSERT_TRUE(OpenBoard(versions));

    EXPECT_EQ(versions.firmware, "Firmware Version 0x2.B.0.1F (2.11.0.31)");
    // The hexadecimal part is unsigned but the decimal part is signed, so a value with the top bit
    // set would show as negative in the brackets.
    EXPECT_EQ(versions.hardware,
              "Hardware Version 0x" + Hex(hardware) + " (" + std::to_string(int(hardware)) + ")");
    EXPECT_EQ(versions.fpga,
              "FPGA Version 0x" + Hex(fpga) + " (" + std::to_string(int(fpga)) + ")");
    EXPECT_EQ(versions.serial, "SN 0x" + Hex(serial) + " (" + std::to_string(int(serial)) + ")");
    EXPECT_EQ(versions.dll, FourBytes("DLL", dll));
    char oe_text[32];
    // This text pads to two digits, unlike the others: 5 would read 0x05 (5).
    std::snprintf(oe_text, sizeof oe_text, "OE Version 0x%02X (%u)", oe, oe);
    EXPECT_EQ(versions.oe, oe_text);

    const std::vector<std::string> log = TakeLog();
    // The six texts must be the last lines of the log, in this order, whatever the open logged
    // before them.
    const std::vector<std::string> tail(log.end() - 6, log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{versions.firmware, versions.hardware, versions.fpga,
                                              versions.serial, versions.dll, versions.oe}));
}

TEST_F(BoardConnection, PresenceIsCachedForFiveSecondsWhileTheBoardAnswers) {
    BringBoardUp();
    EXPECT_EQ(g_total_fwversion, 0x02060703u);  // the simulated board's default 2.6.7.3
    EXPECT_TRUE(g_board_present);

    sim::Board::SetPresent(false);
    // 4999 ms after the probe the old answer still holds; the next millisecond completes the 5000
    // and the board is asked again.
    AdvanceClock(4999);
    EXPECT_TRUE(IsQBCBoardLoaded(true));  // not probed again yet
    AdvanceClock(1);
    EXPECT_FALSE(IsQBCBoardLoaded(true));
    EXPECT_FALSE(g_board_present);
}

TEST_F(BoardConnection, ABoardThatAnswersAgainIsNotReadAgain) {
    BringBoardUp();
    // Changes the board's value behind the program's back, so g_params shows whether the
    // parameters were read again.
    QBC_SetParam(0, 50, 4321);
    AdvanceClock(5000);
    EXPECT_TRUE(IsQBCBoardLoaded(true));
    EXPECT_NE(g_params[50], 4321);
}

TEST_F(BoardConnection, TheFirstProbeAfterTheBoardReturnsReinitialisesEverything) {
    BringBoardUp();
    EXPECT_EQ(g_vel_scale, 100);
    sim::Board::SetPresent(false);
    // The absence has to be noticed by a probe first. A board that left and came back within the
    // cached five seconds would count as never gone.
    AdvanceClock(5000);
    ASSERT_FALSE(IsQBCBoardLoaded(true));

    // While it was away: older firmware, new parameter and user data values.
    sim::Board::SetPresent(true);
    sim::Board::SetFirmware(0, 2, 0, 10);
    QBC_SetParam(0, 50, 4321);
    UserDataItem offset = *FindUserDataItem(1014);  // machine_zero_offset of Y
    offset.int_value = -777;
    WriteUserItem(offset);
    UserDataItem flags = *FindUserDataItem(1095);
    flags.byte_value = 0x08;  // analog_ref_mark_inverted of X
    WriteUserItem(flags);

    EXPECT_TRUE(IsQBCBoardLoaded(true));  // an absent board is probed at every call
    EXPECT_EQ(g_total_fwversion, 0x2000Au);
    EXPECT_EQ(g_vel_scale, 1);
    EXPECT_EQ(g_params[50], 4321);
    EXPECT_EQ(brv_user_box_data.machine_zero_offset[1], -777);
    int32_t reg = 0;
    QBC_GetAxisReg(0, 0, 2, &reg);
    // The inversion flag just read from the user data has to reach the axis register too: bit
    // 0x800 of register 2 on X.
    EXPECT_EQ(reg & 0x800, 0x800);
}

TEST_F(BoardConnection, VelocityScaleAndFiveButtonQueryFollowTheFirmware) {
    struct Case {
        uint8_t version[4];
        uint16_t vel_scale;
        bool five_buttons;
    };
    const Case cases[] = {
        {{0, 2, 0, 0x0A}, 1, false},
        {{0, 2, 0, 0x0B}, 100, false},
        {{2, 5, 2, 0}, 100, false},  // below 0x2050201: the joystick mode is not asked
        {{2, 5, 2, 1}, 100, true},
    };
    // The board reports this mode in every row, so a false result in the first three comes from
    // the firmware version alone.
    sim::Board::SetJoystickMode(0x80);
    for (const Case& c : cases) {
        // Clears the cached answer. Otherwise the later rows would get the first row's result,
        // since the clock does not move.
        InitBoardConnectionState();
        sim::Board::SetFirmware(c.version[0], c.version[1], c.version[2], c.version[3]);
        EXPECT_TRUE(IsQBCBoardLoaded(true));
        EXPECT_EQ(g_vel_scale, c.vel_scale) << std::hex << g_total_fwversion;
        EXPECT_EQ(g_five_button_joystick, c.five_buttons) << std::hex << g_total_fwversion;
    }
}

TEST_F(BoardConnection, RefMarkInversionWritesTheRegisterOnlyWhenItDiffers) {
    struct Case {
        int32_t before;
        bool inverted;
        int32_t after;
    };
    // Setting turns 0x00100 into 0x00900. Clearing 0x1F900 gives 0x1F100, cut to 0xF100. In the
    // last row a write would have left 0x00100, so the surviving bit 16 proves there was none.
    const Case cases[] = {
        {0x00100, true, 0x00900},
        {0x00900, true, 0x00900},
        {0x1F900, false, 0x0F100},  // clearing also drops the bits above bit 15
        {0x10100, false, 0x10100},  // already clear: nothing written
    };
    for (const Case& c : cases) {
        QBC_SetAxisReg(0, 1, 2, c.before);
        SetRefMarkInverted(1, c.inverted);
        int32_t reg = 0;
        QBC_GetAxisReg(0, 1, 2, &reg);
        EXPECT_EQ(reg, c.after) << std::hex << c.before << " " << c.inverted;
    }
    SetRefMarkInverted(7, true);  // not a stage axis: ignored
}

// Another program holds "UFC_LOCK" from a thread of its own.
class LockHolder {
public:
    // The lock is reentrant, so the test's own thread could not block itself; a second thread has
    // to hold it. The constructor returns once that thread reports that it is past the acquire.
    LockHolder() : thread_([this] { Hold(); }) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return held_; });
    }
    ~LockHolder() {
        {
            // The flag changes under the mutex, so the holder cannot miss it between testing the
            // flag and going to sleep.
            std::lock_guard<std::mutex> lock(mutex_);
            release_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

private:
    void Hold() {
        NamedLock other;
        other.Acquire("UFC_LOCK", 1000);
        std::unique_lock<std::mutex> lock(mutex_);
        held_ = true;
        changed_.notify_all();
        // Waiting gives up mutex_ but not the named lock, which the same thread releases
        // afterwards.
        changed_.wait(lock, [this] { return release_; });
        other.Release();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool release_ = false;
    // Declared last because members are built in order: the thread uses the mutex, the condition
    // and both flags as soon as it starts.
    std::thread thread_;
};

TEST_F(BoardConnection, ALockHeldElsewhereSkipsTheBoardWork) {
    LockHolder holder;

    EXPECT_FALSE(IsQBCBoardLoaded(true));  // the cached answer; no probe
    // Still zero, so no firmware version was read: the false above is the initial cached answer.
    EXPECT_EQ(g_total_fwversion, 0u);

    MoveStatus status;
    // Values the call must treat differently on a lock failure: this status stays as it is, while
    // both flags start true and have to come back false.
    status.systemStatus = 0x1234;
    bool done = true, fault = true;
    EXPECT_FALSE(CncGetMoveStatus(false, done, fault, status, 0x1F, "ZoomTimer"));
    EXPECT_FALSE(done);
    EXPECT_FALSE(fault);
    EXPECT_EQ(status.systemStatus, 0x1234u);
    EXPECT_FALSE(IsTPRetracting());
    // Of the three calls made without the lock only CncGetMoveStatus logs; the other two give
    // their answers silently.
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"CncGetMoveStatus Error: lock failure"});
}

TEST_F(BoardConnection, TheBoardLockIsReentrantAndLogsFailuresByRoutine) {
    {
        BoardLockGuard outer;
        ASSERT_TRUE(outer);
        BoardLockGuard inner;
        EXPECT_TRUE(inner);
        // This call takes the board lock as well, a third time on the same thread, and must still
        // do its work.
        EXPECT_TRUE(IsQBCBoardLoaded(true));
    }
    LogBoardLockFailure("BRV_QBCSaveParamToFilebd");
    EXPECT_TRUE(Has(TakeLog(), "Failed to get UFC_LOCK BRV_QBCSaveParamToFilebd"));
}

}  // namespace
