// stagetune-cli's parameter files: save, load and diff against the window's
// own "Save To File" and reader.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "controller/board_history.h"
#include "controller/history_db.h"
#include "controller/qbc140.h"
#include "params/param_file.h"
#include "params/params.h"
#include "sim/board_control.h"
#include "tests/support/board_test.h"
#include "tests/support/test_env.h"
#include "tests/tools/cli_runner.h"

using clitest::CliRun;
using clitest::Lines;
using clitest::RunCli;

namespace {

// Compares the tool, run through RunCli, with the window's code on this process's own board. The
// two meet in the scratch folder: in the parameter files and in the board's flash file. A value
// the tool writes without --flash is gone by its next run.
class CliFilesTest : public BoardTest {
protected:
    static std::string Path(const std::string& name) { return testenv::Root() + "/" + name; }

    // "Save To File" of the window, on this process's board, to `name`.
    void WindowSaveToFile(const std::string& name) {
        // Queued before the save, which takes its path from the scripted chooser; an empty queue
        // would cancel it.
        prompts.files.push_back(Path(name));
        SaveParamFile();
    }

    // This process's board started again from the flash file the program
    // wrote, and opened as the window opens it.
    void WindowRestartsOnTheFlash() {
        // The module state is reset before the board is opened again, so values seen afterwards
        // come from the flash and not from an old mirror.
        QBC_CloseDrv();
        sim::Board::Restart();
        ResetCoreState();
        OpenBoardAsAtStartUp();
    }

    // A copy of a file with the line that starts with `prefix` replaced.
    static void CopyWithLine(const std::string& from, const std::string& to,
                             const std::string& prefix, const std::string& new_line) {
        std::string text = testenv::ReadFile(from);
        // The newline in the search ties the prefix to the start of a line; the file's first line
        // therefore cannot be replaced. Callers end the prefix with a space so that it matches the
        // whole parameter number.
        const size_t at = text.find("\n" + prefix);
        ASSERT_NE(at, std::string::npos) << prefix;
        const size_t end = text.find('\n', at + 1);
        // Keeps the newline before the line and removes the line's own: with `at` 10 and `end` 20,
        // characters 11 to 20 go. `new_line` must therefore bring its own "\r\n".
        text.replace(at + 1, end - at, new_line);
        testenv::WriteFile(to, text);
    }
};

TEST_F(CliFilesTest, LoadThenSaveIsByteIdenticalToTheWindowsSaveToFile) {
    OpenBoardAsAtStartUp();
    SetBoardParam(60, 7);
    SetBoardParam(301, -12345);
    WindowSaveToFile("window-first.par");
    // P1125 is changed in the file alone, so finding 7.5 later proves that it travelled through
    // the load.
    CopyWithLine(Path("window-first.par"), Path("machine.par"), "P1125 ", "P1125 7.5\r\n");

    const CliRun load = RunCli({"load", Path("machine.par"), "--flash", "--json"});
    ASSERT_EQ(load.status, 0) << load.err;
    // Counts the lines of the whole file, 574, not just the parameters changed above.
    EXPECT_EQ(load.Json()["lines"], 512 + 62);
    const CliRun save = RunCli({"save", Path("cli.par")});
    ASSERT_EQ(save.status, 0) << save.err;
    EXPECT_EQ(save.out, "Saved  " + Path("cli.par") + "\n");

    // Needed because the tool wrote the flash file, while this process's board still holds the
    // values set above.
    WindowRestartsOnTheFlash();
    EXPECT_EQ(g_params[60], 7);
    EXPECT_EQ(g_params[301], -12345);
    WindowSaveToFile("window.par");
    const std::string window = testenv::ReadFile(Path("window.par"));
    EXPECT_EQ(testenv::ReadFile(Path("cli.par")), window);
    // Equal files alone would not show that the edited value survived; both could have lost it.
    EXPECT_NE(window.find("P1125 7.5\r\n"), std::string::npos);
}

// The tool's writes carry its own source in the board history; a flash
// save and a load take the window's snapshots before they write.
TEST_F(CliFilesTest, HistoryRecordsTheToolsWritesAndSnapshots) {
    // Not saved to flash: the history keeps this change, but the next run's board no longer has
    // it.
    ASSERT_EQ(RunCli({"set", "P060=20"}).status, 0);
    ASSERT_EQ(RunCli({"set", "P100=21", "--flash"}).status, 0);
    ASSERT_EQ(RunCli({"save", Path("a.par")}).status, 0);
    // b.par differs from the flash in P062 only, so its load records one change.
    CopyWithLine(Path("a.par"), Path("b.par"), "P062 ", "P062 33\r\n");
    ASSERT_EQ(RunCli({"load", Path("b.par")}).status, 0);
    ASSERT_EQ(RunCli({"load", Path("a.par"), "--flash"}).status, 0);

    std::string error;
    const std::unique_ptr<HistoryDb> db = HistoryDb::Open(HistoryPath(), error);
    ASSERT_NE(db, nullptr) << error;
    // Five runs must count as one board, so the serial number has to stay the same from run to
    // run.
    ASSERT_EQ(db->Boards().size(), 1u);
    const uint32_t serial = db->Boards().front();
    EXPECT_THAT(db->Sources(serial), testing::ElementsAre("stagetune-cli"));
    HistoryFilter filter;
    filter.serial = serial;
    std::vector<std::pair<int, int32_t>> changes;
    for (const HistoryChange& change : db->Changes(filter)) {
        changes.emplace_back(change.item, change.new_value);
    }
    // Newest first. Each call's board starts from its flash, where b.par's
    // load was never saved: a.par's load changes nothing but the flash.
    EXPECT_THAT(changes,
                testing::ElementsAre(testing::Pair(kHistoryFlashSave, 1), testing::Pair(62, 33),
                                     testing::Pair(kHistoryFlashSave, 1), testing::Pair(100, 21),
                                     testing::Pair(60, 20)));
    std::vector<std::string> reasons;
    for (const HistorySnapshot& snapshot : db->Snapshots(serial)) {
        reasons.push_back(snapshot.reason);
    }
    // The `set` with --flash gives one flash snapshot, the load of b.par one load snapshot, and
    // the load of a.par with --flash one of each.
    EXPECT_THAT(reasons, testing::UnorderedElementsAre(kSourceSaveToFlash, kSourceParLoad,
                                                       kSourceParLoad, kSourceSaveToFlash));
}

TEST_F(CliFilesTest, DiffAgainstTheBoardAndAnotherFile) {
    ASSERT_EQ(RunCli({"save", Path("a.par")}).status, 0);
    // Status 0 means equal and 1 different, so a script can tell a difference from a failure,
    // which is 5.
    const CliRun equal = RunCli({"diff", Path("a.par")});
    EXPECT_EQ(equal.status, 0) << equal.err;
    EXPECT_EQ(equal.out, "");
    EXPECT_EQ(RunCli({"diff", Path("a.par"), "--json"}).Json()["equal"], true);

    CopyWithLine(Path("a.par"), Path("b.par"), "P060 ", "P060 9\r\n");
    // Source and target may be the same file, as the text is read completely before it is written.
    CopyWithLine(Path("b.par"), Path("b.par"), "P1125 ", "P1125 3\r\n");
    const CliRun board = RunCli({"diff", Path("b.par"), "--units", "mm"});
    EXPECT_EQ(board.status, 1);
    const std::vector<std::string> lines = Lines(board.out);
    // A heading and one line for each differing parameter; equal ones are left out.
    ASSERT_EQ(lines.size(), 3u) << board.out;
    EXPECT_EQ(lines[0].rfind("Param  " + Path("b.par") + "  board", 0), 0u) << lines[0];
    EXPECT_NE(lines[1].find("P060"), std::string::npos);
    // The raw 9 is shown in the chosen unit, 0.001 mm a step.
    EXPECT_NE(lines[1].find("0.009"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("Target Window (mm)"), std::string::npos);
    EXPECT_NE(lines[2].find("P1125"), std::string::npos) << lines[2];

    // Without a board, through the second file's parameters and firmware
    // (velocities in tenths of mm/s on firmware newer than 2.0.0.10).
    CopyWithLine(Path("b.par"), Path("c.par"), "P061 ", "P061 500\r\n");
    const CliRun velocity =
        RunCli({"diff", Path("b.par"), Path("c.par"), "--units", "mm"}, {"QBCSIM_ABSENT=1"});
    EXPECT_EQ(velocity.status, 1) << velocity.err;
    ASSERT_EQ(Lines(velocity.out).size(), 2u) << velocity.out;
    // The first file's value comes first. The raw 500 of c.par prints as 50, being tenths of mm/s.
    EXPECT_THAT(Lines(velocity.out)[1], testing::MatchesRegex("P061 +100 +50 +Vel \\(mm/s\\)"));

    const nlohmann::json files = RunCli({"diff", Path("a.par"), Path("b.par"), "--json"}).Json();
    EXPECT_EQ(files["equal"], false);
    ASSERT_EQ(files["differences"].size(), 2u);
    EXPECT_EQ(files["differences"][0]["param"], "P060");
    // The first file is the reference and the second the subject; raw values stay unconverted.
    EXPECT_EQ(files["differences"][0]["reference"]["raw"], 2);
    EXPECT_EQ(files["differences"][0]["subject"]["raw"], 9);
    EXPECT_EQ(files["differences"][1]["param"], "P1125");
    EXPECT_EQ(files["differences"][1]["subject"]["raw"], 3.0);
}

TEST_F(CliFilesTest, BadFilesAreRefusedAndNothingIsWritten) {
    ASSERT_EQ(RunCli({"save", Path("good.par")}).status, 0);
    CopyWithLine(Path("good.par"), Path("bad-value.par"), "P060 ", "P060 abc\r\n");
    // The number of lines stays the same, so only the parameter number 512 can cause the refusal.
    CopyWithLine(Path("good.par"), Path("bad-number.par"), "P060 ", "P512 7\r\n");
    testenv::WriteFile(Path("text.par"), "just some text\n");
    testenv::WriteFile(Path("empty.par"), "");
    // The pipe has no writer, so a blocking open would hang the run; the file type has to be
    // noticed instead.
    mkfifo(Path("pipe.par").c_str(), 0600);
    std::filesystem::create_directories(Path("folder.par"));
    const std::pair<std::string, std::string> cases[] = {
        {"missing.par", "No such file or directory"},
        {"folder.par", "It is a folder."},
        {"pipe.par", "It is a named pipe."},
        {"bad-value.par", "the line \"P060 abc\" is not valid"},
        {"bad-number.par", "the line \"P512 7\" is not valid"},
        {"text.par", "the line \"just some text\" is not valid"},
        {"empty.par", "no parameter lines"},
    };
    for (const auto& [name, error] : cases) {
        // Both readers must refuse alike. The load asks for --flash so that a file wrongly
        // accepted would leave a flash file behind.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"load", Path(name), "--flash"}, {"diff", Path(name)}}) {
            const CliRun run = RunCli(args);
            SCOPED_TRACE(testing::PrintToString(args));
            EXPECT_EQ(run.status, 5);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
            EXPECT_NE(run.err.find(error), std::string::npos) << run.err;
        }
    }
    // Nothing before this point saves to flash successfully, so the file's mere existence would
    // mean that a refused load had gone through.
    EXPECT_FALSE(std::filesystem::exists(sim::Board::BoardFile()));
    // A target that cannot be written ends with the same status as an unreadable source.
    const CliRun save = RunCli({"save", Path("no-such-folder/x.par")});
    EXPECT_EQ(save.status, 5);
    EXPECT_NE(save.err.find("No such file or directory"), std::string::npos) << save.err;
}

}  // namespace
