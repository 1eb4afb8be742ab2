#pragma once

#include <cstdint>
#include <string>

// Every test process runs in a private scratch folder (removed at exit):
//   <root>/run       BRV_RUNTIME_DIR   named locks, log channel, guards
//   <root>/docs      BRV_SETTINGS      settings base folder
//   <root>/program   BRV_PROGRAM_DIR   zoom.ini, .par dialogs
//   <root>/board0.flash QBCSIM_BOARD_FILE  the simulated board's flash
//   <root>/data      XDG_DATA_HOME     the board history (stagetune/history.sqlite)
// The five variables are always set, whatever the caller exported, so a test
// never reaches a developer's own files.
namespace testenv {

// Makes the scratch folder and points the variables into it; when the folder
// cannot be made, says why on standard error and ends the process (exit 1).
void SetUpProcessEnvironment();
void TearDownProcessEnvironment();

// The scratch root of this process.
const std::string& Root();

// Writes text to a file, creating parent folders.
void WriteFile(const std::string& path, const std::string& text);
std::string ReadFile(const std::string& path);
// Writes text to a file, then extends it to `size` bytes with a hole (the
// file takes no space beyond the text): a file too large to read.
void WriteSparseFile(const std::string& path, const std::string& text, int64_t size);
// 2 GB: what a settings, goto memory or parameter file never is.
inline constexpr int64_t kHugeFileBytes = int64_t{2} << 30;

}  // namespace testenv
