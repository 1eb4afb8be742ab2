// The simulated board shared by the user's processes. The test process
// itself never touches the driver: every board user is a forked child that
// joins the shared board of the test's own runtime folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>

#include "controller/qbc140.h"
#include "infra/named_lock.h"
#include "sim/qbcsim.h"
#include "tests/infra/process_helpers.h"
#include "tests/sim/shared_board_fixture.h"
#include "tests/support/test_env.h"

namespace {

using infratest::Child;

// A read that stores nothing leaves -1, which differs from every value these tests compare against
// (20, 77, 31, 32 and 44), so a failed read cannot pass for a match.
int32_t ParamOf(int number) {
    int32_t value = -1;
    QBC_GetParam(0, number, &value);
    return value;
}

// Polls the board (real time) until DONE or five seconds have passed.
bool Eventually(const std::function<bool()>& done) {
    // The steady clock keeps the limit at five seconds even if the system time is set meanwhile.
    // The loop asks again without a pause, so DONE should be cheap and must bear being called many
    // times.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
    }
    return false;
}

using SharedBoard = SharedBoardTest;

TEST_F(SharedBoard, AValueSetByOneProgramIsReadByTheNextAfterTheFirstEnded) {
    // Each child reports through its exit code: 0 is success, and the other numbers tell which
    // step failed. Here 1 means a driver call was refused and 2 that the child was not on the
    // shared board, where the value could not have reached the next program.
    Child first(Body([](Child&) {
        if (QBC_OpenDrv() != 1 || QBC_SetParam(0, 60, 20) != 1) return 1;
        QBC_CloseDrv();
        return qbcsim_board_shared() == 1 ? 0 : 2;
    }));
    // The first process must have ended before the second starts; otherwise the test would only
    // show two live programs sharing a value, not that the board outlasts its user.
    ASSERT_EQ(first.Wait(), 0);
    Child second(Body([](Child&) { return ParamOf(60) == 20 ? 0 : 1; }));
    EXPECT_EQ(second.Wait(), 0);
}

TEST_F(SharedBoard, AMoveStartedByOneIsSeenRunningByTheOther) {
    // The mover starts a long move and then blocks in AwaitContinue without further driver calls,
    // so any progress the watcher sees was not driven by the mover.
    Child mover(Body([](Child& self) {
        if (QBC_SetAxisPos(0, 0, 100000) != 1) return 1;
        self.Signal();
        self.AwaitContinue();
        return 0;
    }));
    // Without this wait the watcher could look before the move was commanded and fail with code 1.
    ASSERT_TRUE(mover.WaitForSignal());
    Child watcher(Body([](Child&) {
        uint8_t status = 0, error = 0;
        QBC_GetAxisStatus(0, 0, &status, &error);
        if (!(status & QBC_AXIS_MOVE_RUNNING)) return 1;
        // The board's time runs without the mover polling it.
        return Eventually([] {
            // 1000 counts is a hundredth of the commanded 100000: enough to prove motion, and
            // reached long before the move ends.
            int32_t position = 0;
            QBC_GetAxisPosValue(0, 0, &position);
            return position > 1000;
        })
                   ? 0
                   : 2;
    }));
    EXPECT_EQ(watcher.Wait(), 0);
    // The mover is let go only after the watcher has finished, so it stays alive, holding its
    // place on the board, during the whole observation.
    mover.Continue();
    EXPECT_EQ(mover.Wait(), 0);
}

TEST_F(SharedBoard, UfcLockHeldByOneMakesTheOtherWaitForItsWork) {
    // The holder sets parameter 60 to 77 only after Continue and before Release. A waiter that
    // gets the lock and still reads another value therefore got in too early, which is its exit
    // code 3.
    Child holder(Body([](Child& self) {
        NamedLock lock;
        if (!lock.Acquire("UFC_LOCK", 0)) return 1;
        self.Signal();
        self.AwaitContinue();
        QBC_SetParam(0, 60, 77);
        lock.Release();
        return 0;
    }));
    ASSERT_TRUE(holder.WaitForSignal());
    Child waiter(Body([](Child& self) {
        NamedLock lock;
        // With a timeout of 0 the attempt must fail at once while the holder has the lock; success
        // here means the lock does not exclude other processes.
        if (lock.Acquire("UFC_LOCK", 0)) return 1;
        self.Signal();
        if (!lock.Acquire("UFC_LOCK", 10000)) return 2;
        // The holder's work is done by the time the lock is ours.
        return ParamOf(60) == 77 ? 0 : 3;
    }));
    // The waiter has to report its refused first attempt before the holder is let go. In the other
    // order the holder might already have released the lock, and that attempt would succeed.
    ASSERT_TRUE(waiter.WaitForSignal());
    holder.Continue();
    EXPECT_EQ(holder.Wait(), 0);
    EXPECT_EQ(waiter.Wait(), 0);
}

TEST_F(SharedBoard, AProgramKilledWhileHoldingTheBoardLeavesItToTheOthers) {
    Child victim(Body([](Child& self) {
        QBC_SetParam(0, 60, 31);
        // The victim takes the board's lock and never gives it back. The parameter is written
        // before that, so the survivor can check both that the value is kept and that the lock no
        // longer blocks it.
        qbcsim_lock_board();
        self.Signal();
        self.AwaitContinue();
        return 0;
    }));
    ASSERT_TRUE(victim.WaitForSignal());
    victim.Kill();
    Child survivor(Body([](Child&) {
        if (ParamOf(60) != 31) return 1;
        return QBC_SetParam(0, 60, 32) == 1 && ParamOf(60) == 32 ? 0 : 2;
    }));
    EXPECT_EQ(survivor.Wait(), 0);
}

TEST_F(SharedBoard, ABoardLeftByAKilledProgramIsNotListedAsInUse) {
    Child victim(Body([](Child& self) {
        QBC_OpenDrv();
        self.Signal();
        self.AwaitContinue();
        return 0;
    }));
    ASSERT_TRUE(victim.WaitForSignal());
    const int victim_pid = victim.pid();
    // This lister is the counter-check: it must find the living victim with its driver open.
    // Without it, the later search would also pass if the user list were simply always empty.
    Child lister(Body([victim_pid](Child& self) {
        self.AwaitContinue();
        int pid = 0, open = 0;
        bool listed = false;
        // Entries are read by rising index until the call returns 0. Null is passed for the
        // details that are not wanted.
        for (size_t i = 0; qbcsim_board_user(i, &pid, nullptr, 0, nullptr, &open); ++i) {
            listed = listed || (pid == victim_pid && open == 1);
        }
        return listed ? 0 : 1;
    }));
    lister.Continue();
    EXPECT_EQ(lister.Wait(), 0);
    victim.Kill();
    Child after(Body([victim_pid](Child&) {
        int pid = 0;
        // Here the pid alone counts, whatever the open flag says: the killed program must be gone
        // from the list, not just marked as closed.
        for (size_t i = 0; qbcsim_board_user(i, &pid, nullptr, 0, nullptr, nullptr); ++i) {
            if (pid == victim_pid) return 1;
        }
        return 0;
    }));
    EXPECT_EQ(after.Wait(), 0);
}

// A shared state that is damaged or not ours is left alone: the program
// says so and works on a board of its own.
struct BadState {
    const char* name;
    // Called with the path of a valid board file that another process has just made; it changes
    // that file in one respect.
    std::function<void(const std::string& path)> spoil;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadState. Without it a failure would print the raw bytes of the parameter.
void PrintTo(const BadState& state, std::ostream* out) { *out << state.name; }

class SharedBoardRefusal : public SharedBoardTest, public testing::WithParamInterface<BadState> {};

TEST_P(SharedBoardRefusal, IsNotUsedAndStaysUntouched) {
    Child maker(Body([](Child&) { return QBC_SetParam(0, 60, 20) == 1 ? 0 : 1; }));
    ASSERT_EQ(maker.Wait(), 0);
    const std::string path = RuntimeDir() + "/qbcsim-board";
    GetParam().spoil(path);
    // Taken after the spoiling, so the later comparison shows only what the user process did to
    // the file.
    const std::string before = testenv::ReadFile(path);
    const std::string errors = RuntimeDir() + "/errors.txt";
    Child user(Body([errors](Child&) {
        // Only the child's stderr is redirected; the test's own output is unaffected. The flush
        // below puts the message in the file before the parent reads it.
        if (!std::freopen(errors.c_str(), "w", stderr)) return 3;
        bool works = QBC_SetParam(0, 60, 44) == 1 && ParamOf(60) == 44;
        std::fflush(stderr);
        if (!works) return 1;
        return qbcsim_board_shared() == 0 ? 0 : 2;
    }));
    EXPECT_EQ(user.Wait(), 0);
    EXPECT_EQ(testenv::ReadFile(path), before);
    EXPECT_NE(testenv::ReadFile(errors).find("the shared simulated board is not used"),
              std::string::npos)
        << testenv::ReadFile(errors);
}

// Replaces four bytes in host byte order and leaves the rest as it was. The file is not created if
// missing. The function returns void because the ASSERT macros need that.
void Overwrite(const std::string& path, off_t offset, uint32_t word) {
    int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, &word, sizeof word, offset), static_cast<ssize_t>(sizeof word));
    close(fd);
}

// The last lambda turns the name of each state into the test's suffix, as in
// DamagedOrForeign/SharedBoardRefusal.IsNotUsedAndStaysUntouched/WrongSize. Names must therefore
// be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    DamagedOrForeign, SharedBoardRefusal,
    testing::Values(
        BadState{"WrongSize",
                 [](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), 100), 0); }},
        BadState{"WrongVersion", [](const std::string& path) { Overwrite(path, 4, 0x7777); }},
        BadState{"NotABoard", [](const std::string& path) { Overwrite(path, 0, 0x12345678); }},
        BadState{"OpenToOthers",
                 [](const std::string& path) { ASSERT_EQ(chmod(path.c_str(), 0644), 0); }},
        BadState{"PlantedLink",
                 [](const std::string& path) {
                     // The link leads to the intact board, so its contents give no ground for
                     // refusal; only the link itself does.
                     const std::string target = path + ".elsewhere";
                     ASSERT_EQ(rename(path.c_str(), target.c_str()), 0);
                     ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
                 }}),
    [](const testing::TestParamInfo<BadState>& info) { return std::string(info.param.name); });

}  // namespace
