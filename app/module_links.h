#pragma once

#include <cstdint>

// The main window's calls into modules that are linked in after the shell:
// the auto-home sequencer, the reference-mark logger and the lamp controller. Each link names the
// routine it stands for. Until that module is part of the program, a link does what the program
// does when the module has never run: nothing, or the module's start value.

// AutoHomeTimer: one step of the auto-home sequencer (tick step 9).
void LinkAutoHomeTimer();
// LogReferenceMarks: the reference-mark logger (tick step 13).
void LinkLogReferenceMarks();
// Sends "$1PD\n" to the lamp controller and closes its port when it is open.
void LinkPowerDownLampPort();

// g_extern_out0 / g_extern_out1: the program's copies of the two external
// output bytes (both 0 at program start).
struct ExternOutputs {
    uint8_t out0 = 0;
    uint8_t out1 = 0;
};
ExternOutputs LinkExternOutputs();
