/*
 * Takes one exclusive file lock per guard name without waiting, and keeps the open descriptors in
 * a process-wide list, because the locks last only while they stay open, until
 * ReleaseInstanceGuards closes them.
 */
#include "infra/instance_guard.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "infra/shared_file.h"

namespace {

// Open guard files of this process; never closed by the program itself.
std::vector<int>& HeldGuards() {
    static std::vector<int> held;
    return held;
}

enum class GuardState { Taken, Held, Unavailable };

GuardState TakeGuard(const char* name) {
    int fd = OpenRuntimeFile(name);
    if (fd < 0) return GuardState::Unavailable;
    int rc;
    do {
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // errno is read before close, which may change it. EWOULDBLOCK means the lock is held
        // through another open of the file; other errors count as unavailable.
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
