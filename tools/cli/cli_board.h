#pragma once

#include <optional>

#include "controller/board_connection.h"
#include "tools/cli/cli_outcome.h"

// The board for one subcommand, reached as the window reaches it: the driver
// opened with its retries, "UFC_LOCK" held around every access, the state
// read as the window's start-up reads it. Nothing is written on the way.

enum class Access {
    Read,   // runs beside the window and the family's other programs
    Write,  // writes or moves: refused while another program of the family runs
};

// Opens the board. Write access first takes the family's instance markers
// (held until the process ends, so no window starts in the middle of a
// write); a marker held elsewhere refuses the subcommand unless `force`.
// Nothing on success; otherwise the outcome to end with.
std::optional<Outcome> OpenBoardFor(Access access, bool force, BoardVersionTexts& versions);

// With "UFC_LOCK" held: the parameters, the user data, the firmware word,
// the resolutions and the stepper scale from the board. Nothing on success.
std::optional<Outcome> ReadBoardState();

// The outcome when "UFC_LOCK" was not had within its wait.
Outcome BoardBusy();
// The outcome when no board answers.
Outcome NoBoard();

// Closes the driver (logged as the window logs it) when it was opened.
void CloseBoardIfOpen();

// The board for one subcommand: opened, "UFC_LOCK" held for the session's
// life, and (with `read_state`) its state read.
class BoardSession {
public:
    BoardSession(Access access, bool force, bool read_state = true);
    BoardSession(const BoardSession&) = delete;
    BoardSession& operator=(const BoardSession&) = delete;

    // Lets other programs at the board again: a move or a watch that goes on
    // takes "UFC_LOCK" around each access on its own.
    void ReleaseLock() { lock_.reset(); }

    // The outcome to end with when the board could not be had.
    const std::optional<Outcome>& failure() const { return failure_; }
    const BoardVersionTexts& versions() const { return versions_; }

private:
    BoardVersionTexts versions_;
    std::optional<BoardLockGuard> lock_;
    std::optional<Outcome> failure_;
};
