/*
 * Checks that a process can claim four names, each backed by a locked file in the runtime folder,
 * and is told which of them another process holds. Child processes play the sibling program and
 * the other copy; they signal once they hold their locks, and only then does the parent try. The
 * guards outlast the call that takes them, so each test gives them back at its end.
 */
#include "infra/instance_guard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "infra/paths.h"
#include "tests/infra/process_helpers.h"

using infratest::Child;

namespace {

// Holds the guard file NAME the way a sibling program of the family does.
int HoldGuard(const char* name) {
    // The descriptor is returned open because closing it would drop the lock. LOCK_NB makes a held
    // file fail at once instead of blocking the test.
    int fd = open(RuntimeObjectPath(name).c_str(), O_RDWR | O_CREAT, 0600);
    return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? fd : -1;
}

// Probes from a child with its own open of the file, which conflicts even with a lock of this
// process. A lock the probe does get ends with it.
bool IsHeldElsewhere(const char* name) {
    Child probe([name](Child&) { return HoldGuard(name) >= 0 ? 0 : 1; });
    return probe.Wait() == 1;
}

class InstanceGuardTest : public testing::Test {
protected:
    void TearDown() override { ReleaseInstanceGuards(); }
};

TEST_F(InstanceGuardTest, TakesAllFourNamesInOrderWhenFree) {
    EXPECT_STREQ(kInstanceGuardNames[0], "AlderRunning");
    EXPECT_STREQ(kInstanceGuardNames[1], "BirchRunning");
    EXPECT_STREQ(kInstanceGuardNames[2], "CedarRunning");
    EXPECT_STREQ(kInstanceGuardNames[3], "DogwoodRunning");
    // A guard file left readable by others is made private again.
    close(open(RuntimeObjectPath("BirchRunning").c_str(), O_RDWR | O_CREAT, 0600));
    // The mode given to open counts only when the file is created, so the looser one is set
    // explicitly.
    chmod(RuntimeObjectPath("BirchRunning").c_str(), 0644);

    InstanceGuardResult result = AcquireInstanceGuards();
    EXPECT_FALSE(result.AnyConflict());
    for (const char* name : kInstanceGuardNames) {
        EXPECT_TRUE(IsHeldElsewhere(name)) << name;
        struct stat info;
        ASSERT_EQ(stat(RuntimeObjectPath(name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
    }
}

TEST_F(InstanceGuardTest, SiblingHoldingOneNameConflictsOnThatNameOnly) {
    Child sibling([](Child& self) {
        if (HoldGuard("CedarRunning") < 0) return 1;
        self.Signal();
        self.AwaitContinue();
        return 0;
    });
    ASSERT_TRUE(sibling.WaitForSignal());

    InstanceGuardResult result = AcquireInstanceGuards();
    EXPECT_TRUE(result.AnyConflict());
    // Index 2 is CedarRunning; a name held by someone else counts as a conflict, not as
    // unavailable.
    EXPECT_EQ(result.conflict, (std::array<bool, 4>{false, false, true, false}));
    EXPECT_EQ(result.unavailable, (std::array<bool, 4>{false, false, false, false}));
    // The names after the conflicting one were still taken.
    EXPECT_TRUE(IsHeldElsewhere("DogwoodRunning"));
    EXPECT_TRUE(IsHeldElsewhere("AlderRunning"));
    sibling.Continue();
    EXPECT_EQ(sibling.Wait(), 0);
}

TEST_F(InstanceGuardTest, SecondCopyConflictsOnEveryNameAndACrashedHolderLeavesNone) {
    Child first([](Child& self) {
        if (AcquireInstanceGuards().AnyConflict()) return 1;
        self.Signal();
        // Holds the guards until the parent kills it, so no release code runs.
        pause();
        return 0;
    });
    ASSERT_TRUE(first.WaitForSignal());
    InstanceGuardResult second = AcquireInstanceGuards();
    EXPECT_EQ(second.conflict, (std::array<bool, 4>{true, true, true, true}));

    first.Kill();  // the kernel drops a dead process's guards
    ReleaseInstanceGuards();
    EXPECT_FALSE(AcquireInstanceGuards().AnyConflict());
}

}  // namespace
