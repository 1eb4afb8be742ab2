/*
 * Gives a subcommand its connection to the board, or an outcome that says why there is none.
 * BoardSession goes through fixed steps: the instance markers for write access, the driver, the
 * board lock, then the board's state. The first step that fails ends the chain and leaves its
 * outcome in failure(). The lock belongs to the session, while the driver stays open, noted in
 * g_opened, until CloseBoardIfOpen.
 */
#include "tools/cli/cli_board.h"

#include <string>

#include "app/board_commands.h"
#include "infra/instance_guard.h"
#include "infra/paths.h"
#include "motion/goto_memory.h"
#include "params/params.h"

namespace {

bool g_opened = false;

// The markers another process holds, "AlderRunning, CedarRunning".
std::string HeldMarkers(const InstanceGuardResult& guards) {
    std::string names;
    for (size_t i = 0; i < kInstanceGuardNames.size(); ++i) {
        if (!guards.conflict[i]) continue;
        if (!names.empty()) names += ", ";
        names += kInstanceGuardNames[i];
    }
    return names;
}

bool AnyUnavailable(const InstanceGuardResult& guards) {
    for (bool unavailable : guards.unavailable) {
        if (unavailable) return true;
    }
    return false;
}

std::optional<Outcome> CheckFamilyPrograms(bool force) {
    const InstanceGuardResult guards = AcquireInstanceGuards();
    // The markers are asked for even with force, which only overrides a conflict and does not skip
    // the attempt.
    if (!guards.AnyConflict() || force) return std::nullopt;
    // A marker that cannot be opened is reported with its reason, since naming a running program
    // would mislead the user.
    if (AnyUnavailable(guards)) {
        std::string reason = RuntimeDirRefusal();
        if (reason.empty())
            reason = "the instance markers in " + RuntimeDirCandidate() + " cannot be opened";
        return Failure(kExitBusy, "refused: " + reason);
    }
    return Failure(kExitBusy, "refused: another program of the family is running (" +
                                  HeldMarkers(guards) + " held); close it first, or give --force");
}

}  // namespace

std::optional<Outcome> OpenBoardFor(Access access, bool force, BoardVersionTexts& versions) {
    if (access == Access::Write) {
        if (std::optional<Outcome> refusal = CheckFamilyPrograms(force)) return refusal;
    }
    if (!OpenBoard(versions)) return NoBoard();
    // Set only after a successful open, so CloseBoardIfOpen leaves a driver alone that did not
    // open.
    g_opened = true;
    g_board_installed = 1;
    return std::nullopt;
}

std::optional<Outcome> ReadBoardState() {
    // The presence probe brings the firmware word, the user data and every
    // parameter up to date, as the window's first tick does.
    if (!IsQBCBoardLoaded(false)) return NoBoard();
    RecomputeResolution();
    LoadGotoMemory();  // the stepper scale, from the user data
    return std::nullopt;
}

Outcome BoardBusy() {
    // A lock that cannot even be opened is no busy board: say why.
    const std::string refusal = RuntimeDirRefusal();
    if (!refusal.empty()) return Failure(kExitBusy, "the board lock cannot be had: " + refusal);
    return Failure(kExitBusy, std::string("the board is busy: ") + kBoardLockName +
                                  " was not had within " + std::to_string(kBoardLockWaitMs) +
                                  " ms");
}

Outcome NoBoard() { return Failure(kExitNoBoard, "no board: the driver found no board answering"); }

void CloseBoardIfOpen() {
    if (!g_opened) return;
    CloseDriverWithLog();
    g_opened = false;
}

BoardSession::BoardSession(Access access, bool force, bool read_state) {
    failure_ = OpenBoardFor(access, force, versions_);
    if (failure_) return;
    lock_.emplace();
    if (!*lock_) {
        // The driver stays open here; only the lock is lacking, and CloseBoardIfOpen still has to
        // run.
        failure_ = BoardBusy();
        return;
    }
    // If this read fails, the lock stays held until the session is destroyed or ReleaseLock is
    // called.
    if (read_state) failure_ = ReadBoardState();
}
