#include "infra/named_lock.h"

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "infra/clock.h"
#include "infra/named_lock_file.h"
#include "infra/shared_file.h"

namespace {

// A manual-clock wait advances virtual time by this step after each real
// attempt of kManualStepRealNs, so a holder in another process still gets
// to run while a long virtual wait passes quickly.
constexpr uint32_t kManualStepMs = 1;
constexpr long kManualStepRealNs = 100 * 1000;

bool IsReady(const void* address) {
    auto* shared = static_cast<const NamedLock::Shared*>(address);
    return shared->magic.load(std::memory_order_acquire) == kNamedLockMagic &&
           shared->layout_size == sizeof(NamedLock::Shared) &&
           std::strncmp(shared->boot_id, BootId(), sizeof shared->boot_id) == 0;
}

void Initialise(void* address) {
    auto* shared = static_cast<NamedLock::Shared*>(address);
    shared->magic.store(0, std::memory_order_relaxed);
    InitialiseRobustMutex(&shared->mutex);
    shared->layout_size = sizeof(NamedLock::Shared);
    std::memset(shared->boot_id, 0, sizeof shared->boot_id);
    std::strncpy(shared->boot_id, BootId(), sizeof shared->boot_id - 1);
    shared->magic.store(kNamedLockMagic, std::memory_order_release);
}

timespec MonotonicDeadline(uint32_t timeout_ms, long extra_ns = 0) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long ns = now.tv_nsec + static_cast<long long>(timeout_ms % 1000) * 1000000 + extra_ns;
    now.tv_sec += timeout_ms / 1000 + ns / 1000000000;
    now.tv_nsec = static_cast<long>(ns % 1000000000);
    return now;
}

// Under the manual clock the wait is measured in virtual time.
int ManualClockWait(pthread_mutex_t* mutex, uint32_t timeout_ms) {
    uint64_t deadline = TickCount64() + timeout_ms;
    for (;;) {
        timespec step = MonotonicDeadline(0, kManualStepRealNs);
        int rc = pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &step);
        if (rc != ETIMEDOUT) return rc;
        if (TickCount64() >= deadline) return ETIMEDOUT;
        AdvanceClock(kManualStepMs);
    }
}

}  // namespace

NamedLock::~NamedLock() { Close(); }

bool NamedLock::Open(const std::string& name) {
    if (shared_ && name == name_) return true;
    if (shared_) {
        if (held_ > 0) return false;  // still holding the other name
        Close();
    }
    shared_ = static_cast<Shared*>(MapRuntimeFile(name, sizeof(Shared), IsReady, Initialise));
    if (shared_) name_ = name;
    return shared_ != nullptr;
}

void NamedLock::Close() {
    while (held_ > 0) Release();
    UnmapRuntimeFile(shared_, sizeof(Shared));
    shared_ = nullptr;
    name_.clear();
}

int NamedLock::Lock(uint32_t timeout_ms) {
    int rc = pthread_mutex_trylock(&shared_->mutex);
    if (rc != EBUSY || timeout_ms == 0) return rc;
    if (IsManualClock()) return ManualClockWait(&shared_->mutex, timeout_ms);
    timespec deadline = MonotonicDeadline(timeout_ms);
    return pthread_mutex_clocklock(&shared_->mutex, CLOCK_MONOTONIC, &deadline);
}

// A mutex left unrecoverable (unlocked by a program that did not mark it
// consistent after its owner died) can never be locked again; it is
// initialised afresh under the file's flock.
void NamedLock::Repair() {
    WithRuntimeFileLocked(
        name_,
        [](void* context) {
            auto* shared = static_cast<Shared*>(context);
            int rc = pthread_mutex_trylock(&shared->mutex);
            if (rc == ENOTRECOVERABLE) {
                Initialise(shared);
                return;
            }
            if (rc == EOWNERDEAD) pthread_mutex_consistent(&shared->mutex);
            if (rc == 0 || rc == EOWNERDEAD) pthread_mutex_unlock(&shared->mutex);
        },
        shared_);
}

bool NamedLock::Acquire(const std::string& name, uint32_t timeout_ms) {
    if (!Open(name)) return false;
    int rc = Lock(timeout_ms);
    if (rc == ENOTRECOVERABLE) {
        Repair();
        rc = Lock(timeout_ms);
    }
    if (rc == EOWNERDEAD) {
        pthread_mutex_consistent(&shared_->mutex);
        rc = 0;
    }
    if (rc != 0) return false;
    ++held_;
    return true;
}

void NamedLock::Release() {
    if (!shared_ || held_ == 0) return;
    --held_;
    pthread_mutex_unlock(&shared_->mutex);
}
