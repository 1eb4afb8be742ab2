#pragma once

#include <cstdint>
#include <string>

// A named, process-shared, robust and recursive mutex: the file NAME in the
// per-user runtime folder holds the mutex. Opened on first Acquire; a lock
// whose holder died counts as acquired. Released and closed at destruction.
// One object serves one thread at a time; each thread may use its own
// object on the same name.
class NamedLock {
public:
    NamedLock() = default;
    ~NamedLock();
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    // True when the mutex was obtained (also when it was abandoned), false
    // on time-out or when the mutex cannot be opened. Re-entrant: every
    // successful Acquire needs its own Release.
    bool Acquire(const std::string& name, uint32_t timeout_ms);
    void Release();

    // How many acquisitions this object holds (0 when free).
    int HeldCount() const { return held_; }

    struct Shared;

private:
    bool Open(const std::string& name);
    void Close();
    int Lock(uint32_t timeout_ms);
    void Repair();

    Shared* shared_ = nullptr;
    std::string name_;
    int held_ = 0;  // recursion depth of this object's own acquisitions
};
