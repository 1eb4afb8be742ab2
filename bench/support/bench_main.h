#pragma once

// Runs the registered benchmarks inside a private scratch folder (runtime
// objects, settings, program folder and the simulated board's flash), which
// is removed afterwards. With open_board the driver is opened and the board
// probed first, as after the program's start-up. With shared_board the
// board is the user's shared one (of the scratch runtime folder), as a
// program has it, not one of the process's own.
int RunBenchmarksInScratch(int argc, char** argv, bool open_board, bool shared_board = false);
