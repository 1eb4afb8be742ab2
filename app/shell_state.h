#pragma once

#include <cstdint>
#include <string>

#include "app/version.h"  // kApplicationVersion, kApplicationDate

// Process-wide state of the main window: the selected axis, the readout
// maxima, the Goto toggle's memory and the tester flag.

// The main window's title: "stagetune:" + version + " " + date.
std::string MainWindowTitle();

// Selected axis: 0 = X, 1 = Y, 2 = Z, 3 = Q, 4 = Zoom.
extern int g_radio_last;
// Per axis, the following error (counts) of largest magnitude seen since it
// was last cleared.
extern int32_t g_max_lag[5];
// Per axis, the target (mm) the last Goto toggle used.
extern float g_last_target[5];
// Mirrors the "Display Param Number" check box.
extern bool g_show_param_numbers;
// Low byte of the setting "BrevantTester": non-zero shows the tester buttons
// of the main window and the tester parts of other dialogs.
extern uint8_t g_tester_mode;
// Cycle counter of the continuous tests (Continuous Home and the goto dialogs).
extern int32_t g_cycle_count;

// Back to the program-start state.
void InitShellState();
