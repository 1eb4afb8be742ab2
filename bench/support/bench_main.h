#pragma once

// Runs the registered benchmarks inside a private scratch folder (runtime
// objects, settings, program folder and the simulated board's flash), which
// is removed afterwards. With open_board the driver is opened and the board
// probed first, as after the program's start-up.
int RunBenchmarksInScratch(int argc, char** argv, bool open_board);
