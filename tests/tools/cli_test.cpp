// stagetune-cli as a process: the command line, refusals, the board's
// answers in text and JSON, the lock and the instance markers, motion.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "infra/instance_guard.h"
#include "infra/named_lock.h"
#include "sim/board_control.h"
#include "tests/infra/process_helpers.h"
#include "tests/support/board_test.h"
#include "tests/support/test_env.h"
#include "tests/tools/cli_runner.h"

using clitest::CliRun;
using clitest::Lines;
using clitest::RunCli;

namespace {

// By default a run of the program has a simulated board of its own, so a parameter set by one call
// reaches the next through --flash, or through a board shared with QBCSIM_PRIVATE=0.
class CliTest : public BoardTest {
protected:
    // The board's flash file holds nothing until a flash save.
    static bool FlashWritten() { return std::filesystem::exists(sim::Board::BoardFile()); }
};

// One line on standard error, starting with the program's name.
void ExpectOneErrorLine(const CliRun& run, const std::string& part) {
    // A failed ASSERT returns from this helper, so lines[0] is not read when there is no line. The
    // calling test still goes on.
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    // rfind from position 0 can match at the very start or not at all, so this is a test for the
    // prefix.
    EXPECT_EQ(lines[0].rfind("stagetune-cli: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(part), std::string::npos) << lines[0];
}

TEST_F(CliTest, HelpAndVersion) {
    const CliRun version = RunCli({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(Lines(version.out).front(), "stagetune-cli v3.30.00 (May 15th, 2019)");
    const CliRun help = RunCli({"--help"});
    EXPECT_EQ(help.status, 0);
    // The words are looked up anywhere in the help text, so its layout and order can change
    // without touching this test.
    for (const char* word : {"info", "get", "set", "save", "load", "diff", "home", "goto", "stop",
                             "status", "history", "restore", "--version"}) {
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    }
    const CliRun set_help = RunCli({"set", "--help"});
    EXPECT_EQ(set_help.status, 0);
    EXPECT_NE(set_help.out.find("--flash"), std::string::npos);
    EXPECT_NE(set_help.out.find("--json"), std::string::npos);
}

// The arguments of one refused call, its exit status and a part of its error line; the rest of the
// line is left open.
struct ErrorCase {
    std::vector<std::string> args;
    int status;
    std::string error;
};

// Wrong usage is status 2, refused input status 5: one line on standard
// error, nothing on standard output, nothing written or moved.
TEST_F(CliTest, CommandLineErrorsAreOneLineWithTheirStatusAndWriteNothing) {
    // The rows with status 2 fail on the shape of the command line, those with status 5 on a name
    // or value in a well-formed one. The refused set rows carry --flash, so a write that slipped
    // through would leave a flash file for the check after the loop. In the row with P060=5 and
    // P061=x the first assignment is good, and it must not be written when the second is refused.
    const ErrorCase cases[] = {
        {{}, 2, "A subcommand is required"},
        {{"bogus"}, 2, "bogus: no such subcommand"},
        {{"info", "--frob"}, 2, "--frob"},
        {{"--frob"}, 2, "--frob: no such option"},
        {{"--json", "bogus"}, 2, "bogus: no such subcommand"},
        {{"get"}, 2, "name the parameters, or give --all"},
        {{"get", "P058", "--all"}, 2, "name the parameters, or give --all"},
        {{"get", "P058", "--axis", "Y"}, 2, "--axis goes with --all"},
        {{"set"}, 2, "assignments"},
        {{"save"}, 2, "file"},
        {{"goto", "X"}, 2, "target"},
        {{"get", "P9999"}, 5, "P9999: no such parameter"},
        {{"get", "X58"}, 5, "X58: not a parameter"},
        {{"get", "P058", "--units", "furlong"}, 5, "--units furlong: not a unit"},
        {{"set", "P058=1e30", "--flash"}, 5, "P058=1e30: out of range"},
        {{"set", "P060=abc", "--flash"}, 5, "P060=abc: not a number"},
        {{"set", "P060=12abc", "--flash"}, 5, "P060=12abc: not a number"},
        {{"set", "P060=inf", "--flash"}, 5, "P060=inf: not a number"},
        {{"set", "P060=", "--flash"}, 5, "P060=: not a number"},
        {{"set", "P060=2.5", "--flash"}, 5, "P060=2.5: not a whole number"},
        {{"set", "P060=5", "P061=x", "--flash"}, 5, "P061=x: not a number"},
        {{"set", "P060", "--flash"}, 5, "P060: not an assignment"},
        {{"set", "P060=1e30", "--units", "mm", "--flash"}, 5, "P060=1e30: out of range"},
        {{"goto", "W", "1"}, 5, "W: not an axis"},
        {{"goto", "X", "1e30"}, 5, "1e30: beyond the axis"},
        {{"goto", "X", "five"}, 5, "five: not a target"},
        {{"goto", "X", "1", "--vel", "-5"}, 5, "--vel -5"},
        {{"goto", "X", "1", "--vel", "70000"}, 5, "--vel 70000"},
        {{"home", "Zoom"}, 5, "Zoom: auto home runs on X, Y, Z and Q"},
        {{"status", "--watch", "0"}, 5, "--watch 0"},
    };
    for (const ErrorCase& c : cases) {
        const CliRun run = RunCli(c.args);
        // All rows share the same checks, so a failure needs the arguments to tell which row it
        // came from.
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, "");
        ExpectOneErrorLine(run, c.error);
    }
    // One look after the loop covers all the rows, because a flash file written by an earlier one
    // would still be there.
    EXPECT_FALSE(FlashWritten());
    const nlohmann::json status = RunCli({"status", "--json"}).Json();
    for (const auto& axis : status["axes"]) EXPECT_EQ(axis["counts"], 0) << axis;
}

TEST_F(CliTest, InfoInTextAndJson) {
    // The environment fixes the serial number and firmware that the simulated board reports, so
    // the exact text can be expected.
    const std::vector<std::string> board = {"QBCSIM_SERIAL=140777", "QBCSIM_FIRMWARE=2.6.8.1"};
    const CliRun text = RunCli({"info"}, board);
    EXPECT_EQ(text.status, 0) << text.err;
    const std::vector<std::string> lines = Lines(text.out);
    // This must stop the test on a short answer, since lines up to index 5 are read below.
    ASSERT_EQ(lines.size(), 7u) << text.out;
    EXPECT_EQ(lines[0], "Board          present");
    EXPECT_EQ(lines[2], "Firmware       2.6.8.1");
    EXPECT_EQ(lines[5], "Serial number  140777");

    const CliRun json = RunCli({"--json", "info"}, board);  // before the subcommand, or after
    EXPECT_EQ(json.status, 0);
    const nlohmann::json doc = json.Json();
    EXPECT_EQ(doc["board"], "present");
    EXPECT_EQ(doc["serial"], 140777);
    EXPECT_EQ(doc["firmware"], "2.6.8.1");
    // For these keys their presence is checked and their values are left open.
    for (const char* key : {"driver", "hardware", "fpga", "oe"}) EXPECT_TRUE(doc.contains(key));
}

TEST_F(CliTest, TraceRecordsTheDriverCallsOfOneCall) {
    const std::string trace = testenv::Root() + "/cli.trace";
    const CliRun run = RunCli({"--trace", trace, "--trace-no-polls", "info"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Lines(run.out)[0], "Board          present");
    const std::string lines = testenv::ReadFile(trace);
    EXPECT_EQ(lines.rfind("# qbctrace 1 ", 0), 0u) << lines.substr(0, 200);
    // A trace line holds the call with its board number, its result and what it gave back. The
    // match ends at the opening bracket, so the version itself may differ.
    EXPECT_NE(lines.find(" QBC_GetFirmwareVersion(0) = 1 -> version=["), std::string::npos);

    // Without a file name the call is wrong usage, status 2. The whole text is compared here,
    // including the pointer to the help.
    const CliRun bare = RunCli({"--trace"});
    EXPECT_EQ(bare.status, 2);
    EXPECT_EQ(bare.err,
              "stagetune-cli: --trace needs the name of a file (see stagetune-cli --help)\n");
}

TEST_F(CliTest, NoBoardIsStatusThree) {
    const std::vector<std::string> absent = {"QBCSIM_ABSENT=1"};
    const CliRun info = RunCli({"info", "--json"}, absent);
    EXPECT_EQ(info.status, 3);
    // Even without a board, info prints its JSON document on standard output, beside the error
    // line and status 3.
    EXPECT_EQ(info.Json()["board"], "absent");
    ExpectOneErrorLine(info, "no board");
    // The first element spells out its type, from which the element type of the list is deduced;
    // the bare braces after it convert to that type.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"get", "P058"}, {"set", "P060=3"}, {"status"}, {"stop"}}) {
        const CliRun run = RunCli(args, absent);
        EXPECT_EQ(run.status, 3) << testing::PrintToString(args);
        ExpectOneErrorLine(run, "no board");
    }
}

TEST_F(CliTest, GetShowsRawAndConvertedValuesWithTheirLabels) {
    const CliRun raw = RunCli({"get", "P060", "P058"});
    EXPECT_EQ(raw.status, 0) << raw.err;
    // The values are padded to a common width when a label follows. P058 has no label, so its line
    // ends at the value with no trailing blanks.
    EXPECT_EQ(raw.out, "P060  2     Target Window (c)\nP058  1000\n");
    const CliRun mm = RunCli({"get", "P060", "P061", "--units", "mm"});
    // At 1000 counts/mm the window of 2 counts is 0.002 mm. Velocity has a scale of its own: raw
    // 1000 reads as 100 mm/s.
    EXPECT_EQ(mm.out, "P060  2     0.002  Target Window (mm)\nP061  1000  100    Vel (mm/s)\n");

    const nlohmann::json doc = RunCli({"get", "P100", "--units", "in", "--json"}).Json();
    ASSERT_EQ(doc["params"].size(), 1u);
    const nlohmann::json& p = doc["params"][0];
    EXPECT_EQ(p["param"], "P100");
    EXPECT_EQ(p["raw"], 2);
    EXPECT_EQ(p["units"], "in");
    // 2 counts are 0.002 mm, and divided by 25.4 that is about 0.0000787 in. The tolerance leaves
    // room for rounding in the printed value.
    EXPECT_NEAR(p["value"].get<double>(), 0.002 / 25.4, 1e-7);
    EXPECT_EQ(p["label"], "Target Window (in)");

    const nlohmann::json block = RunCli({"get", "--axis", "Y", "--all", "--json"}).Json();
    // An axis has a block of 40 parameters. Y's runs from P090 to P129, which puts its target
    // window at P100, 40 above the P060 of X.
    ASSERT_EQ(block["params"].size(), 40u);
    EXPECT_EQ(block["params"][0]["param"], "P090");
    EXPECT_EQ(block["params"][39]["param"], "P129");
    EXPECT_EQ(RunCli({"get", "--all", "--json"}).Json()["params"].size(), 512u);
}

TEST_F(CliTest, SetWritesOnlyChangesAndFlashKeepsThemForTheNextCall) {
    const CliRun set =
        RunCli({"set", "P060=20", "P100=0.02", "--units", "mm", "--flash", "--json"});
    // The units apply to both assignments: 20 mm becomes 20000 counts and 0.02 mm becomes 20.
    ASSERT_EQ(set.status, 0) << set.err;
    const nlohmann::json doc = set.Json();
    EXPECT_EQ(doc["flash"], true);
    ASSERT_EQ(doc["params"].size(), 2u);
    EXPECT_EQ(doc["params"][0]["new"], 20000);  // 20 mm at 1000 counts/mm
    EXPECT_EQ(doc["params"][1]["new"], 20);
    EXPECT_EQ(doc["params"][1]["written"], true);
    // Taking the log here also clears the way for the later check, which must see the second
    // call's lines alone.
    const std::vector<std::string> log = TakeLog();
    EXPECT_TRUE(Has(log, "Setting param60 to 20000"));
    EXPECT_TRUE(Has(log, "Setting param100 to 20"));
    // Exactly two writes: the parameters that were named and changed, and no others.
    EXPECT_EQ(Starting(log, "Setting param").size(), 2u);

    // Without --units the 20 is in counts. This new process starts from the flash saved above,
    // finds 20 already there and so writes nothing; the line shows the old and the new value.
    const CliRun again = RunCli({"set", "P100=20"});
    EXPECT_EQ(again.out, "P100  20  20  unchanged\n");
    EXPECT_TRUE(Starting(TakeLog(), "Setting param").empty());
    EXPECT_EQ(RunCli({"get", "P060", "P100"}).out,
              "P060  20000  Target Window (c)\nP100  20     Target Window (c)\n");
}

// The board shared by the programs, as a real one (one per test: it lives in
// the test's runtime folder): what one call sets or moves, the next reads.
TEST_F(CliTest, OnTheSharedBoardTheNextCallReadsWhatOneSetOrMoved) {
    const std::vector<std::string> shared = {"QBCSIM_PRIVATE=0"};
    // There is no --flash here, so the 7 can reach the next call through the shared board alone.
    ASSERT_EQ(RunCli({"set", "P060=7"}, shared).status, 0);
    EXPECT_EQ(RunCli({"get", "P060"}, shared).out, "P060  7  Target Window (c)\n");
    EXPECT_EQ(RunCli({"get", "P060"}).out, "P060  2  Target Window (c)\n");  // a board of its own

    const CliRun move = RunCli({"goto", "X", "5", "--wait"}, shared);
    ASSERT_EQ(move.status, 0) << move.err;
    const nlohmann::json status = RunCli({"status", "--json"}, shared).Json();
    // In position: inside the target window of 7 counts set above.
    EXPECT_NEAR(status["axes"][0]["counts"].get<int>(), 5000, 7) << status.dump();
    // The same window in millimetres: 7 counts at 1000 counts/mm are 0.007 mm either side of 5 mm.
    EXPECT_NEAR(status["axes"][0]["position"].get<double>(), 5.0, 0.007);
}

TEST_F(CliTest, HeldBoardLockIsStatusFour) {
    // The child signals once it has the lock and keeps it until told to continue, so the calls in
    // between are sure to find it taken.
    infratest::Child holder([](infratest::Child& self) {
        NamedLock lock;
        if (!lock.Acquire("UFC_LOCK", 1000)) return 1;
        self.Signal();
        self.AwaitContinue();
        return 0;
    });
    ASSERT_TRUE(holder.WaitForSignal());
    const CliRun run = RunCli({"get", "P058"});
    EXPECT_EQ(run.status, 4);
    // The error names the lock and how long the call waited for it.
    ExpectOneErrorLine(run, "the board is busy: UFC_LOCK was not had within 1000 ms");
    // A stop does not wait for the lock.
    const CliRun stop = RunCli({"stop"});
    EXPECT_EQ(stop.status, 0) << stop.err;
    holder.Continue();
    EXPECT_EQ(holder.Wait(), 0);
    // The same call succeeds after the holder has ended, which shows that the held lock was the
    // cause of status 4.
    EXPECT_EQ(RunCli({"get", "P058"}).status, 0);
}

TEST_F(CliTest, WritesWaitForTheFamilysOtherProgramsUnlessForced) {
    // The child stands in for another program of the family: it takes the instance markers and
    // holds them until told to continue. A conflict at the start would mean that someone else has
    // them, and the test could not go on.
    infratest::Child window([](infratest::Child& self) {
        if (AcquireInstanceGuards().AnyConflict()) return 1;
        self.Signal();
        self.AwaitContinue();
        return 0;
    });
    ASSERT_TRUE(window.WaitForSignal());
    // These are the calls that write or move. No any.par is created here, as the load has to be
    // refused for the running program before its file matters.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"set", "P060=3", "--flash"},
          {"load", "any.par"},
          {"goto", "X", "1"},
          {"home"}}) {
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.status, 4) << testing::PrintToString(args);
        ExpectOneErrorLine(run,
                           "another program of the family is running (AlderRunning, "
                           "BirchRunning, CedarRunning, DogwoodRunning held)");
    }
    // The refused set had --flash, so a missing flash file shows that it was turned away before
    // writing.
    EXPECT_FALSE(FlashWritten());
    // Reading and stopping go on beside it.
    EXPECT_EQ(RunCli({"get", "P060"}).status, 0);
    EXPECT_EQ(RunCli({"status"}).status, 0);
    EXPECT_EQ(RunCli({"stop", "X"}).status, 0);
    // The same kind of call as the refused one, now with --force while the markers are still held.
    // The flash file proves that the write went through.
    const CliRun forced = RunCli({"set", "P060=3", "--flash", "--force"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_TRUE(FlashWritten());
    window.Continue();
    EXPECT_EQ(window.Wait(), 0);
}

TEST_F(CliTest, GotoWaitsForInPositionAndTellsThePeakFollowingError) {
    const CliRun run = RunCli({"goto", "X", "5", "--wait", "--vel", "50", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json doc = run.Json();
    EXPECT_EQ(doc["reached"], true);
    // 5 mm at 1000 counts/mm.
    EXPECT_EQ(doc["target_counts"], 5000);
    // An axis in motion lags behind its command, so a peak of 0 would mean that the error was not
    // followed during the move.
    EXPECT_NE(doc["peak_following_error"]["counts"], 0);
    EXPECT_TRUE(doc["faults"].empty());

    // The board keeps the position for the next call (commanded 5 mm from
    // its zero); a pressed E-stop ends the move on a fault.
    const CliRun estop = RunCli({"goto", "Y", "2", "--wait"}, {"QBCSIM_FAULTS=0x02"});
    // The request was well formed, so this is status 1 for a move that failed and not the 5 of
    // refused input.
    EXPECT_EQ(estop.status, 1);
    ExpectOneErrorLine(estop, "Y: the move ended on a fault: ");
    EXPECT_NE(estop.err.find("Emergency stop activated"), std::string::npos) << estop.err;

    // At velocity 1 a target of 100 is far out of reach within 100 ms, so the call must run into
    // its timeout. It then stops the axis rather than leave it moving.
    const CliRun late = RunCli({"goto", "X", "100", "--vel", "1", "--wait", "--timeout", "100"});
    EXPECT_EQ(late.status, 1);
    ExpectOneErrorLine(late, "X: not in position within 100 ms: stopped");
    // The result line still goes to standard output, so the peak following error is told for a
    // failed move too.
    EXPECT_NE(late.out.find("X  not in position  peak following error "), std::string::npos);

    // Without --wait the call returns once the move has begun and reports no outcome.
    const CliRun started = RunCli({"goto", "Z", "1"});
    EXPECT_EQ(started.status, 0);
    EXPECT_EQ(started.out, "Z  started  target 1\n");
}

TEST_F(CliTest, AnInterruptStopsTheMoveAndFailsTheCall) {
    const std::string err = testenv::Root() + "/move.err";
    // RunCli waits for the program's end, so the program is started directly here to be
    // interrupted while it runs.
    infratest::SpawnedProgram move(CLI_PROGRAM, {"goto", "X", "100", "--vel", "1", "--wait"},
                                   {testenv::Root() + "/move.out", err, {}});
    ASSERT_TRUE(move.started());
    // The program logs the move's start to this test's viewer.
    bool moving = false;
    // Up to 1000 looks 5 ms apart, so a move that never starts fails the test after about five
    // seconds instead of hanging it.
    for (int i = 0; i < 1000 && !moving; ++i) {
        moving = Has(TakeLog(), "    goto target100000");
        if (!moving) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(moving);
    // The signal goes out after the log has shown the move, as before that there would be nothing
    // to stop.
    move.Signal(SIGINT);
    // The target was not reached, so the call fails although it stopped in good order.
    EXPECT_EQ(move.Wait(), 1);
    EXPECT_EQ(testenv::ReadFile(err), "stagetune-cli: X: interrupted: stopped\n");
}

TEST_F(CliTest, HomeRunsTheSequencerToItsEnd) {
    // The higher speed makes the board's time run faster than real time, which keeps the long
    // homing runs short.
    const CliRun run = RunCli({"home", "--json"}, {"QBCSIM_SPEED=5"});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json doc = run.Json();
    EXPECT_EQ(doc["failed"], false);
    // Auto home covers X, Y, Z and Q; Zoom is not among them, though status lists it as a fifth
    // axis.
    ASSERT_EQ(doc["axes"].size(), 4u);
    for (const auto& axis : doc["axes"]) {
        EXPECT_EQ(axis["homed"], true) << axis;
        EXPECT_EQ(axis["stage"], "HOMING_STAGE_INACTIVE");
    }
    // Progress goes to standard error, so that standard output holds nothing but the JSON
    // document.
    EXPECT_NE(run.err.find("home: X HOME_STAGE_SEEKING_HOME_FOUND_NONE\n"), std::string::npos);
    EXPECT_NE(run.err.find("home: Z HOME_STAGE_Z_WAITING\n"), std::string::npos);

    const CliRun one = RunCli({"home", "Y"}, {"QBCSIM_SPEED=5"});
    EXPECT_EQ(one.status, 0) << one.err;
    ASSERT_EQ(Lines(one.out).size(), 1u) << one.out;
    // Where the zero was found is not fixed, so the line is compared up to that number.
    EXPECT_EQ(Lines(one.out)[0].rfind("Y  homed  zero ", 0), 0u);
}

TEST_F(CliTest, HomeOnlyWhatTheUserDataEnables) {
    // "Homing Enabled" of X only, then of none (item 1001, in flash).
    const std::string file = testenv::Root() + "/homing.par";
    // The value is a mask of axes: 1 enables X alone, and the 0 written further down enables none.
    testenv::WriteFile(file, "P1001 1\r\n");
    // The flash save is needed because the home call below is another process, whose board takes
    // this item from the flash file.
    ASSERT_EQ(RunCli({"load", file, "--flash"}).status, 0);
    const CliRun y = RunCli({"home", "Y"});
    // Naming an axis that is not enabled is refused input, status 5. A plain home with nothing
    // enabled, below, is a failed run with status 1.
    EXPECT_EQ(y.status, 5);
    ExpectOneErrorLine(y, "Y: not enabled for auto home (Homing Enabled)");

    testenv::WriteFile(file, "P1001 0\r\n");
    ASSERT_EQ(RunCli({"load", file, "--flash"}).status, 0);
    const CliRun none = RunCli({"home"});
    EXPECT_EQ(none.status, 1);
    ExpectOneErrorLine(none, "No axes enabled for auto home");
}

TEST_F(CliTest, StatusAndStop) {
    const std::vector<std::string> status = Lines(RunCli({"status"}).out);
    // A heading, five axes and the system line make seven.
    ASSERT_EQ(status.size(), 7u);
    EXPECT_EQ(status[0],
              "Axis    Position (mm)  Counts  Following (counts)  State                Errors");
    EXPECT_EQ(status[1],
              "X       0.0000         0       0                   active, in position  -");
    EXPECT_EQ(status[6], "System  0x00                                       -");

    const nlohmann::json estop = RunCli({"status", "--json"}, {"QBCSIM_FAULTS=0x02"}).Json();
    // The fault bit 0x02 from the environment comes back as the number 2 and, in the list, by its
    // name.
    EXPECT_EQ(estop["system"]["status"], 2);
    EXPECT_EQ(estop["system"]["faults"][0], "E-Stop");
    EXPECT_EQ(estop["axes"].size(), 5u);

    // With an axis named, that one is stopped and reported; with none, all five are.
    EXPECT_EQ(RunCli({"stop", "Q"}).out, "Q  stopped\n");
    EXPECT_EQ(RunCli({"stop", "--json"}).Json()["stopped"].size(), 5u);
}

TEST_F(CliTest, StatusWatchShowsOneDocumentPerSampleUntilStopped) {
    const std::string out = testenv::Root() + "/watch.out";
    infratest::SpawnedProgram watch(CLI_PROGRAM, {"status", "--watch", "20", "--json"},
                                    {out, testenv::Root() + "/watch.err", {}});
    ASSERT_TRUE(watch.started());
    // Real time: the program runs on its own clock.
    for (int i = 0; i < 500 && Lines(testenv::ReadFile(out)).size() < 3; ++i) {
        // At most 500 waits of 10 ms, so a silent program ends the loop after about five seconds
        // and fails the count of samples below.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A watch has no end of its own, so being told to stop is its normal finish with status 0,
    // unlike an interrupted move.
    watch.Signal(SIGTERM);
    EXPECT_EQ(watch.Wait(), 0);
    const std::vector<std::string> samples = Lines(testenv::ReadFile(out));
    ASSERT_GE(samples.size(), 3u);
    // Each line is parsed by itself, so a document spread over several lines or cut short by the
    // signal would fail here.
    for (const std::string& sample : samples) {
        const nlohmann::json doc = nlohmann::json::parse(sample, nullptr, false);
        EXPECT_EQ(doc["axes"].size(), 5u) << sample;
    }
}

}  // namespace
