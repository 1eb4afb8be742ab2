/*
 * Tests how the runtime and program folders are chosen from environment variables, created and
 * refused. Each test makes a scratch folder, points the variables at it through ScopedEnv and
 * compares the returned paths, file modes or reason texts. Because the environment and the umask
 * belong to the whole process, changes to them are undone within each test. The lock, instance
 * guards and log channel are used as well, to show how they behave when there is no usable runtime
 * folder.
 */
#include "infra/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "infra/instance_guard.h"
#include "infra/log_channel.h"
#include "infra/named_lock.h"
#include "tests/infra/process_helpers.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;
using infratest::MakeScratchFolder;
using infratest::ScopedEnv;

namespace {

// Returns 0 when the path cannot be read, so a missing folder fails a comparison with 0700. The
// mask 07777 keeps the set-id and sticky bits, so a stray one of those shows up too.
mode_t ModeOf(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(RuntimeDir, IsCreatedPrivateWithItsParentsWhateverTheUmask) {
    std::string dir = MakeScratchFolder("rt-create") + "/a/b/run";
    ScopedEnv env("BRV_RUNTIME_DIR", dir);
    // Under this umask a plain mkdir yields mode 0000 whatever mode it asks for, so the 0700
    // expected below cannot come from the mkdir argument alone. The old mask returns before the
    // checks, as files made later in this process would otherwise be unreadable.
    mode_t old_mask = umask(0777);
    std::string got = RuntimeDir();
    umask(old_mask);
    EXPECT_EQ(got, dir);
    EXPECT_EQ(ModeOf(dir), 0700u);
    EXPECT_EQ(RuntimeObjectPath("UFC_LOCK"), dir + "/UFC_LOCK");
    // A name that would climb out of the folder gives an empty path, as does an empty name.
    EXPECT_EQ(RuntimeObjectPath("../UFC_LOCK"), "");
    EXPECT_EQ(RuntimeObjectPath(""), "");
}

TEST(RuntimeDir, DefaultsToTheUserRuntimeFolder) {
    std::string xdg = MakeScratchFolder("rt-xdg");
    // BRV_RUNTIME_DIR wins over XDG_RUNTIME_DIR, so it has to be absent for the defaults to show.
    ScopedEnv unset("BRV_RUNTIME_DIR", std::nullopt);
    {
        ScopedEnv env("XDG_RUNTIME_DIR", xdg);
        EXPECT_EQ(RuntimeDir(), xdg + "/brevant");
    }
    // With both variables gone the path carries the effective user id: user 1000 gets
    // /tmp/brevant-1000.
    ScopedEnv no_xdg("XDG_RUNTIME_DIR", std::nullopt);
    EXPECT_EQ(RuntimeDirCandidate(), "/tmp/brevant-" + std::to_string(geteuid()));
}

// A folder that others can reach, a link or one that cannot be made at all
// is refused; everything built on it then fails softly.
TEST(RuntimeDir, RefusesUnsafeOrImpossibleFoldersAndUsersFailSoftly) {
    std::string root = MakeScratchFolder("rt-bad");
    std::string shared = root + "/shared";
    fs::create_directory(shared);
    chmod(shared.c_str(), 0750);
    std::string link = root + "/link";
    std::string target = root + "/target";
    fs::create_directory(target);
    // The link's target is itself private, so only the link can be the cause of the refusal.
    chmod(target.c_str(), 0700);
    fs::create_directory_symlink(target, link);
    testenv::WriteFile(root + "/file", "x");

    // In the third case a regular file stands where a parent folder is needed, so the folder
    // cannot be created.
    for (const std::string& dir : {shared, link, root + "/file/run"}) {
        ScopedEnv env("BRV_RUNTIME_DIR", dir);
        EXPECT_EQ(RuntimeDir(), "") << dir;
        EXPECT_EQ(RuntimeObjectPath("UFC_LOCK"), "") << dir;

        NamedLock lock;
        EXPECT_FALSE(lock.Acquire("UFC_LOCK", 10)) << dir;
        // Releasing after a failed Acquire has to be harmless, as callers may do it without
        // checking.
        lock.Release();

        InstanceGuardResult guards = AcquireInstanceGuards();
        for (size_t i = 0; i < kInstanceGuardNames.size(); ++i) {
            EXPECT_TRUE(guards.conflict[i] && guards.unavailable[i]) << dir;
        }
        ReleaseInstanceGuards();

        LogChannel log;
        // Nothing is asserted about the log: the test passes if writing without a folder simply
        // returns.
        log << "dropped\n";
        log.Printf("%d\n", 1);
    }
    EXPECT_EQ(ModeOf(shared), 0750u);  // refused, not changed
    EXPECT_TRUE(fs::is_empty(shared));
    EXPECT_TRUE(fs::is_empty(target));
}

TEST(ProgramDir, FollowsTheVariableThenTheExecutableFolder) {
    std::string dir = MakeScratchFolder("prog");
    {
        ScopedEnv env("BRV_PROGRAM_DIR", dir);
        EXPECT_EQ(ProgramDir(), dir);
    }
    ScopedEnv unset("BRV_PROGRAM_DIR", std::nullopt);
    std::string exe = fs::read_symlink("/proc/self/exe").parent_path().string();
    // The expected result depends on where the tests are installed: the executable's folder counts
    // only if it is writable, otherwise a folder below the settings base is expected to exist.
    if (access(exe.c_str(), W_OK) == 0) {
        EXPECT_EQ(ProgramDir(), exe);
    } else {
        EXPECT_EQ(ProgramDir(), SettingsBaseDir() + "/Brevant");
        EXPECT_TRUE(fs::is_directory(SettingsBaseDir() + "/Brevant"));
    }
}

// A relative value would name another folder in every working folder, so
// two copies started from different folders would share no guard and no
// lock: it is not used, and the user is told why.
TEST(RuntimeDir, RelativeVariableIsNotUsed) {
    std::string xdg = MakeScratchFolder("rt-relative");
    ScopedEnv runtime("XDG_RUNTIME_DIR", xdg);
    ScopedEnv relative("BRV_RUNTIME_DIR", "run/here");
    EXPECT_EQ(RuntimeDirCandidate(), xdg + "/brevant");
    EXPECT_EQ(RuntimeDir(), xdg + "/brevant");
    EXPECT_EQ(RuntimeDirVariableProblem(),
              "BRV_RUNTIME_DIR \"run/here\" is not an absolute path; the runtime folder " + xdg +
                  "/brevant is used instead");
    EXPECT_FALSE(fs::exists("run"));
    // This shadows the relative value while both objects live. Destruction runs in reverse, so
    // "run/here" comes back first and then the value from before the test.
    ScopedEnv absolute("BRV_RUNTIME_DIR", xdg + "/own");
    EXPECT_EQ(RuntimeDirVariableProblem(), "");
    EXPECT_EQ(RuntimeDir(), xdg + "/own");
}

TEST(RuntimeDir, RefusalNamesTheReason) {
    std::string root = MakeScratchFolder("rt-reason");
    std::string shared = root + "/shared";
    fs::create_directory(shared);
    // The mode is set explicitly because create_directory is subject to the umask.
    chmod(shared.c_str(), 0750);
    std::string target = root + "/target";
    fs::create_directory(target);
    chmod(target.c_str(), 0700);
    fs::create_directory_symlink(target, root + "/link");
    testenv::WriteFile(root + "/file", "x");
    struct Case {
        std::string dir;
        std::string reason;
    };
    // The last case is an acceptable folder, for which the reason must be empty.
    const Case cases[] = {
        {shared, "the runtime folder " + shared + " is refused: it is open to others (mode 0750)"},
        {root + "/link", "the runtime folder " + root + "/link is refused: it is a symbolic link"},
        {root + "/file/run",
         "the runtime folder " + root + "/file/run cannot be created: Not a directory"},
        {target, ""},
    };
    for (const Case& c : cases) {
        ScopedEnv env("BRV_RUNTIME_DIR", c.dir);
        EXPECT_EQ(RuntimeDirRefusal(), c.reason);
    }
}

}  // namespace
