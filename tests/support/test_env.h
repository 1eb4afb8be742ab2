#pragma once

#include <string>

// Every test process runs in a private scratch folder (removed at exit):
//   <root>/run       BRV_RUNTIME_DIR   named locks, log channel, guards
//   <root>/docs      BRV_SETTINGS      settings base folder
//   <root>/program   BRV_PROGRAM_DIR   zoom.ini, .par dialogs
//   <root>/board0.flash QBCSIM_BOARD_FILE  the simulated board's flash
// Variables already set by the caller are left alone.
namespace testenv {

void SetUpProcessEnvironment();
void TearDownProcessEnvironment();

// The scratch root of this process.
const std::string& Root();

// Writes text to a file, creating parent folders.
void WriteFile(const std::string& path, const std::string& text);
std::string ReadFile(const std::string& path);

}  // namespace testenv
