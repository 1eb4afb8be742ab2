#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/board.h"

namespace qbcsim {

// Where the process's board lives. A real board is one per machine, so the
// simulated one is one per user: its whole state sits in the file
// "qbcsim-board" of the user's runtime folder (infra/paths.h), mapped by
// every process that loads the driver and guarded by a process-shared,
// robust mutex in the same file. The board stays powered when the last
// program ends; its time is the system's monotonic clock, brought up to
// date by whoever touches it next. A process killed while holding the
// mutex leaves it to the next locker, who takes the board as it stands.
//
// With QBCSIM_PRIVATE set (to anything but 0), and whenever the shared file
// cannot be used (another owner, a link, open to others, the wrong size or
// version: said once on standard error), the board is the process's own,
// on the process clock, as the tests need it.
constexpr const char* kSharedBoardName = "qbcsim-board";

// The board's lock, re-entrant within a thread; BoardLock holds it for a scope.
void LockBoard();
void UnlockBoard();

class BoardLock {
public:
    BoardLock() { LockBoard(); }
    ~BoardLock() { UnlockBoard(); }
    BoardLock(const BoardLock&) = delete;
    BoardLock& operator=(const BoardLock&) = delete;
};

// The process's board; call with the lock held.
Board& TheBoard();
// Power-cycles the board: a new state from the flash file and OPTIONS.
void RestartBoard(const Options& options);
bool BoardShared();

// Power of the shared board (qbcsim-ctl power); a private board is always on.
bool BoardPowered();
void PowerOff();

// A firmware version the board takes at the next QBC_OpenDrv.
void SetFirmwareAtNextOpen(const uint8_t version[4]);
void BoardOpened();  // QBC_OpenDrv of this process
void BoardClosed();  // QBC_CloseDrv

// Joins the shared board for a control tool, which is not one of its users.
// CREATE: power it up when there is none. False with WHY when there is no
// shared board (and CREATE is false) or it cannot be used.
enum class JoinResult { Joined, NoBoard, Unusable };
JoinResult JoinSharedBoard(bool create, std::string* why);

// The processes that use the shared board (dead ones are left out).
struct BoardUser {
    pid_t pid;
    std::string program;
    int64_t since_unix_s;
    bool driver_open;
};
std::vector<BoardUser> BoardUsers();

// The parameter writes this process sent through the driver since the last
// restart or clear, in order (the oldest kept past kMaxParamWrites).
struct ParamWrite {
    int number;
    int32_t value;
};
constexpr size_t kMaxParamWrites = 65536;
std::vector<ParamWrite>& ProcessParamWrites();

}  // namespace qbcsim
