#pragma once

#include <cstdint>
#include <string>

#include "controller/axes.h"

// Process-wide state the main window owns and every dialog reads: the
// selected axis, the readout maxima, the Goto toggle's memory, the
// parameter-number display and the tester flag.

// Selected axis: 0 = X, 1 = Y, 2 = Z, 3 = Q, 4 = Zoom.
extern int g_radio_last;
// Per axis, the following error (counts) of largest magnitude seen since it
// was last cleared.
extern int32_t g_max_lag[kAxisCount];
// Per axis, the target (mm) the last Goto toggle used.
extern float g_last_target[kAxisCount];
// Mirrors the "Display Param Number" check box.
extern bool g_show_param_numbers;
// Low byte of the setting "BrevantTester": non-zero shows the tester buttons
// of the main window and the tester parts of other dialogs.
extern uint8_t g_tester_mode;
// Cycle counter of the continuous tests (Continuous Home and the goto dialogs).
extern int32_t g_cycle_count;

// A field's label: "%s(P%03d)" with its parameter number while
// g_show_param_numbers is set, else the text alone.
std::string ParamLabel(const char* text, int number);

// Back to the program-start state.
void InitShellState();
