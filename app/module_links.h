#pragma once

#include <cstdint>

// The main window's calls into modules that are linked in after the shell:
// the lamp controller. Each link names the routine it stands for. Until that
// module is part of the program, a link does what the program does when the
// module has never run: nothing, or the module's start value.

// Sends "$1PD\n" to the lamp controller and closes its port when it is open.
void LinkPowerDownLampPort();

// g_extern_out0 / g_extern_out1: the program's copies of the two external
// output bytes (both 0 at program start).
struct ExternOutputs {
    uint8_t out0 = 0;
    uint8_t out1 = 0;
};
ExternOutputs LinkExternOutputs();
