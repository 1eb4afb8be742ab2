#pragma once

#include <cstdint>
#include <string>

#include "infra/named_lock.h"

// The program's view of the board: connection state, the shared board lock
// "UFC_LOCK", the cached presence probe and the version texts.

// 1 once the main window's start-up opened the board; never set back to 0.
extern int32_t g_board_installed;
// Cached answer of IsQBCBoardLoaded.
extern bool g_board_present;
// Firmware version word, the four version bytes most significant first
// (firmware 2.0.0.10 is 0x2000A). 0 until the first re-initialisation.
extern uint32_t g_total_fwversion;
// Multiplier of velocity percentages sent to the board: 100 on firmware newer
// than 0x2000A, else 1.
extern uint16_t g_vel_scale;
// Mode bit 7 of the joystick: a joystick with five buttons.
extern bool g_five_button_joystick;

inline constexpr uint32_t kFwVelocityScale = 0x2000A;      // > : velocities x 100
inline constexpr uint32_t kFwFiveButtonQuery = 0x2050201;  // >= : joystick mode query
inline constexpr uint64_t kPresenceProbeIntervalMs = 5000;

// ---- Board lock -------------------------------------------------------------

inline constexpr const char* kBoardLockName = "UFC_LOCK";
inline constexpr uint32_t kBoardLockWaitMs = 1000;

// The one handle of "UFC_LOCK" in this process (re-entrant for the holder).
NamedLock& BoardLock();
// Acquires "UFC_LOCK" with the 1000 ms wait; an abandoned lock counts as
// acquired. False on time-out.
bool AcquireBoardLock();
void ReleaseBoardLock();
// Writes "Failed to get UFC_LOCK " + routine + "\n" to the log.
void LogBoardLockFailure(const char* routine);

// Holds "UFC_LOCK" for one scope when it could be acquired.
//   BoardLockGuard lock;
//   if (!lock) { LogBoardLockFailure("Routine"); return; }
class BoardLockGuard {
public:
    BoardLockGuard() : held_(AcquireBoardLock()) {}
    ~BoardLockGuard() { Release(); }
    BoardLockGuard(const BoardLockGuard&) = delete;
    BoardLockGuard& operator=(const BoardLockGuard&) = delete;

    bool held() const { return held_; }
    explicit operator bool() const { return held_; }
    // Releases early (before logging, say); the destructor then does nothing.
    void Release() {
        if (held_) ReleaseBoardLock();
        held_ = false;
    }

private:
    bool held_;
};

// ---- Connection -------------------------------------------------------------

// The six version texts the main window shows after a successful OpenBoard.
struct BoardVersionTexts {
    std::string firmware;  // "Firmware Version 0x%X.%X.%X.%X (%d.%d.%d.%d)"
    std::string hardware;  // "Hardware Version 0x%X (%d)"
    std::string fpga;      // "FPGA Version 0x%X (%d)"
    std::string serial;    // "SN 0x%X (%d)"
    std::string dll;       // "DLL Version 0x%X.%X.%X.%X (%d.%d.%d.%d)"
    std::string oe;        // "OE Version 0x%02X (%d)"
    uint32_t serial_number = 0;
};

// The version set as the board answers now (the order of OpenBoard's reads).
BoardVersionTexts ReadVersionTexts();
// The first five texts as a parameter file's version lines, "\n" after each.
std::string VersionLines(const BoardVersionTexts& versions);

// Opens the driver (five attempts, 200 ms apart) and reads the version set.
// False, with "No QBC hardware attached" in the log, when no board answers;
// `versions` is then left as it was.
bool OpenBoard(BoardVersionTexts& versions);

// Cached presence probe (one driver call at most every 5 s while the board
// answers). With takeLock it takes "UFC_LOCK" itself; otherwise the caller
// holds it. Re-reads the firmware word, joystick mode, user data, reference
// mark inversion and all parameters when the board (re)appears.
bool IsQBCBoardLoaded(bool takeLock);

// Forgets the cached presence, so that the next IsQBCBoardLoaded probes and,
// when the board answers, re-initialises the connection.
void ForgetBoardPresence();

// Keeps bit 0x800 of axis register 2 of axis 0..3 equal to `inverted`.
void SetRefMarkInverted(int axis, bool inverted);

// The firmware word from the four version bytes, most significant first.
uint32_t FirmwareWord(const uint8_t bytes[4]);

// Back to the program-start state: not installed, not present, no probe
// deadline, firmware word 0, velocity scale 1, three-button joystick.
void InitBoardConnectionState();
