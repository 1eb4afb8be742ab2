#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace infratest {

// Sets (or with nullopt unsets) an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// A forked child process that runs BODY and then _exits with its result.
// The child can report that it reached a point with Signal(); the parent
// waits for it with WaitForSignal() and may tell the child to go on with
// Continue(), which the child awaits with AwaitContinue().
class Child {
public:
    explicit Child(std::function<int(Child&)> body);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // In the child.
    void Signal();
    void AwaitContinue();

    // In the parent.
    bool WaitForSignal();
    void Continue();
    void Kill();  // SIGKILL, then reaps the child
    int Wait();   // exit code; -1 when killed by a signal
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int to_parent_[2] = {-1, -1};
    int to_child_[2] = {-1, -1};
    bool reaped_ = false;
    int status_ = 0;
};

// A program started directly (no shell) with its standard output in a file.
// Whatever the test's outcome, the program is killed and reaped when this
// goes, so a failed test leaves no process behind.
class SpawnedProgram {
public:
    struct Options {
        std::string stdout_path = {};               // required
        std::string stderr_path = {};               // empty: the test's own
        std::vector<std::string> environment = {};  // "NAME=value", replacing the test's
    };

    SpawnedProgram(const std::string& program, const std::vector<std::string>& args,
                   const Options& options);
    ~SpawnedProgram();
    SpawnedProgram(const SpawnedProgram&) = delete;
    SpawnedProgram& operator=(const SpawnedProgram&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    void Signal(int signal_number);
    // Waits at most `limit` for the program to end; its exit code, or -1 when
    // it ended by a signal or had to be killed at the end of the wait.
    int Wait(std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    void Reap(bool block);

    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};

// The calling thread's id, for WaitUntilBlocked from another thread.
pid_t CurrentThreadId();

// Waits until thread `tid` of this process sleeps in a blocking call (the
// kernel reports it in state S): the moment a test may act "while it
// waits". False when it did not block within `limit`.
bool WaitUntilBlocked(pid_t tid, std::chrono::milliseconds limit = std::chrono::seconds(20));

// A fresh private folder below the test scratch root.
std::string MakeScratchFolder(const std::string& name);

}  // namespace infratest
