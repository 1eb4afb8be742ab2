#include "tests/infra/process_helpers.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "tests/support/test_env.h"

namespace infratest {

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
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

Child::Child(std::function<int(Child&)> body) {
    if (pipe(to_parent_) != 0 || pipe(to_child_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        close(to_parent_[0]);
        close(to_child_[1]);
        _exit(body(*this));
    }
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
    return read(to_parent_[0], &one, 1) == 1;
}

void Child::Continue() {
    char one = 1;
    [[maybe_unused]] ssize_t ignored = write(to_child_[1], &one, 1);
}

void Child::Kill() {
    if (pid_ <= 0 || reaped_) return;
    kill(pid_, SIGKILL);
    Wait();
}

int Child::Wait() {
    if (!reaped_ && pid_ > 0) {
        while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {}
        reaped_ = true;
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

std::string MakeScratchFolder(const std::string& name) {
    std::string path = testenv::Root() + "/" + name;
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    chmod(path.c_str(), 0700);
    return path;
}

}  // namespace infratest
