// The external magnification devices end to end: the revolver and the turret
// through their (simulated) libraries, the serial zoom box against a
// simulated box on a pseudo-terminal, the GPIO turret on the simulated
// board's lines. Each failure ends in its log lines and is retried on the
// next request.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "controller/board_connection.h"
#include "infra/clock.h"
#include "infra/paths.h"
#include "sim/board_control.h"
#include "sim/zoom_box.h"
#include "tests/support/test_env.h"
#include "tests/zoom/zoom_fixture.h"
#include "zoom/gpio_turret.h"
#include "zoom/library_turret.h"
#include "zoom/revolver.h"
#include "zoom/serial_zoom_box.h"
#include "zoom/zoom_service.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kRevolverLibrary = "Revolver_Dll.so";
constexpr const char* kTurretLibrary = "NikonTurret.so";

// The folder of the running test binary, read from Linux's /proc, so it does not depend on the
// directory the test is started from.
fs::path BinDir() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// Puts a built device library (or a faulty variant's) into the program's folder.
void InstallLibrary(const char* file, const char* variant = "") {
    // The old entry is removed first because create_symlink throws if the name exists. Removing a
    // link leaves the library it points to alone, and a missing entry is not an error.
    const fs::path link = fs::path(ProgramDir()) / file;
    fs::remove(link);
    fs::create_symlink(BinDir() / variant / file, link);
}

// A file of the library's name that is no library.
void InstallUnloadable(const char* file) {
    // The callers remove an earlier link of this name first, so that the text cannot land in the
    // built library behind it.
    testenv::WriteFile(ProgramDir() + "/" + file, "this is no shared object\n");
}

// Adds the device libraries and port variables to the zoom fixture. Every test starts with neither
// library in the program's folder and installs what it needs.
class ZoomDevicesTest : public ZoomTest {
protected:
    void SetUp() override {
        ZoomTest::SetUp();
        for (const char* file : {kRevolverLibrary, kTurretLibrary}) {
            fs::remove(fs::path(ProgramDir()) / file);
        }
    }
    void TearDown() override {
        // Environment variables outlive a test within the process. Left in place, they would give
        // the next test a port setting or a pseudo-terminal that no longer exists.
        unsetenv("QBCSIM_REVOLVER_PORT");
        unsetenv("BRV_COM3");
        ZoomTest::TearDown();
    }

    // The tests here use 1 for the revolver, 2 for the serial box, 3 for the GPIO turret and 4 for
    // the library turret.
    void UseZoomType(int kind) { WriteStagetuneSetting("ZoomType", std::to_string(kind)); }

    // Ticks the service every `step_ms` until `done` or `max_ms`; true when done.
    static bool TickUntil(const std::function<bool()>& done, int max_ms = 10000, int step_ms = 10) {
        // The condition is checked before each tick and once more after the last, so a move that
        // ends on the final tick still counts. Only the manual clock advances: the default 10000
        // ms in steps of 10 is up to 1000 ticks without any real waiting.
        for (int t = 0; t < max_ms; t += step_ms) {
            if (done()) return true;
            AdvanceClock(step_ms);
            ZoomTimer();
        }
        return done();
    }
};

// Waits (in real time) for the simulated box to have taken a command.
bool WaitFor(const std::function<bool()>& done) {
    // At most 400 pauses of 5 ms, so about two seconds. TickUntil would be no help here, as it
    // advances the manual clock without giving the box real time to read its port.
    for (int i = 0; i < 400 && !done(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

}  // namespace

// ---- Revolver --------------------------------------------------------------

TEST_F(ZoomDevicesTest, RevolverIsFoundByItsPortScanAndMovesToThePosition) {
    InstallLibrary(kRevolverLibrary);
    setenv("QBCSIM_REVOLVER_PORT", "3", 1);
    UseZoomType(1);
    // Set to true beforehand so that the check below can see the request clear it.
    g_zoom_homed = true;
    ASSERT_TRUE(ZoomGoto(4));
    EXPECT_EQ(g_zoom_type, 1);
    EXPECT_EQ(g_tczr_port, 3);
    EXPECT_TRUE(g_tczr_moving);
    EXPECT_FALSE(g_zoom_homed);
    EXPECT_FALSE(g_board_present);  // the board connection is set up afresh
    // Taking the log also empties it, so each later TakeLog holds just the lines written since the
    // one before.
    const auto log = TakeLog();
    for (const char* line :
         {"DLL open succesfully", "Searching Comm port", "device found on com: 3",
          "Dll......Ver. 1.2.0 (simulated)", "Firmware Ver. TCZR 2.04", "TCZR_GoToPosition(4)"}) {
        EXPECT_TRUE(Has(log, line)) << line;
    }
    EXPECT_TRUE(TickUntil([] { return !g_tczr_moving; }));
    const auto done = TakeLog();
    EXPECT_TRUE(Has(done, "mMoveFunc is NULL"));
    EXPECT_TRUE(Has(done, "TCZR zoom complete"));

    // Found once: the next request moves at once.
    ASSERT_TRUE(ZoomGoto(2));
    // The port found by the first request is kept, so the scan must not show up in the log again.
    EXPECT_FALSE(Has(TakeLog(), "Searching Comm port"));
    EXPECT_TRUE(TickUntil([] { return !g_tczr_moving; }));
}

TEST_F(ZoomDevicesTest, RevolverErrorFlagsEndTheMoveWithoutCompletion) {
    InstallLibrary(kRevolverLibrary);
    UseZoomType(1);
    ASSERT_TRUE(ZoomGoto(9));  // the revolver has six positions
    Tick(10);
    EXPECT_FALSE(g_tczr_moving);
    EXPECT_FALSE(Has(TakeLog(), "TCZR zoom complete"));
}

TEST_F(ZoomDevicesTest, RevolverNotAnsweringOnAnyPortIsSearchedAgainNextTime) {
    InstallLibrary(kRevolverLibrary);
    setenv("QBCSIM_REVOLVER_PORT", "0", 1);
    UseZoomType(1);
    // The request reports success even though no revolver was found; the failure shows in the
    // port, which stays 0, and in the log.
    ASSERT_TRUE(ZoomGoto(2));
    EXPECT_EQ(g_tczr_port, 0);
    EXPECT_TRUE(Has(TakeLog(), "device not found program exit"));
    Tick(100);  // nothing is asked of a revolver that was not found
    EXPECT_TRUE(TakeLog().empty());

    setenv("QBCSIM_REVOLVER_PORT", "7", 1);
    // Nothing is reset in between: port 0 alone has to make this request search again.
    ASSERT_TRUE(ZoomGoto(2));
    EXPECT_EQ(g_tczr_port, 7);
    EXPECT_TRUE(Has(TakeLog(), "device found on com: 7"));
}

TEST_F(ZoomDevicesTest, RevolverLibraryFaultsAreLoggedAndRetried) {
    struct Case {
        const char* what;
        std::function<void()> install;
        const char* line;
    };
    const Case cases[] = {
        {"unloadable", [] { InstallUnloadable(kRevolverLibrary); }, "Error 1 Init DLL"},
        {"entry missing", [] { InstallLibrary(kRevolverLibrary, "missing-entry"); },
         "Error 2 Init DLL"},
    };
    UseZoomType(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a reset state. The old file goes as well, because the two cases
        // put different things under the same name.
        InitRevolverState();
        fs::remove(fs::path(ProgramDir()) / kRevolverLibrary);
        c.install();
        // The second request must log the same error as the first, which shows that a failed load
        // is not remembered but tried again.
        for (int request = 0; request < 2; ++request) {
            ASSERT_TRUE(ZoomGoto(3));
            const auto log = TakeLog();
            EXPECT_TRUE(Has(log, c.line));
            EXPECT_TRUE(Has(log, "press a key to continue"));
            EXPECT_EQ(g_tczr_port, 0);
        }
        Tick(50);
    }
    // With the library in place the next request finds the revolver.
    InstallLibrary(kRevolverLibrary);
    // With QBCSIM_REVOLVER_PORT not set in this test, the simulated revolver answers on port 1.
    ASSERT_TRUE(ZoomGoto(3));
    EXPECT_EQ(g_tczr_port, 1);
}

TEST_F(ZoomDevicesTest, RevolverChecksumErrorIsLoggedAndLeavesTheMoveFollowed) {
    InstallLibrary(kRevolverLibrary, "bad-checksum");
    UseZoomType(1);
    ASSERT_TRUE(ZoomGoto(2));
    ASSERT_EQ(g_tczr_port, 1);
    // Drops the lines of the search and the start of the move, so that the log read below comes
    // from the one tick alone.
    TakeLog();
    Tick(10);
    // The state read fails, but a failed read says nothing about where the revolver stands. The
    // move therefore stays open instead of being counted as ended.
    EXPECT_TRUE(g_tczr_moving);
    const auto log = TakeLog();
    EXPECT_TRUE(Has(log, "Checksum error"));
    EXPECT_TRUE(Has(log, "press a key to continue"));
}

// ---- Serial zoom box -------------------------------------------------------

TEST_F(ZoomDevicesTest, SerialBoxIsProbedOnceAndTakesPositionCommands) {
    sim::ZoomBox box;
    ASSERT_TRUE(box.Started());
    // The variable puts the simulated box's pseudo-terminal in the place of COM 3. It has to be
    // set before the first request, which is the one that opens the port.
    setenv("BRV_COM3", box.DeviceName().c_str(), 1);
    UseZoomType(2);
    ASSERT_TRUE(ZoomGoto(4));
    EXPECT_TRUE(g_olympus_ready);
    const auto log = TakeLog();
    EXPECT_TRUE(Has(log, "Trying to open com 3"));
    EXPECT_TRUE(Has(log, "The box responded"));
    EXPECT_TRUE(Has(log, "OLYMPUS_GoToPosition(4)"));
    // The request returns once the command is written; the box takes it up in its own time, so its
    // position has to be waited for.
    ASSERT_TRUE(WaitFor([&] { return box.Position() == 4; }));

    ASSERT_TRUE(ZoomGoto(10));
    ASSERT_TRUE(WaitFor([&] { return box.Position() == 10; }));
    EXPECT_EQ(box.Probes(), 1);
    // This is everything the box received: one probe ahead of the first position, then the
    // positions alone. Position 10 goes out with both its digits.
    EXPECT_EQ(box.Commands(), (std::vector<std::string>{"OB?", "OB4", "OB10"}));
    EXPECT_FALSE(Has(TakeLog(), "Trying to open com 3"));
}

// Whatever the box answers, the port counts as set up once the probe went
// out; each answer ends in its own line, none in a hang.
TEST_F(ZoomDevicesTest, SerialBoxAnswersEndInTheirLines) {
    struct Case {
        sim::ZoomBoxReply reply;
        const char* line;
    };
    const Case cases[] = {
        {sim::ZoomBoxReply::Answer, "The box responded"},
        {sim::ZoomBoxReply::Error, "The Olymous Box Returned an Error"},
        {sim::ZoomBoxReply::Silent, "The Box did not respond to OB?"},
        {sim::ZoomBoxReply::Garbage, "The Box did not respond to OB?"},
        {sim::ZoomBoxReply::Babble, "The Box did not respond to OB?"},
        {sim::ZoomBoxReply::TooLong, "The box responded"},
        {sim::ZoomBoxReply::NoiseFirst, "The box responded"},
    };
    UseZoomType(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Forgets the port set up in the case before. Otherwise it would still count as ready, and
        // the new box would never be probed.
        InitSerialZoomBox();
        sim::ZoomBox box(c.reply);
        ASSERT_TRUE(box.Started());
        setenv("BRV_COM3", box.DeviceName().c_str(), 1);
        ASSERT_TRUE(ZoomGoto(6));
        EXPECT_TRUE(g_olympus_ready);
        const auto log = TakeLog();
        EXPECT_TRUE(Has(log, c.line));
        EXPECT_TRUE(Has(log, "OLYMPUS_GoToPosition(6)"));
        EXPECT_TRUE(WaitFor([&] { return box.Position() == 6; }));
        InitSerialZoomBox();  // closes the port before the box goes
    }
}

TEST_F(ZoomDevicesTest, SerialBoxSetUpFailuresAreLoggedAndRetried) {
    // An ordinary file can be opened but is no terminal, so the set-up gets one step further than
    // with a missing device and fails on the terminal settings. Error 25 is ENOTTY on Linux.
    const std::string not_a_port = testenv::Root() + "/not-a-port";
    testenv::WriteFile(not_a_port, "");
    struct Case {
        const char* port;
        const char* device;  // BRV_COM3
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"0", "", {"No comm ports found"}},
        {"3",
         "/nonexistent/ttyZoom",
         {"Trying to open com 3", "RS232 CreateFile failed with ErrorNo such file or directory",
          "RS232 CreateFile failed with ERROR_FILE_NOT_FOUND"}},
        {"3", not_a_port.c_str(), {"Trying to open com 3", "GetCommState failed with error 25."}},
    };
    UseZoomType(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.back());
        WriteSectionSetting("Zoom", "CommPort", c.port);
        setenv("BRV_COM3", c.device, 1);
        // Both requests must go through the whole set-up and log the same lines, as a failed port
        // may not be kept as ready.
        for (int request = 0; request < 2; ++request) {
            ASSERT_TRUE(ZoomGoto(2));
            EXPECT_FALSE(g_olympus_ready);
            const auto log = TakeLog();
            for (const std::string& line : c.lines) EXPECT_TRUE(Has(log, line)) << line;
            EXPECT_TRUE(Has(log, "OLYMPUS_GoToPosition(2)"));
        }
    }
    // A box on the port: the next request sets it up.
    sim::ZoomBox box;
    // The port setting is still 3 from the last case, so replacing the device behind COM 3 is
    // enough.
    setenv("BRV_COM3", box.DeviceName().c_str(), 1);
    ASSERT_TRUE(ZoomGoto(2));
    EXPECT_TRUE(g_olympus_ready);
    EXPECT_TRUE(WaitFor([&] { return box.Position() == 2; }));
    // Closes the port while the box still exists; the box is destroyed when the test returns.
    InitSerialZoomBox();
}

TEST_F(ZoomDevicesTest, SerialBoxPortHeldByAnotherProgramIsRefused) {
    sim::ZoomBox box;
    setenv("BRV_COM3", box.DeviceName().c_str(), 1);
    // Holds the port before the program asks for it. It is declared after the box, so it is also
    // destroyed before the box.
    SerialPort other;
    ASSERT_TRUE(other.Open(3));
    UseZoomType(2);
    ASSERT_TRUE(ZoomGoto(1));
    EXPECT_FALSE(g_olympus_ready);
    EXPECT_TRUE(Has(TakeLog(), "RS232 CreateFile failed with error 16."));  // EBUSY
}

// ---- GPIO turret -----------------------------------------------------------

TEST_F(ZoomDevicesTest, GpioTurretStepsTheShortestWayUntilThePositionMatches) {
    struct Case {
        int start;
        int8_t request;
        int first_step;  // the position after the first pulse
        int target;
    };
    const Case cases[] = {
        {4, 1, 5, 1},  // 4 - 1 = 3 > 2: plus, round through 5
        {2, 1, 1, 1},  // minus
        {5, 1, 1, 1},  // plus (5 - 1 = 4 > 2)
        {1, 3, 2, 3},  // plus twice
        {1, 4, 5, 4},  // 4 - 1 = 3 > 2: minus, round through 5
        {3, 7, 4, 5},  // beyond five positions: the last one
        {3, 0, 2, 1},  // below: the first one
    };
    sim::Board::SetGpioWiring(sim::GpioWiring::Turret);
    UseZoomType(3);
    for (const Case& c : cases) {
        // The request is turned into an int because an int8_t would be printed as a character.
        SCOPED_TRACE(testing::Message() << c.start << " to " << int{c.request});
        sim::Board::SetTurretPosition(c.start);
        ASSERT_TRUE(ZoomGoto(c.request));
        // The first pulse is given within the request itself, so the turret has moved one position
        // before any timer tick.
        EXPECT_EQ(sim::Board::TurretPosition(), c.first_step);
        // The target is held within 1 to 5: a request for 7 aims at 5, and one for 0 aims at 1.
        // The log line checked below still shows the number that was asked for.
        EXPECT_EQ(g_gpio_turret_target, c.target);
        EXPECT_TRUE(g_gpio_turret_moving);
        EXPECT_TRUE(TickUntil([] { return !g_gpio_turret_moving; }));
        EXPECT_EQ(sim::Board::TurretPosition(), c.target);
        const auto log = TakeLog();
        EXPECT_TRUE(Has(log, "OLYMPUS_GoToPosition(" + std::to_string(c.request) + ")"));
        EXPECT_TRUE(Has(log, "Zoom finished correctly"));
        EXPECT_TRUE(Has(log, "mMoveFunc=0"));
        EXPECT_FALSE(Has(log, "ZoomTimer ERROR: Timeout"));
    }
}

TEST_F(ZoomDevicesTest, GpioTurretCodesAndDirectionsFollowTheTables) {
    // clang-format off
    const std::pair<uint8_t, int> codes[] = {
        {0x0C, 1}, {0x14, 2}, {0x04, 3}, {0x18, 4}, {0x08, 5}, {0x1C, 99}, {0x10, 99}, {0x00, 99},
    };
    // clang-format on
    for (const auto& [code, position] : codes) EXPECT_EQ(DecodeTurretCode(code), position) << code;
    struct Step {
        int current, target, direction;
    };
    // A distance of up to 2 is taken directly, as from 1 to 3; a longer one goes round the other
    // way, as from 4 to 1. The unknown position 99 gives plus for both targets, which fits the
    // same rule: 99 - 5 = 94 > 2. Equal positions give 0, no step.
    const Step steps[] = {{4, 1, +1}, {2, 1, -1}, {5, 1, +1},  {1, 3, +1},
                          {1, 4, -1}, {3, 3, 0},  {99, 1, +1}, {99, 5, +1}};
    for (const Step& s : steps) {
        EXPECT_EQ(TurretStepDirection(s.current, s.target), s.direction)
            << s.current << " to " << s.target;
    }
}

TEST_F(ZoomDevicesTest, GpioTurretThatNeverReportsItsPositionTimesOut) {
    // Loop-back wiring: the position lines read 0, an unknown position.
    UseZoomType(3);
    const uint64_t start = TickCount64();
    ASSERT_TRUE(ZoomGoto(2));
    // Ticks of 100 ms for up to 8000 ms, so the time-out has to come within that span for the move
    // to end here.
    EXPECT_TRUE(TickUntil([] { return !g_gpio_turret_moving; }, 8000, 100));
    const auto log = TakeLog();
    EXPECT_TRUE(Has(log, "ZoomTimer ERROR: Timeout"));
    const auto elapsed = Starting(log, "(GetTickCount()-g_zoom_start_time)");
    // The elapsed time is logged exactly once: the time-out ends the move and is not reported
    // again on later ticks.
    ASSERT_EQ(elapsed.size(), 1u);
    // Makes sure that the move was not given up before the full time-out had passed on the manual
    // clock.
    EXPECT_GT(TickCount64() - start, kTurretTimeoutMs);
    EXPECT_FALSE(Has(log, "Zoom finished correctly"));
}

// ---- Library turret --------------------------------------------------------

TEST_F(ZoomDevicesTest, LibraryTurretStepsUntilItStandsAtThePosition) {
    InstallLibrary(kTurretLibrary);
    UseZoomType(4);
    ASSERT_TRUE(ZoomGoto(3));
    EXPECT_EQ(g_nikon_target, 3);
    EXPECT_TRUE(g_nikon_was_running);
    const auto log = TakeLog();
    for (const char* line :
         {"NIKON_GoToPosition(3)", "Not TurretIsNikonMoving", "TurretNikonMove1=3",
          "TurretNikonMove2=1", "TurretNikonMove3", "TurretNikonMovePlus"}) {
        EXPECT_TRUE(Has(log, line)) << line;
    }
    // The turret needs several steps, each followed from the timer, so the move is over only when
    // this flag falls. The position is then asked of the library itself.
    EXPECT_TRUE(TickUntil([] { return !g_nikon_was_running; }, 10000, 50));
    EXPECT_EQ(GetNikonTurretPosition(), 3);
    const auto done = TakeLog();
    EXPECT_TRUE(Has(done, "**Timer ZoomGoto"));
    EXPECT_TRUE(Has(done, "Zoom finished correctly"));

    // 3 to 1 the short way is two steps minus; 7 is the last position.
    ASSERT_TRUE(ZoomGoto(1));
    EXPECT_TRUE(Has(TakeLog(), "TurretNikonMoveMinus"));
    EXPECT_TRUE(TickUntil([] { return !g_nikon_was_running; }, 10000, 50));
    EXPECT_EQ(GetNikonTurretPosition(), 1);
    ASSERT_TRUE(ZoomGoto(7));
    // The request for 7 is cut to 5 before the move starts, so the turret has a position it can
    // reach and the move ends without a time-out.
    EXPECT_EQ(g_nikon_target, 5);
    EXPECT_TRUE(TickUntil([] { return !g_nikon_was_running; }, 10000, 50));
    EXPECT_EQ(GetNikonTurretPosition(), 5);
}

TEST_F(ZoomDevicesTest, LibraryTurretThatCannotBeAskedTimesOutAndIsLoadedAgain) {
    // The flag tells the two faults apart. A file that is no library fails to load and logs that;
    // a library without the needed entry does load, so the line must be missing, and the failure
    // shows when the turret is asked whether it moves.
    struct Case {
        const char* what;
        std::function<void()> install;
        bool load_line;
    };
    const Case cases[] = {
        {"unloadable", [] { InstallUnloadable(kTurretLibrary); }, true},
        {"entry missing", [] { InstallLibrary(kTurretLibrary, "missing-entry"); }, false},
    };
    UseZoomType(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitLibraryTurret();
        fs::remove(fs::path(ProgramDir()) / kTurretLibrary);
        c.install();
        ASSERT_TRUE(ZoomGoto(2));
        auto log = TakeLog();
        EXPECT_EQ(Has(log, "NikonTurretTest unable to load NikonTurret.dll"), c.load_line);
        EXPECT_TRUE(Has(log, "TurretIsNikonMoving FAIL"));
        EXPECT_TRUE(Has(log, "TurretIsNikonMoving"));
        // It counts as moving with an unknown position until the time-out.
        EXPECT_TRUE(TickUntil([] { return !g_nikon_was_running; }, 8000, 250));
        log = TakeLog();
        EXPECT_TRUE(Has(log, "ZoomTimer ERROR: Timeout"));
        EXPECT_FALSE(Has(log, "Zoom finished correctly"));
        // A further request after the time-out. For the unloadable file the load error must appear
        // again, which shows that loading is tried anew.
        ASSERT_TRUE(ZoomGoto(2));
        EXPECT_EQ(Has(TakeLog(), "NikonTurretTest unable to load NikonTurret.dll"), c.load_line);
    }
    // The last request of the loop was not run to its time-out, so the turret's state is reset
    // before the good library is put in place.
    InitLibraryTurret();
    InstallLibrary(kTurretLibrary);
    ASSERT_TRUE(ZoomGoto(2));
    EXPECT_TRUE(TickUntil([] { return !g_nikon_was_running; }, 10000, 50));
    EXPECT_EQ(GetNikonTurretPosition(), 2);
}
