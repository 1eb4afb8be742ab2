// The board history: what is recorded where the board is written, the
// snapshots, the rebuilt states, the size cap, and a store that cannot be
// used, which never stops a board write.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "controller/param_set.h"
#include "controller/user_data.h"
#include "infra/setting_keys.h"
#include "params/param_file.h"
#include "params/params.h"
#include "sim/board_control.h"
#include "tests/controller/history_fixture.h"
#include "tests/support/permissions.h"
#include "tests/support/test_env.h"

namespace {
constexpr int kP = 50;  // P of X
}  // namespace

TEST_F(HistoryTest, EveryWriteIsRecordedWithItsSourceAndOldAndNewValues) {
    OpenBoardAsAtStartUp();
    const int32_t old_p = g_params[kP];
    {
        // While this object lives, writes are recorded under its name. The braces end it before
        // the next source is tried.
        HistorySource source(kSourceApply);
        StoreParam(kP, old_p + 7);
        StoreParam(kP + 1, g_params[kP + 1]);  // no change: nothing recorded
    }
    // Names the writes made outside any HistorySource scope, such as the one that follows.
    SetHistoryWindowSource("Joystick");
    StoreParam(kP + 2, 33);
    UserDataItem park = *FindUserDataItem(1125);
    // The history keeps integers, so a float item is compared through its raw form, both for the
    // old value and the new one.
    const int32_t old_park = UserItemRaw(park);
    park.float_value = 7.5f;
    {
        HistorySource outer(kSourceDelNewFlash);
        HistorySource inner(kSourceSaveToFlash);  // the outermost scope names the change
        WriteUserItem(park);
    }
    // Records a change without writing the board, under a source text passed in directly.
    ASSERT_TRUE(RecordBoardChange(Serial(), 60, 1, 2, "stagetune-cli set"));

    const std::vector<HistoryChange> changes = AllChanges(Serial());  // newest first
    // Four of the five writes count, since the one with an unchanged value left no entry. Index 3
    // is the oldest.
    ASSERT_EQ(changes.size(), 4u);
    EXPECT_EQ(changes[3].item, kP);
    EXPECT_EQ(changes[3].old_value, old_p);
    EXPECT_EQ(changes[3].new_value, old_p + 7);
    EXPECT_EQ(changes[3].source, "Apply");
    EXPECT_EQ(changes[2].source, "Joystick");
    EXPECT_EQ(changes[1].item, 1125);
    EXPECT_EQ(changes[1].old_value, old_park);
    EXPECT_EQ(changes[1].new_value, UserItemRaw(park));
    EXPECT_EQ(changes[1].source, "Del New Flash");
    EXPECT_EQ(changes[0].source, "stagetune-cli set");
    EXPECT_TRUE(HistoryProblem().empty()) << HistoryProblem();
}

TEST_F(HistoryTest, AParFileLoadIsRecordedAfterASnapshotOfTheBoardBeforeIt) {
    OpenBoardAsAtStartUp();
    // Read before the load, so the equality below proves that the snapshot was taken before the
    // file's first value reached the board.
    const ParamSet before = ReadBoardSet();
    const std::string path = testenv::Root() + "/load.par";
    testenv::WriteFile(path, "P050 4321\r\nP1125 2.5\r\n");
    ReadParamFile(std::fopen(path.c_str(), "r"));

    const std::vector<HistorySnapshot> snapshots = OpenHistory()->Snapshots(Serial());
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0].reason, ".par load");
    const std::optional<ParamSet> stored = OpenHistory()->SnapshotSet(snapshots[0].id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->values, before.values);
    // rfind() with position 0 tests only the beginning of the string, so this means "starts with".
    EXPECT_EQ(stored->versions.rfind("Firmware Version 0x", 0), 0u);

    const std::vector<HistoryChange> changes = AllChanges(Serial());
    ASSERT_EQ(changes.size(), 2u);
    // Newest first, so the file's first line is at index 1 and its second at index 0.
    EXPECT_EQ(changes[1].item, 50);
    EXPECT_EQ(changes[1].new_value, 4321);
    EXPECT_EQ(changes[0].item, 1125);
    for (const HistoryChange& change : changes) EXPECT_EQ(change.source, ".par load");
}

// The single snapshot holds 200. The moment after t1 is reached by undoing the change from 100 to
// 200; the moment after the third write by applying the change from 200 to 300 on top of it.
TEST_F(HistoryTest,
       TheStateAtAMomentIsRebuiltForwardFromTheSnapshotBeforeAndBackwardBeforeTheFirst) {
    OpenBoardAsAtStartUp();
    HistorySource source(kSourceApply);
    StoreParam(kP, 100);  // t1
    // The history clock runs on now_ms, so its value right after a write is a moment that includes
    // this write and not the next.
    const int64_t after_first = now_ms;
    StoreParam(kP, 200);  // t2
    TakeHistorySnapshot("Save To Flash");
    const int64_t at_snapshot = now_ms;
    StoreParam(kP, 300);
    const int64_t after_third = now_ms;
    StoreParam(kP, 400);

    std::string error;
    // Gives -1 when no state can be rebuilt, so one failure is reported and the remaining moments
    // are still checked.
    const auto at = [&](int64_t time_ms) {
        std::optional<ParamSet> set = OpenHistory()->StateAt(Serial(), time_ms, error);
        EXPECT_TRUE(set) << error;
        return set ? set->values[kP] : -1;
    };
    EXPECT_EQ(at(after_first), 100);  // before the first snapshot: changes undone
    EXPECT_EQ(at(at_snapshot), 200);  // the snapshot itself
    EXPECT_EQ(at(after_third), 300);  // snapshot plus the changes after it
    EXPECT_EQ(at(now_ms + 10000), 400);
    // The history is kept per serial number: another board's snapshots and changes are no help
    // here.
    EXPECT_EQ(OpenHistory()->StateAt(Serial() + 1, now_ms, error), std::nullopt);
    EXPECT_EQ(error, "No snapshot of this board is stored.");
}

TEST_F(HistoryTest, PastTheSizeCapTheChangesBeforeTheLastTwentySnapshotsGoWithALogLine) {
    OpenBoardAsAtStartUp();
    WriteStagetuneSetting("HistoryMaxMB", "1");
    HistorySource source(kSourceApply);
    HistoryDb& db = *OpenHistory();
    const std::string filler(2000, 'x');  // big sources fill the file quickly
    int64_t oldest_kept_snapshot = 0;
    // 25 rounds of 30 changes with 2000 characters each make 1.5 million characters, which is
    // above the cap of 1 MB.
    for (int round = 0; round < 25; ++round) {
        for (int i = 0; i < 30; ++i)
            db.RecordChange({0, Serial(), now_ms += 1000, kP, i, i + 1, filler});
        TakeHistorySnapshot("Save To Flash");
        // Of 25 snapshots the last 20 begin with round 5. The changes recorded before that one are
        // those of rounds 0 to 5, 6 * 30 = 180, the number in the log line below.
        if (round == 5) oldest_kept_snapshot = now_ms;
    }
    // Below the cap nothing would be removed, and the checks that follow would be pointless.
    ASSERT_GT(db.UsedBytes(), 1024 * 1024);
    TakeLog();
    // Fetched before the history is reset, then set again together with the clock, because the
    // reset starts the history afresh.
    const uint32_t serial = Serial();
    InitBoardHistory();  // reopened: the size is checked on open
    SetHistoryBoard(serial);
    SetHistoryClock([] { return now_ms += 1000; });
    HistoryDb& reopened = *OpenHistory();

    EXPECT_EQ(
        CountStarting(TakeLog(), "History: removed 180 changes older than the last 20 snapshots"),
        1);
    // The cap removes changes, not snapshots: the five older ones remain.
    EXPECT_EQ(reopened.Snapshots(Serial()).size(), 25u);
    std::string error;
    // One millisecond before the oldest of the twenty the needed changes are gone, so the state is
    // refused rather than rebuilt wrongly. From that snapshot on it works.
    EXPECT_FALSE(reopened.StateAt(Serial(), oldest_kept_snapshot - 1, error));
    EXPECT_TRUE(reopened.StateAt(Serial(), oldest_kept_snapshot, error)) << error;
}

// A store that cannot be used: the board write happens, the failure is
// logged once and kept for the History view.
struct Unusable {
    // Also becomes the last part of the test's name, so it may hold only letters and digits.
    const char* name;
    // A plain function pointer, so the lambdas given for it cannot capture. It runs before the
    // test's first parameter write.
    void (*spoil)();
    // Only a part of the message is compared, so the rest of the wording is free to change.
    const char* problem_part;
};

class UnusableHistoryTest : public HistoryTest, public testing::WithParamInterface<Unusable> {};

TEST_P(UnusableHistoryTest, TheBoardIsWrittenAndTheFailureReportedOnce) {
    OpenBoardAsAtStartUp();
    // Mode bits do not stop root, so the two chmod cases depend on ordinary permission checks
    // being in force before the store is spoilt.
    OrdinaryFilePermissions ordinary;
    GetParam().spoil();
    StoreParam(kP, 1111);
    StoreParam(kP + 1, 2222);

    EXPECT_EQ(BoardParam(kP), 1111);
    EXPECT_EQ(BoardParam(kP + 1), 2222);
    // Two writes fail to be recorded but a single line is logged, so a broken store does not flood
    // the log.
    EXPECT_EQ(CountStarting(TakeLog(), "History not stored: "), 1);
    EXPECT_NE(HistoryProblem().find(GetParam().problem_part), std::string::npos)
        << HistoryProblem();
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnusableHistoryTest,
    testing::Values(Unusable{"ReadOnlyFile",
                             [] {
                                 // Creates a valid database first, so that the failure comes from
                                 // the missing write permission and not from a missing or empty
                                 // file.
                                 RunSql("CREATE TABLE t(x)");
                                 chmod(HistoryPath().c_str(), 0400);
                             },
                             "read-only"},
                    Unusable{"ReadOnlyFolder",
                             [] {
                                 const std::string folder =
                                     HistoryPath().substr(0, HistoryPath().rfind('/'));
                                 // The folder has to exist before its mode can be changed. With
                                 // 0500 it can be entered and listed, but no file can be created
                                 // in it.
                                 std::filesystem::create_directories(folder);
                                 chmod(folder.c_str(), 0500);
                             },
                             "Permission denied"},
                    Unusable{"DamagedFile",
                             [] { testenv::WriteFile(HistoryPath(), std::string(4096, '\x5a')); },
                             "file is not a database"},
                    Unusable{"NewerSchema", [] { RunSql("PRAGMA user_version=99"); },
                             "newer stagetune"}),
    [](const testing::TestParamInfo<Unusable>& info) { return info.param.name; });

TEST_F(HistoryTest, AStoreLockedByAnotherProcessNeverStopsABoardWrite) {
    OpenBoardAsAtStartUp();
    // Opens the store before the child locks it, so the failure below arises while recording a
    // change and not while opening.
    ASSERT_NE(OpenHistory(), nullptr);
    // One pipe for each direction: the child reports on `ready` that its transaction is open, and
    // the parent lets it go through `release`.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = StartChildInTransaction(
        "BEGIN EXCLUSIVE", ready[1], [&](sqlite3*, const std::function<void()>& tell) {
            tell();
            char byte = 0;
            (void)!read(release[0], &byte, 1);  // holds the lock until released
        });
    ASSERT_GE(child, 0);
    char byte = 0;
    // Blocks until the child holds the lock. Without it the writes below could get in first and be
    // recorded.
    ASSERT_EQ(read(ready[0], &byte, 1), 1);

    StoreParam(kP, 1212);
    StoreParam(kP, 1313);
    EXPECT_EQ(BoardParam(kP), 1313);
    EXPECT_EQ(
        CountStarting(TakeLog(), "History not stored: recording a change: database is locked"), 1);

    (void)!write(release[1], &byte, 1);
    int status = 0;
    // Waits for the child to end, which frees the lock, before the next write is tried.
    waitpid(child, &status, 0);
    StoreParam(kP, 1414);  // the lock is gone: recorded again
    const std::vector<HistoryChange> changes = AllChanges(Serial());
    // The two writes made during the lock reached the board but are not added to the history
    // later.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].new_value, 1414);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

TEST_F(HistoryTest, AProcessKilledInTheMiddleOfAWriteLeavesTheStoreConsistent) {
    OpenBoardAsAtStartUp();
    StoreParam(kP, 5);  // one committed change before the child starts
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // Killed in the middle of a long transaction.
    const pid_t child = StartChildInTransaction(
        "BEGIN IMMEDIATE", ready[1], [](sqlite3* db, const std::function<void()>& tell) {
            // Never ends by itself and never commits, so the kill is certain to hit an open
            // transaction.
            for (int i = 0;; ++i) {
                sqlite3_exec(db,
                             "INSERT INTO changes(serial, time_ms, item, old_value, new_value,"
                             " source) VALUES(1, 1, 50, 0, 1, 'killed')",
                             nullptr, nullptr, nullptr);
                // Reports after 2001 rows, so a good amount of uncommitted data exists when the
                // signal arrives.
                if (i == 2000) tell();
            }
        });
    ASSERT_GE(child, 0);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // Confirms that the child died from the signal and did not leave early by another way, which
    // would make the checks below meaningless.
    EXPECT_TRUE(WIFSIGNALED(status));

    // Starts the history afresh, as a restarted program would, so the store left by the killed
    // process is opened anew.
    InitBoardHistory();
    EXPECT_EQ(QueryOne("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(QueryOne("SELECT count(*) FROM changes"), "1");  // the committed change only
    EXPECT_EQ(QueryOne("SELECT count(*) FROM changes WHERE source = 'killed'"), "0");
    // And the program goes on recording.
    SetHistoryBoard(1);
    EXPECT_TRUE(RecordBoardChange(1, 51, 0, 9, "Apply"));
    close(ready[0]);
    close(ready[1]);
}

TEST_F(HistoryTest, TheStoreIsCreatedOwnerOnlyWithItsSchemaVersion) {
    OpenBoardAsAtStartUp();
    StoreParam(kP, 77);
    struct stat info {};
    ASSERT_EQ(stat(HistoryPath().c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string folder = HistoryPath().substr(0, HistoryPath().rfind('/'));
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    // A folder also needs the execute bit, or even its owner could not reach the file inside.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(QueryOne("PRAGMA user_version"), std::to_string(HistoryDb::kSchemaVersion));
    // SQLite keeps write-ahead logging as a property of the database file, so the mode can be
    // asked for after the store was created.
    EXPECT_EQ(QueryOne("PRAGMA journal_mode"), "wal");
}
