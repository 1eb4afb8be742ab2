// stagetune-cli's board history subcommands as a process: history and restore.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "controller/board_history.h"
#include "controller/history_db.h"
#include "controller/param_set.h"
#include "tests/support/board_test.h"
#include "tests/tools/cli_runner.h"

using clitest::CliRun;
using clitest::Lines;
using clitest::RunCli;

namespace {

// Runs the tool again and again on one history file and checks what it lists and restores. Each
// run's board starts from its flash, so a value that a later run must find on the board is set
// with --flash, while the history also keeps changes that were never saved.
class CliHistoryTest : public BoardTest {
protected:
    static nlohmann::json History(const std::vector<std::string>& options = {}) {
        std::vector<std::string> args = {"history", "--json"};
        args.insert(args.end(), options.begin(), options.end());
        const CliRun run = RunCli(args);
        // Not an ASSERT, which cannot be used in a function that returns a value.
        EXPECT_EQ(run.status, 0) << run.err;
        return run.Json();
    }
};

TEST_F(CliHistoryTest, EmptyWithoutAHistoryFile) {
    const nlohmann::json doc = History();
    EXPECT_TRUE(doc["changes"].empty());
    EXPECT_TRUE(doc["snapshots"].empty());
    // The text form prints nothing at all, not even the blank line that otherwise parts changes
    // from snapshots.
    EXPECT_EQ(RunCli({"history"}).out, "");
}

TEST_F(CliHistoryTest, ListsChangesNewestFirstThenSnapshotsInTextAndJson) {
    ASSERT_EQ(RunCli({"set", "P060=20"}).status, 0);
    ASSERT_EQ(RunCli({"set", "P100=21", "--flash"}).status, 0);

    const nlohmann::json doc = History();
    // Two `set` calls give three entries, because the flash save is an entry of its own, newer
    // than the write it follows.
    ASSERT_EQ(doc["changes"].size(), 3u);
    EXPECT_EQ(doc["changes"][0]["flash_save"], true);
    EXPECT_EQ(doc["changes"][1]["param"], "P100");
    EXPECT_EQ(doc["changes"][1]["new"], 21);
    EXPECT_EQ(doc["changes"][2]["param"], "P060");
    EXPECT_EQ(doc["changes"][2]["new"], 20);
    for (const nlohmann::json& change : doc["changes"]) {
        EXPECT_EQ(change["source"], "stagetune-cli");
    }
    // The `set` without --flash takes no snapshot.
    ASSERT_EQ(doc["snapshots"].size(), 1u);
    EXPECT_EQ(doc["snapshots"][0]["reason"], "Save To Flash");
    const uint32_t serial = doc["snapshots"][0]["board"];

    const std::vector<std::string> text = Lines(RunCli({"history"}).out);
    ASSERT_EQ(text.size(), 5u);  // three changes, a blank line, the snapshot
    EXPECT_THAT(text[2], testing::HasSubstr("P060"));
    EXPECT_THAT(text[2], testing::EndsWith("stagetune-cli"));
    EXPECT_EQ(text[3], "");
    EXPECT_THAT(text[4], testing::StartsWith("Snapshot " + std::to_string(static_cast<int>(
                                                               doc["snapshots"][0]["id"]))));
    EXPECT_THAT(text[4], testing::EndsWith("Save To Flash"));

    // The filters: the board by decimal or hexadecimal number, a time.
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", serial);
    // Comparing the whole document shows that the filter drops neither changes nor snapshots of
    // this board.
    EXPECT_EQ(History({"--board", hex}), doc);
    EXPECT_EQ(History({"--board", std::to_string(serial)}), doc);
    EXPECT_TRUE(History({"--board", std::to_string(serial + 1)})["changes"].empty());
    const nlohmann::json later = History({"--since", "2999-01-01 00:00"});
    EXPECT_TRUE(later["changes"].empty());
    EXPECT_TRUE(later["snapshots"].empty());
    EXPECT_EQ(History({"--since", "2000-01-01 00:00:00"}), doc);
    // A minute includes its first second; a second includes itself.
    const std::string oldest = doc["changes"][2]["time"];
    // Sixteen characters end at the minute: "2000-01-01 00:00:00" becomes "2000-01-01 00:00". An
    // exclusive bound would lose the oldest change here.
    EXPECT_EQ(History({"--since", oldest.substr(0, 16)}), doc);
    EXPECT_EQ(History({"--since", oldest}), doc);
}

TEST_F(CliHistoryTest, RestoreWritesTheSnapshotBackWithTheToolsSource) {
    const std::string before = RunCli({"get", "P060"}).out;
    // Both calls save to flash: each leaves a snapshot taken before its write, and the next run
    // finds the new value on the board.
    ASSERT_EQ(RunCli({"set", "P060=20", "--flash"}).status, 0);
    ASSERT_EQ(RunCli({"set", "P060=30", "--flash"}).status, 0);
    const nlohmann::json snapshots = History()["snapshots"];
    ASSERT_EQ(snapshots.size(), 2u);
    int first = snapshots[0]["id"];
    // The smallest id is the earliest snapshot, from before P060 became 20, whatever order the
    // list has.
    for (const nlohmann::json& snapshot : snapshots) first = std::min<int>(first, snapshot["id"]);

    // With --flash, or the `get` below would start from the flash and still read 30.
    const CliRun restore = RunCli({"restore", std::to_string(first), "--flash", "--json"});
    ASSERT_EQ(restore.status, 0) << restore.err;
    const nlohmann::json doc = restore.Json();
    // Only values that differ from the board are written, here P060 alone.
    ASSERT_EQ(doc["written"].size(), 1u);
    EXPECT_EQ(doc["written"][0]["param"], "P060");
    EXPECT_EQ(doc["written"][0]["old"], 30);
    EXPECT_EQ(doc["flash"], true);
    EXPECT_EQ(RunCli({"get", "P060"}).out, before);

    const nlohmann::json changes = History()["changes"];
    // Index 0 is the restore's flash save, so its write of P060 comes second.
    EXPECT_EQ(changes[1]["param"], "P060");
    EXPECT_EQ(changes[1]["old"], 30);
    EXPECT_EQ(changes[1]["source"], "stagetune-cli");
    // Nothing left to write the second time.
    const CliRun again = RunCli({"restore", std::to_string(first)});
    // Having nothing to write is a success, not a refusal.
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "The board already holds these values.\n");
}

TEST_F(CliHistoryTest, RefusalsAreOneLineWithTheirStatus) {
    ASSERT_EQ(RunCli({"set", "P060=20", "--flash"}).status, 0);
    // A snapshot of another board, stored beside this board's.
    std::string error;
    std::unique_ptr<HistoryDb> db = HistoryDb::Open(HistoryPath(), error);
    ASSERT_NE(db, nullptr) << error;
    const uint32_t serial = db->Boards().front();
    ParamSet other;
    // Fills every slot, so that the refusal can only come from the other serial number and not
    // from a set with gaps.
    for (int slot = 0; slot < kSetSlotCount; ++slot) other.Set(slot, 0);
    const int64_t other_id = db->RecordSnapshot(serial + 1, 1, "Save To Flash", other);
    ASSERT_GT(other_id, 0) << db->error();
    // Closes the database before the tool's runs open the same file.
    db.reset();

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string error;
    };
    // Status 2 is for a command line with a missing argument, 5 for an argument that is there but
    // cannot be used. 0 is refused as a number, whereas 999 is a valid number that is not found.
    const Case cases[] = {
        {{"restore"}, 2, "snapshot"},
        {{"restore", "abc"}, 5, "abc: not a snapshot number"},
        {{"restore", "0"}, 5, "0: not a snapshot number"},
        {{"restore", "999"}, 5, "snapshot 999: no such snapshot"},
        {{"restore", std::to_string(other_id)}, 5, "not of the board connected"},
        {{"history", "--since", "yesterday"}, 5, "--since yesterday: not a time"},
        {{"history", "--since", "2026-13-01 00:00"}, 5, "not a time"},
        {{"history", "--board", "-1"}, 5, "--board -1: not a serial number"},
        {{"history", "--board", "0xZZ"}, 5, "not a serial number"},
    };
    for (const Case& c : cases) {
        const CliRun run = RunCli(c.args);
        EXPECT_EQ(run.status, c.status) << c.args.back();
        // A refusal keeps standard output empty, so a script reading it gets no partial result.
        EXPECT_EQ(run.out, "") << c.args.back();
        const std::vector<std::string> lines = Lines(run.err);
        ASSERT_EQ(lines.size(), 1u) << run.err;
        EXPECT_THAT(lines[0], testing::HasSubstr(c.error));
    }
    // The refused restores have recorded nothing, and the foreign snapshot adds no change.
    EXPECT_EQ(History()["changes"].size(), 2u);  // P060 and its flash save only
}

}  // namespace
