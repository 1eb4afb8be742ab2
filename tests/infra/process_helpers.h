#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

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

// A fresh private folder below the test scratch root.
std::string MakeScratchFolder(const std::string& name);

}  // namespace infratest
