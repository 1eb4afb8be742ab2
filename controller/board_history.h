#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "controller/history_db.h"

// The history of every change stagetune writes to a board, recorded where
// parameters and user data are written (the parameter mirror, the user
// data block). The store opens on first use; a record that cannot be
// stored never stops or holds up the board write: the first failure is
// logged and kept for the History view, the write goes on.
//
// Who wrote a change is named by the caller's scope; the outermost scope
// names it ("Del New Flash" runs the flash save, whose writes are still
// "Del New Flash"):
//
//   HistorySource source(kSourceApply);
//   WriteChangedParams();

inline constexpr const char* kSourceApply = "Apply";
inline constexpr const char* kSourceParLoad = ".par load";
inline constexpr const char* kSourceSaveToFlash = "Save To Flash";
inline constexpr const char* kSourceDelNewFlash = "Del New Flash";
inline constexpr const char* kSourceCompare = "Compare";
inline constexpr const char* kSourceRestore = "Restore";
// Changes written outside any scope and any window.
inline constexpr const char* kSourceProgram = "stagetune";

class HistorySource {
public:
    explicit HistorySource(const std::string& source);
    ~HistorySource();
    HistorySource(const HistorySource&) = delete;
    HistorySource& operator=(const HistorySource&) = delete;

private:
    bool outermost_;
};

// The window the user is working in, the source of changes no scope names
// (the program sets it to the title of the window an event goes to).
void SetHistoryWindowSource(const std::string& source);
std::string CurrentHistorySource();

// The board that changes are recorded for (its serial number), set when the
// board is opened or returns.
void SetHistoryBoard(uint32_t serial);
std::optional<uint32_t> HistoryBoard();

// True when a write is to be recorded: a board is known and the store has
// not been given up. Callers read the old value only then.
bool IsHistoryRecording();

// The item of the change that stands for a flash save (the working values
// made permanent; its values are 0 and 1).
inline constexpr int kHistoryFlashSave = -1;

// One write of the connected board: parameter 0..511 or user-data item
// 1000..1163 (raw 32 bits), recorded with the current source when the
// value changed.
void RecordBoardWrite(int item, int32_t old_value, int32_t new_value);

// The entry point for other programs of the family (the command-line tool):
// one change of the board with that serial number, with the caller's own
// source text. False when it could not be stored (reported as above).
bool RecordBoardChange(uint32_t serial, int item, int32_t old_value, int32_t new_value,
                       const std::string& source);

// A whole snapshot of the connected board (parameters, user data, version
// set), read from the board, before a flash save or a file load.
void TakeHistorySnapshot(const std::string& reason);

// The store, opened on first use; null when it cannot be used.
HistoryDb* OpenHistory();
// $XDG_DATA_HOME/stagetune/history.sqlite (default ~/.local/share).
std::string HistoryPath();
// The first failure of this run ("" when none), for the History view.
std::string HistoryProblem();

// Wall-clock milliseconds since 1970; tests put their own clock in.
using HistoryClock = int64_t (*)();
void SetHistoryClock(HistoryClock clock);
int64_t HistoryNowMs();

// Snapshots kept whole when the store passes its size cap.
inline constexpr int kHistoryKeptSnapshots = 20;

// Store closed, no board, no scope, no failure, the real clock.
void InitBoardHistory();
