// The brvlog program end to end: started beside a writer, it shows every
// line on standard output, appends it to the -o file and cleans up on SIGTERM.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "infra/log_channel.h"
#include "infra/paths.h"
#include "tests/support/test_env.h"

extern char** environ;

namespace {

struct Spawned {
    pid_t pid = -1;
    std::string out_path;
};

Spawned Spawn(std::vector<std::string> args, const std::string& out_path) {
    Spawned run;
    run.out_path = out_path;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<char*> argv;
    args.insert(args.begin(), BRVLOG_PROGRAM);
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&run.pid, BRVLOG_PROGRAM, &actions, nullptr, argv.data(), environ) != 0) {
        run.pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

int ExitCode(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits (bounded) until CONDITION holds.
template <typename F>
bool Eventually(F condition) {
    for (int i = 0; i < 2000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

TEST(BrvlogProgram, PrintsEveryLineAppendsToTheFileAndRemovesItsSocketOnSigterm) {
    std::string root = testenv::Root();
    std::string socket_path = RuntimeObjectPath("Brevant Log");
    std::string file = root + "/trace.log";
    testenv::WriteFile(file, "earlier line\n");
    Spawned run = Spawn({"-o", file}, root + "/stdout.txt");
    ASSERT_GT(run.pid, 0);
    ASSERT_TRUE(Eventually([&] {
        struct stat info;
        return stat(socket_path.c_str(), &info) == 0;
    }));

    std::string expected;
    for (int i = 0; i < 300; ++i) {
        g_log << "Setting param " << 100 + i << " to " << 20 << "\n";
        expected += "Setting param " + std::to_string(100 + i) + " to 20\n";
    }
    ASSERT_TRUE(Eventually([&] { return testenv::ReadFile(run.out_path) == expected; }))
        << testenv::ReadFile(run.out_path);
    kill(run.pid, SIGTERM);
    EXPECT_EQ(ExitCode(run.pid), 0);
    EXPECT_EQ(testenv::ReadFile(file), "earlier line\n" + expected);
    EXPECT_FALSE(std::filesystem::exists(socket_path));
    g_log << "dropped again\n";
}

// A line that an overflow flush cut into pieces (the viewer was stopped, as
// with Ctrl+Z) is printed as one line, so a grep for it finds it.
TEST(BrvlogProgram, PrintsALineCutByAFlushAsOneLine) {
    std::string root = testenv::Root();
    std::string socket_path = RuntimeObjectPath("Brevant Log");
    Spawned run = Spawn({}, root + "/joined.txt");
    ASSERT_GT(run.pid, 0);
    ASSERT_TRUE(Eventually([&] {
        struct stat info;
        return stat(socket_path.c_str(), &info) == 0;
    }));
    kill(run.pid, SIGSTOP);
    const std::string filler(4977, 'f');
    g_log << filler << "\n";
    g_log << "Setting param " << 212 << " to " << 20 << "\n";  // flushed before the 20
    kill(run.pid, SIGCONT);
    const std::string expected = filler + "\nSetting param 212 to 20\n";
    EXPECT_TRUE(Eventually([&] { return testenv::ReadFile(run.out_path) == expected; }))
        << testenv::ReadFile(run.out_path).substr(filler.size());
    kill(run.pid, SIGTERM);
    EXPECT_EQ(ExitCode(run.pid), 0);
}

TEST(BrvlogProgram, ExplainsItsOptions) {
    std::string root = testenv::Root();
    Spawned help = Spawn({"-h"}, root + "/help.txt");
    EXPECT_EQ(ExitCode(help.pid), 0);
    EXPECT_NE(testenv::ReadFile(help.out_path).find("Usage: brvlog [-o FILE] [-h]"),
              std::string::npos);
    Spawned bad = Spawn({"-x"}, root + "/bad.txt");
    EXPECT_EQ(ExitCode(bad.pid), 2);
}

}  // namespace
