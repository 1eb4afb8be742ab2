// qbcsim-ctl end to end: each command run beside a program that uses the
// shared board, which then reads the change through the driver.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "controller/qbc140.h"
#include "sim/qbcsim.h"
#include "tests/infra/process_helpers.h"
#include "tests/sim/shared_board_fixture.h"
#include "tests/support/test_env.h"

namespace {

using infratest::Child;

// What one run of qbcsim-ctl leaves behind, filled in after it has ended.
struct CtlRun {
    int status;
    std::string out;
    std::string err;
};

// The tests have two sides: a Child process that uses the board through the driver, and the tool
// started beside it by Ctl. They meet on the board in the fixture's runtime folder.
class QbcsimCtl : public SharedBoardTest {
protected:
    // Runs the tool to its end and returns its status and texts. The runtime folder is passed in
    // the environment so that the tool finds this fixture's board. The output files are reused, so
    // calls must follow one another.
    CtlRun Ctl(const std::vector<std::string>& args) {
        const std::string out = RuntimeDir() + "/ctl.out";
        const std::string err = RuntimeDir() + "/ctl.err";
        infratest::SpawnedProgram ctl(QBCSIM_CTL_PROGRAM, args,
                                      {out, err, {"BRV_RUNTIME_DIR=" + RuntimeDir()}});
        int status = ctl.Wait();
        return {status, testenv::ReadFile(out), testenv::ReadFile(err)};
    }

    // A program on the board: it opens the driver and prepares, then the
    // request runs, then it checks what the driver reads (0: as expected).
    int WithProgram(const std::function<void()>& prepare, const std::vector<std::string>& request,
                    const std::function<int()>& check) {
        // Signal is sent after prepare, so the request cannot run too early, and check waits for
        // Continue, which is sent once the tool has ended. Without this order a check could read
        // the board before the change.
        Child program(Body([&](Child& self) {
            setenv("QBCSIM_GPIO", "buttons", 1);
            if (QBC_OpenDrv() != 1) return 100;
            prepare();
            self.Signal();
            self.AwaitContinue();
            return check();
        }));
        // 101 lies apart from the 0 to 2 that the checks return, so the number tells that the
        // program never got ready.
        if (!program.WaitForSignal()) return 101;
        CtlRun run = Ctl(request);
        // This is an EXPECT so that the function goes on after a failure and the child, which is
        // waiting, is still released.
        EXPECT_EQ(run.status, 0) << run.err;
        program.Continue();
        return program.Wait();
    }
};

// Starts from 0, so a call that writes nothing reads as no bits set.
uint32_t SystemStatus() {
    uint32_t status = 0;
    QBC_GetSystemStatus(0, &status);
    return status;
}

// The driver gives status and error in one call; this helper and the next each pass on one half.
uint8_t AxisStatus(int axis) {
    uint8_t status = 0, error = 0;
    QBC_GetAxisStatus(0, axis, &status, &error);
    return status;
}

uint8_t AxisError(int axis) {
    uint8_t status = 0, error = 0;
    QBC_GetAxisStatus(0, axis, &status, &error);
    return error;
}

// Turns a check into an exit code, 0 for success. The checks run in the child process, so their
// result has to travel back as its status.
int Expect(bool ok) { return ok ? 0 : 1; }

// One command, what the program does before it, and what it must read afterwards. The prepare step
// does nothing unless a case needs a state to start from, such as a raised fault for clear or an
// absent board for plug.
struct CtlCase {
    const char* name;
    std::vector<std::string> request;
    std::function<int()> check;
    std::function<void()> prepare = [] {};
};

TEST_F(QbcsimCtl, EveryCommandChangesWhatARunningProgramReads) {
    const CtlCase cases[] = {
        {"estop",
         {"estop", "on"},
         [] { return Expect((SystemStatus() & 0x02) && AxisError(0) == QBC_AXIS_ERROR_ESTOP); }},
        {"airstop", {"airstop", "on"}, [] { return Expect(SystemStatus() & 0x04); }},
        {"limit",
         {"limit", "X", "plus", "on"},
         [] { return Expect(AxisStatus(0) & QBC_AXIS_HARD_LIMIT_PLUS); }},
        {"fault following",
         {"fault", "y", "following"},
         [] { return Expect(AxisError(1) == QBC_AXIS_ERROR_FOLLOWING); }},
        {"fault overcurrent",
         {"fault", "Z", "overcurrent"},
         [] { return Expect(AxisError(2) == QBC_AXIS_ERROR_OVER_CURRENT); }},
        {"fault encoder",
         {"fault", "Q", "encoder-frequency"},
         [] {
             // Axis 3 is Q. This fault is looked for in the counter status rather than in the axis
             // error.
             uint16_t counter = 0;
             QBC_GetCounterStatus(0, 3, &counter);
             return Expect(counter & QBC_COUNTER_FREQUENCY_ERROR);
         }},
        {"clear",
         {"clear"},
         [] { return Expect(SystemStatus() == 0); },
         [] { qbcsim_raise_system_fault(QBC_SYSTEM_EMERGENCY_STOP); }},
        {"unplug",
         {"unplug"},
         [] {
             // Both ways must fail: a read through the driver that is already open, and a new
             // open.
             int32_t value = 0;
             return Expect(QBC_GetParam(0, 60, &value) == 0 && QBC_OpenDrv() == 0);
         }},
        {"plug",
         {"plug"},
         [] { return Expect(QBC_OpenDrv() == 1); },
         [] { qbcsim_set_present(0); }},
        {"stick",
         {"stick", "X", "-100"},
         [] {
             int32_t percent = 0;
             QBC_GetJoyStickVelocity(0, 0, &percent);
             return Expect(percent == -100);
         }},
        {"stick-buttons",
         {"stick-buttons", "0x04"},
         [] {
             // The mask keeps the low five bits, the buttons; what the higher bits hold is not
             // checked.
             uint8_t buttons = 0;
             QBC_GetJoyStickButtons(0, &buttons);
             return Expect((buttons & 0x1F) == 0x04);
         }},
        {"trackball",
         {"trackball", "Y", "1000"},
         [] { return Expect(AxisStatus(1) & QBC_AXIS_MOVE_RUNNING); }},
        {"gpio-buttons",
         {"gpio-buttons", "0x81"},
         [] {
             uint8_t levels = 0, active = 0;
             QBC_GetGpio(0, &levels, &active);
             return Expect(levels == 0x81);
         }},
        {"gpio-stuck",
         {"gpio-stuck", "high", "6"},
         [] {
             // The mask 6 is bits 1 and 2, which must read high while the other six read low.
             uint8_t levels = 0, active = 0;
             QBC_GetGpio(0, &levels, &active);
             return Expect(levels == 0x06);
         }},
        {"probe",
         {"probe", "hold"},
         [] {
             uint8_t status = 0, trigger = 0;
             QBC_GetTouchProbeStatus(0, &status);
             QBC_GetTouchProbeTrigger(0, &trigger);
             return Expect((status & QBC_PROBE_ACTIVE) && trigger == 0x04);
         }},
        {"supply",
         {"supply", "24", "4.5", "4.8"},
         [] {
             // The driver reports in different steps. The supply is in tenths of a volt, so 24 V
             // is about 240, with some room allowed. The interpolator's 4.5 V is 45 tenths, and
             // the encoder's 4.8 V is 480 hundredths, give or take one.
             uint16_t supply = 0, interpolator = 0, encoder = 0;
             QBC_GetSupplyVoltage(0, &supply);
             QBC_GetInterpolatorVoltage(0, &interpolator);
             QBC_GetEncoderVoltage(0, &encoder);
             return Expect(supply >= 235 && supply <= 241 && interpolator == 45 && encoder >= 479 &&
                           encoder <= 481);
         }},
        {"firmware",
         {"firmware", "2.5.0.1"},
         [] {
             // The first read comes after the command but before the new open, so it must still
             // show the old minor version 6. The second must show 2.5.0.1.
             uint8_t before[4] = {}, after[4] = {};
             QBC_GetFirmwareVersion(0, before);
             QBC_OpenDrv();  // the version is taken at the next open
             QBC_GetFirmwareVersion(0, after);
             return Expect(before[1] == 6 && after[0] == 2 && after[1] == 5 && after[3] == 1);
         }},
        {"speed",
         {"speed", "50"},
         [] {
             // 50 ms of the board's time pass in a real millisecond.
             if (QBC_SetAxisPos(0, 0, 10000) != 1) return 2;
             // The loop is bounded by a number of reads, so a move that never ends cannot hang the
             // test. The check after it then asks whether the move really ended or the reads ran
             // out.
             for (int i = 0; i < 2000000 && (AxisStatus(0) & QBC_AXIS_MOVE_RUNNING); ++i) {}
             return Expect(qbcsim_speed() == 50 && !(AxisStatus(0) & QBC_AXIS_MOVE_RUNNING));
         }},
        {"push",
         {"push", "Q", "-2.5"},
         [] {
             // A push of -2.5 mm at 1000 counts/mm is -2500 counts. The prepare step writes
             // parameter 64 + 40 * 3 = 184, which is Q's counterpart of P064.
             int32_t position = 0;
             QBC_GetAxisPosValue(0, 3, &position);
             return Expect(position == -2500);
         },
         [] { QBC_SetParam(0, 64 + 40 * 3, 0); }},  // Q's motor off: the stage is free
    };
    for (const CtlCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has called SetUp once for the whole test. Calling it again keeps one
        // case's state, such as the pressed E-stop of the first, away from the next.
        SetUp();  // a fresh board for each
        EXPECT_EQ(WithProgram(c.prepare, c.request, c.check), 0);
    }
}

TEST_F(QbcsimCtl, PowerOffSilencesTheBoardAndPowerOnStartsItFromItsFlash) {
    // The child and the test take turns: the child changes the board and signals, the test
    // switches the power off, the child checks and signals again, and the test switches it back on
    // for the last check.
    Child program(Body([](Child& self) {
        QBC_SetParam(0, 60, 11);  // RAM only
        QBC_SetUserWord(0, 3, 77);
        QBC_SaveUserWords(0);
        self.Signal();
        self.AwaitContinue();
        int32_t value = 0;
        // With the power off the driver's read must fail, which it reports as 0.
        if (QBC_GetParam(0, 60, &value) != 0) return 1;
        self.Signal();
        self.AwaitContinue();
        uint32_t word = 0;
        // After power on the read works again, but the 11 was never saved and must be gone. The
        // user word was saved, so its 77 must be back.
        if (QBC_GetParam(0, 60, &value) != 1 || value == 11) return 2;
        return Expect(QBC_GetUserWord(0, 3, &word) == 1 && word == 77);
    }));
    ASSERT_TRUE(program.WaitForSignal());
    EXPECT_EQ(Ctl({"power", "off"}).status, 0);
    // The tool can still report on a board that is switched off.
    EXPECT_NE(Ctl({"status"}).out.find("board     off"), std::string::npos);
    program.Continue();
    ASSERT_TRUE(program.WaitForSignal());
    EXPECT_EQ(Ctl({"power", "on"}).status, 0);
    program.Continue();
    EXPECT_EQ(program.Wait(), 0);
}

TEST_F(QbcsimCtl, WhereAndStatusShowTheBoardAsTheProgramSeesIt) {
    // The child opens the driver and then just stays alive, so that the tool has a running user of
    // the board to list.
    Child program(Body([](Child& self) {
        QBC_OpenDrv();
        self.Signal();
        self.AwaitContinue();
        return 0;
    }));
    ASSERT_TRUE(program.WaitForSignal());
    CtlRun where = Ctl({"--json", "where"});
    ASSERT_EQ(where.status, 0) << where.err;
    nlohmann::json axes = nlohmann::json::parse(where.out)["axes"];
    ASSERT_EQ(axes.size(), 5u);
    EXPECT_EQ(axes[0]["axis"], "X");
    EXPECT_DOUBLE_EQ(axes[0]["stage_mm"].get<double>(), 150.0);
    EXPECT_EQ(axes[4]["axis"], "Zoom");
    EXPECT_DOUBLE_EQ(axes[4]["stage_mm"].get<double>(), 10.0);  // 2000 counts/mm
    CtlRun status = Ctl({"status", "--json"});
    ASSERT_EQ(status.status, 0) << status.err;
    nlohmann::json users = nlohmann::json::parse(status.out)["users"];
    // The child is the one user: the tool does not count itself, although it is looking at the
    // same board.
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0]["pid"], program.pid());
    EXPECT_EQ(users[0]["driver_open"], true);
    program.Continue();
    EXPECT_EQ(program.Wait(), 0);
}

TEST_F(QbcsimCtl, WithoutABoardItSaysSoAndMakesNone) {
    // No child is started in this test, so nothing has made a board. The request is well formed,
    // hence status 1 and not the 2 of a malformed one.
    CtlRun run = Ctl({"estop", "on"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("qbcsim-ctl: no simulated board is running for this user"),
              std::string::npos);
    // Asking for a change must not bring a board into being, so there is nothing to read here.
    EXPECT_EQ(testenv::ReadFile(RuntimeDir() + "/qbcsim-board"), "");
}

TEST_F(QbcsimCtl, MalformedRequestsGiveOneErrorLineAndChangeNothing) {
    // Opening the driver makes the board, and its file stays after the child has ended. The
    // requests below therefore have a board that they could change by mistake.
    Child maker(Body([](Child&) { return QBC_OpenDrv() == 1 ? 0 : 1; }));
    ASSERT_EQ(maker.Wait(), 0);
    const std::string board = RuntimeDir() + "/qbcsim-board";
    const std::string before = testenv::ReadFile(board);
    // Besides wrong words and wrong counts of arguments, several rows lie just past a limit: 32
    // needs a sixth stick button, 0x100 a ninth GPIO bit, 256 does not fit a version byte, and
    // speeds 0 and 1001 are out of range. Others have a good start and a bad rest, such as 12abc.
    const std::vector<std::vector<std::string>> requests = {
        {},
        {"frobnicate"},
        {"--frob", "where"},
        {"estop", "maybe"},
        {"estop"},
        {"estop", "on", "off"},
        {"limit", "W", "plus", "on"},
        {"limit", "X", "up", "on"},
        {"fault", "X", "sneeze"},
        {"stick", "Q", "10"},
        {"stick", "X", "150"},
        {"stick", "X", "12abc"},
        {"stick", "X", "nan"},
        {"stick-buttons", "32"},
        {"stick-buttons", "-1"},
        {"trackball", "X", "1.5"},
        {"trackball", "X", "99999999999"},
        {"gpio-buttons", "0x100"},
        {"gpio-stuck", "middle", "1"},
        {"probe", "poke"},
        {"supply", "24", "5"},
        {"supply", "24", "5", "inf"},
        {"firmware", "2.5.0"},
        {"firmware", "2.5.0.256"},
        {"firmware", "2.5.0.1x"},
        {"speed", "0"},
        {"speed", "1001"},
        {"power", "maybe"},
        {"push", "X", "inf"},
    };
    for (const std::vector<std::string>& request : requests) {
        std::string shown;
        for (const std::string& word : request) shown += word + " ";
        SCOPED_TRACE(shown);
        CtlRun run = Ctl(request);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.rfind("qbcsim-ctl: ", 0), 0u) << run.err;
        // The first line end must be the last character, which means exactly one line. An empty
        // text would pass here, as both sides would be npos, but the check before this one rules
        // it out.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // The whole file is compared once at the end, so a change by any of the requests would show.
    EXPECT_EQ(testenv::ReadFile(board), before);
}

TEST_F(QbcsimCtl, ExplainsItselfAndItsVersion) {
    CtlRun help = Ctl({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: qbcsim-ctl [OPTIONS] COMMAND [ARGUMENTS]"), std::string::npos);
    EXPECT_NE(help.out.find("gpio-stuck low|high MASK"), std::string::npos);
    // Help after a command explains that command instead of running it: its arguments are missing
    // and there is no board, yet the status is 0.
    CtlRun command = Ctl({"push", "--help"});
    EXPECT_EQ(command.status, 0);
    EXPECT_NE(command.out.find("Usage: qbcsim-ctl [OPTIONS] push AXIS MM"), std::string::npos);
    CtlRun version = Ctl({"--version"});
    EXPECT_EQ(version.status, 0);
    // The number after the v is left open, so a new version does not break the test.
    EXPECT_EQ(version.out.rfind("qbcsim-ctl v", 0), 0u);
}

}  // namespace
