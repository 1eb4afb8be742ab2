#include "infra/instance_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "infra/paths.h"

namespace {

// Open guard files of this process; never closed by the program itself.
std::vector<int>& HeldGuards() {
    static std::vector<int> held;
    return held;
}

enum class GuardState { Taken, Held, Unavailable };

GuardState TakeGuard(const char* name) {
    std::string path = RuntimeObjectPath(name);
    if (path.empty()) return GuardState::Unavailable;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return GuardState::Unavailable;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
        close(fd);
        return GuardState::Unavailable;
    }
    int rc;
    do {
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        bool held = errno == EWOULDBLOCK;
        close(fd);
        return held ? GuardState::Held : GuardState::Unavailable;
    }
    HeldGuards().push_back(fd);
    return GuardState::Taken;
}

}  // namespace

bool InstanceGuardResult::AnyConflict() const {
    for (bool c : conflict) {
        if (c) return true;
    }
    return false;
}

InstanceGuardResult AcquireInstanceGuards() {
    InstanceGuardResult result;
    for (size_t i = 0; i < kInstanceGuardNames.size(); ++i) {
        GuardState state = TakeGuard(kInstanceGuardNames[i]);
        result.conflict[i] = state != GuardState::Taken;
        result.unavailable[i] = state == GuardState::Unavailable;
    }
    return result;
}

void ReleaseInstanceGuards() {
    for (int fd : HeldGuards()) close(fd);
    HeldGuards().clear();
}
