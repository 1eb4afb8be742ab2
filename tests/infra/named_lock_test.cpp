#include "infra/named_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "infra/clock.h"
#include "infra/named_lock_file.h"
#include "infra/paths.h"
#include "tests/infra/process_helpers.h"
#include "tests/support/test_env.h"

using infratest::Child;

namespace {

// Exit code of a child that tries the lock once: 0 obtained, 1 not.
int TryInChild(const char* name, uint32_t timeout_ms) {
    Child child([&](Child&) {
        NamedLock lock;
        return lock.Acquire(name, timeout_ms) ? 0 : 1;
    });
    return child.Wait();
}

// A child that takes the lock, reports it and holds it until told to go on
// (then releases it) or until it is killed.
Child HoldingChild(const char* name) {
    return Child([name](Child& self) {
        NamedLock lock;
        if (!lock.Acquire(name, 0)) return 1;
        self.Signal();
        self.AwaitContinue();
        lock.Release();
        return 0;
    });
}

class NamedLockTest : public testing::Test {
protected:
    void TearDown() override { UseRealClock(); }
};

TEST_F(NamedLockTest, ExcludesOtherProcessesAndIsReentrantForTheHolder) {
    NamedLock lock;
    ASSERT_TRUE(lock.Acquire("UFC_LOCK", 1000));
    EXPECT_TRUE(lock.Acquire("UFC_LOCK", 0));
    EXPECT_EQ(lock.HeldCount(), 2);
    EXPECT_EQ(TryInChild("UFC_LOCK", 0), 1);
    {
        // Another object of the holding thread gets it too; another thread does not.
        NamedLock same_thread;
        EXPECT_TRUE(same_thread.Acquire("UFC_LOCK", 0));
        bool other_thread_got_it = true;
        std::thread([&] {
            NamedLock other;
            other_thread_got_it = other.Acquire("UFC_LOCK", 0);
        }).join();
        EXPECT_FALSE(other_thread_got_it);
    }
    lock.Release();
    EXPECT_EQ(TryInChild("UFC_LOCK", 0), 1);  // still held once
    lock.Release();
    EXPECT_EQ(lock.HeldCount(), 0);
    EXPECT_EQ(TryInChild("UFC_LOCK", 0), 0);
    lock.Release();  // releasing more than held is harmless
    EXPECT_EQ(TryInChild("UFC_LOCK", 0), 0);
}

TEST_F(NamedLockTest, FileIsPrivateToTheUser) {
    NamedLock lock;
    ASSERT_TRUE(lock.Acquire("ZOOM_LOCK", 0));
    struct stat info;
    ASSERT_EQ(stat(RuntimeObjectPath("ZOOM_LOCK").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(NamedLockTest, TimesOutInVirtualTimeUnderTheManualClock) {
    Child holder = HoldingChild("UFC_LOCK");
    ASSERT_TRUE(holder.WaitForSignal());
    UseManualClock(1000);
    NamedLock lock;
    EXPECT_FALSE(lock.Acquire("UFC_LOCK", 1000));
    EXPECT_EQ(TickCount64(), 2000u);
    EXPECT_EQ(lock.HeldCount(), 0);
    holder.Continue();
    EXPECT_EQ(holder.Wait(), 0);
    EXPECT_TRUE(lock.Acquire("UFC_LOCK", 1000));
    EXPECT_EQ(TickCount64(), 2000u);  // a free lock costs no time
}

TEST_F(NamedLockTest, RealClockWaitTimesOutAndAlsoObtainsALockFreedDuringTheWait) {
    Child holder = HoldingChild("UFC_LOCK");
    ASSERT_TRUE(holder.WaitForSignal());
    NamedLock lock;
    EXPECT_FALSE(lock.Acquire("UFC_LOCK", 20));
    // Freed once this thread sleeps in the next wait.
    const pid_t waiting = infratest::CurrentThreadId();
    std::thread releaser([&] {
        EXPECT_TRUE(infratest::WaitUntilBlocked(waiting));
        holder.Continue();
    });
    EXPECT_TRUE(lock.Acquire("UFC_LOCK", 60000));
    releaser.join();
    EXPECT_EQ(holder.Wait(), 0);
}

TEST_F(NamedLockTest, LockOfAKilledHolderCountsAsAcquiredAndStaysUsable) {
    Child holder = HoldingChild("UFC_LOCK");
    ASSERT_TRUE(holder.WaitForSignal());
    holder.Kill();
    NamedLock lock;
    EXPECT_TRUE(lock.Acquire("UFC_LOCK", 1000));
    EXPECT_EQ(TryInChild("UFC_LOCK", 0), 1);
    lock.Release();
    EXPECT_EQ(TryInChild("UFC_LOCK", 0), 0);
}

TEST_F(NamedLockTest, DestructionReleasesEveryHoldOfTheObject) {
    {
        NamedLock lock;
        ASSERT_TRUE(lock.Acquire("UFC_LOCK", 0));
        ASSERT_TRUE(lock.Acquire("UFC_LOCK", 0));
    }
    EXPECT_EQ(TryInChild("UFC_LOCK", 0), 0);
}

TEST_F(NamedLockTest, StaleOrForeignFilesNeverBlockTheNextStart) {
    // Random bytes where the lock should be.
    testenv::WriteFile(RuntimeObjectPath("GARBAGE_LOCK"), std::string(300, '\x5a'));
    NamedLock garbage;
    EXPECT_TRUE(garbage.Acquire("GARBAGE_LOCK", 100));

    // A lock file from an earlier boot whose mutex still names an owner the
    // kernel never saw die.
    {
        NamedLock make;
        ASSERT_TRUE(make.Acquire("BOOT_LOCK", 0));
    }
    int fd = open(RuntimeObjectPath("BOOT_LOCK").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    void* address =
        mmap(nullptr, sizeof(NamedLock::Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ASSERT_NE(address, MAP_FAILED);
    auto* shared = static_cast<NamedLock::Shared*>(address);
    std::strcpy(shared->boot_id, "an-earlier-boot");
    shared->mutex.__data.__lock = 0x3fffffff;  // owner thread id, not marked dead
    shared->mutex.__data.__count = 1;
    shared->mutex.__data.__owner = 0x3fffffff;
    munmap(address, sizeof(NamedLock::Shared));
    close(fd);
    NamedLock after_boot;
    EXPECT_TRUE(after_boot.Acquire("BOOT_LOCK", 100));
}

TEST_F(NamedLockTest, FileOfAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to hand a file to another user";
    std::string path = RuntimeObjectPath("FOREIGN_LOCK");
    testenv::WriteFile(path, "");
    ASSERT_EQ(chown(path.c_str(), 54321, 54321), 0);
    NamedLock lock;
    EXPECT_FALSE(lock.Acquire("FOREIGN_LOCK", 10));
}

// Processes that open a new lock file at the same moment share one mutex:
// increments under it are never lost.
TEST_F(NamedLockTest, ProcessesRacingOnANewFileShareOneMutex) {
    constexpr int kProcesses = 6;
    constexpr int kRounds = 300;
    auto* counter = static_cast<volatile int*>(
        mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(counter, MAP_FAILED);
    *counter = 0;
    std::vector<std::unique_ptr<Child>> children;
    for (int p = 0; p < kProcesses; ++p) {
        children.push_back(std::make_unique<Child>([counter](Child& self) {
            self.AwaitContinue();
            NamedLock lock;
            for (int i = 0; i < kRounds; ++i) {
                if (!lock.Acquire("RACE_LOCK", 10000)) return 1;
                int seen = *counter;
                sched_yield();
                *counter = seen + 1;
                lock.Release();
            }
            return 0;
        }));
    }
    for (auto& child : children) child->Continue();
    for (auto& child : children) EXPECT_EQ(child->Wait(), 0);
    EXPECT_EQ(*counter, kProcesses * kRounds);
    munmap(const_cast<int*>(counter), sizeof(int));
}

TEST_F(NamedLockTest, ObjectMovesToAnotherNameOnlyWhenFree) {
    NamedLock lock;
    ASSERT_TRUE(lock.Acquire("UFC_LOCK", 0));
    EXPECT_FALSE(lock.Acquire("ZOOM_LOCK", 0));
    lock.Release();
    EXPECT_TRUE(lock.Acquire("ZOOM_LOCK", 0));
    EXPECT_EQ(TryInChild("ZOOM_LOCK", 0), 1);
    EXPECT_EQ(TryInChild("UFC_LOCK", 0), 0);
}

}  // namespace
