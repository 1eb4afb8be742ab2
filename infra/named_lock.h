#pragma once

#include <cstdint>
#include <string>

// A named, process-shared, robust and recursive mutex: the file NAME in the
// per-user runtime folder holds the mutex. Opened on first Acquire; a lock
// whose holder died counts as acquired. Released and closed at destruction.
class NamedLock {
public:
    NamedLock() = default;
    ~NamedLock();
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    // True when the mutex was obtained (also when it was abandoned), false
    // on time-out or when the mutex cannot be opened.
    bool Acquire(const std::string& name, uint32_t timeout_ms);
    void Release();

private:
    struct Shared;
    Shared* shared_ = nullptr;
    std::string name_;
    int held_ = 0;  // recursion depth of this object's own acquisitions
};

// The per-user folder of named runtime objects (created mode 0700 on first
// use): $BRV_RUNTIME_DIR, else $XDG_RUNTIME_DIR/brevant, else /tmp/brevant-<uid>.
// Empty when it cannot be created or is not private to the user.
std::string RuntimeDir();
std::string RuntimeObjectPath(const std::string& name);

// The program's folder (zoom.ini, initial folder of the .par dialogs):
// $BRV_PROGRAM_DIR, else the executable's folder when writable, else the
// Brevant folder of the settings base folder.
std::string ProgramDir();
