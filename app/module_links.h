#pragma once

// The main window's calls into modules that are linked in after the shell:
// the auto-home sequencer and the reference-mark logger. Each link names the
// routine it stands for. Until that module is part of the program, a link
// does what the program does when the module has never run: nothing, or the
// module's start value.

// AutoHomeTimer: one step of the auto-home sequencer (tick step 9).
void LinkAutoHomeTimer();
// LogReferenceMarks: the reference-mark logger (tick step 13).
void LinkLogReferenceMarks();
// The auto-home trace switch ("LogAutoHomeStates" at the last auto-home start).
bool LinkAutoHomeTraceOn();
