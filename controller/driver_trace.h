#pragma once

#include <string>

// The driver call trace, asked for on a program's command line:
//   --trace FILE      every driver call, its arguments, results, outputs and
//                     duration, into FILE (the library libqbctrace, loaded
//                     before the driver, passes each call on unchanged)
//   --trace-json      the trace as JSON lines
//   --trace-no-polls  leave out the readout polls
// StartDriverTrace takes these options out of argv. When a trace is asked
// for and the trace library is not loaded yet, the program starts itself
// again with it loaded (it does not return then); ERROR says why when that
// fails or the options are malformed. Call it first, before any driver call.
enum class TraceStart { NotAsked, Running, Failed, Malformed };
TraceStart StartDriverTrace(int* argc, char** argv, std::string* error);

// StartDriverTrace for a program's main, with the family's words: a
// malformed option is a usage error of PROGRAM (exit status 2), a trace
// that cannot start ends it with status 1 and its reason on standard error.
// The exit status when the program cannot go on, else -1.
int StartProgramDriverTrace(const char* program, int* argc, char** argv);
