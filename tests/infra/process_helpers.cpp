/*
 * Helpers for tests that need a second process, a changed environment or a thread known to be
 * asleep. Child forks the test itself and keeps in step with it through two pipes, one for each
 * direction, while SpawnedProgram starts an executable with its output sent to files. Both store
 * the wait status once the process is reaped and send no signal afterwards, because the system may
 * give the process id to another process.
 */
#include "tests/infra/process_helpers.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/test_env.h"

extern char** environ;

namespace infratest {

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied before the change, since setenv may invalidate the pointer from
    // getenv. An empty old_ means the variable was unset, which differs from set but empty.
    if (const char* old = getenv(name)) old_ = old;
    if (value) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    if (old_) {
        setenv(name_.c_str(), old_->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

// The pipes must exist before fork so that both processes inherit them. The child leaves through
// _exit, which skips exit handlers and the flushing of stdio buffers copied from the parent, so
// that output is not written twice.
Child::Child(std::function<int(Child&)> body) {
    if (pipe(to_parent_) != 0 || pipe(to_child_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        close(to_parent_[0]);
        close(to_child_[1]);
        _exit(body(*this));
    }
    // A pipe reports end of file only when all its write ends are closed. If the parent kept this
    // one, WaitForSignal would hang on a child that died before signalling.
    close(to_parent_[1]);
    close(to_child_[0]);
    to_parent_[1] = to_child_[0] = -1;
}

Child::~Child() {
    if (pid_ > 0 && !reaped_) Kill();
    for (int fd : {to_parent_[0], to_child_[1]}) {
        if (fd >= 0) close(fd);
    }
}

void Child::Signal() {
    char one = 1;
    [[maybe_unused]] ssize_t ignored = write(to_parent_[1], &one, 1);
}

void Child::AwaitContinue() {
    char one;
    [[maybe_unused]] ssize_t ignored = read(to_child_[0], &one, 1);
}

bool Child::WaitForSignal() {
    char one;
    // A read of 0 bytes means the child ended without a signal, which gives false.
    return read(to_parent_[0], &one, 1) == 1;
}

void Child::Continue() {
    char one = 1;
    [[maybe_unused]] ssize_t ignored = write(to_child_[1], &one, 1);
}

void Child::Kill() {
    // The guard matters: kill with -1 would signal every process this user may signal, and 0 the
    // whole process group.
    if (pid_ <= 0 || reaped_) return;
    kill(pid_, SIGKILL);
    Wait();
}

// Reaps at most once and keeps the status, so later calls return the same result. An interrupted
// waitpid is repeated.
int Child::Wait() {
    if (!reaped_ && pid_ > 0) {
        while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {}
        reaped_ = true;
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

namespace {

// Cuts at the first "=", so "A=b=c" gives "A"; an entry without one is returned whole.
std::string VariableName(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// The test's environment with the given "NAME=value" entries put in place.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& overrides) {
    std::vector<std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        const std::string name = VariableName(*entry);
        bool replaced = false;
        for (const std::string& o : overrides) replaced = replaced || VariableName(o) == name;
        // An overridden entry is dropped rather than left beside the new one, because with
        // duplicate names it is uncertain which one getenv finds.
        if (!replaced) merged.emplace_back(*entry);
    }
    merged.insert(merged.end(), overrides.begin(), overrides.end());
    return merged;
}

// The pointers borrow the strings' storage, so the strings must stay alive and unchanged until the
// spawn is done. The closing null pointer marks the end of the array.
std::vector<char*> PointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

SpawnedProgram::SpawnedProgram(const std::string& program, const std::vector<std::string>& args,
                               const Options& options) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    constexpr int kOutput = O_WRONLY | O_CREAT | O_TRUNC;
    // These opens are carried out in the new process, so the test's own output stays where it is.
    posix_spawn_file_actions_addopen(&actions, 1, options.stdout_path.c_str(), kOutput, 0600);
    if (!options.stderr_path.empty()) {
        posix_spawn_file_actions_addopen(&actions, 2, options.stderr_path.c_str(), kOutput, 0600);
    }
    std::vector<std::string> argv_strings{program};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<std::string> env_strings = MergedEnvironment(options.environment);
    std::vector<char*> argv = PointersTo(argv_strings);
    std::vector<char*> envp = PointersTo(env_strings);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
        // After a failed spawn the content of pid_ is unspecified; -1 makes started() false.
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
}

SpawnedProgram::~SpawnedProgram() {
    if (!started() || reaped_) return;
    kill(pid_, SIGKILL);
    Reap(true);
}

void SpawnedProgram::Signal(int signal_number) {
    if (started() && !reaped_) kill(pid_, signal_number);
}

// Without blocking, waitpid returns 0 while the program still runs; neither branch applies then
// and reaped_ stays false.
void SpawnedProgram::Reap(bool block) {
    pid_t result;
    do {
        result = waitpid(pid_, &status_, block ? 0 : WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == pid_) reaped_ = true;
    if (result < 0) {  // not our child any more: nothing is left to wait for
        status_ = -1;  // counts as not exited
        reaped_ = true;
    }
}

// Polls every 5 ms against a steady clock, which changes to the system time do not affect. A limit
// of zero skips the loop, so a program not yet reaped is killed at once and gives -1.
int SpawnedProgram::Wait(std::chrono::milliseconds limit) {
    if (!started()) return -1;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!reaped_ && std::chrono::steady_clock::now() < deadline) {
        Reap(false);
        if (!reaped_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!reaped_) {
        kill(pid_, SIGKILL);
        Reap(true);
        return -1;
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

pid_t CurrentThreadId() { return gettid(); }

namespace {
// The state letter of /proc/self/task/<tid>/stat (after the name's ")").
char ThreadState(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::stringstream text;
    text << stat.rdbuf();
    const std::string line = text.str();
    // The name may itself contain ")", so the last one counts: in "42 (a) b) S 1" it is at index 8
    // and the state at index 10.
    const size_t end_of_name = line.rfind(')');
    return end_of_name == std::string::npos || end_of_name + 2 >= line.size()
               ? '?'
               : line[end_of_name + 2];
}
}  // namespace

bool WaitUntilBlocked(pid_t tid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // A thread that has ended reads as '?', so the wait runs to its limit. State S tells only that
    // the thread sleeps, not in which call.
    while (ThreadState(tid) != 'S') {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

std::string MakeScratchFolder(const std::string& name) {
    std::string path = testenv::Root() + "/" + name;
    // Leftovers of an earlier use of the same name go first, so the folder starts empty.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    chmod(path.c_str(), 0700);
    return path;
}

}  // namespace infratest
