/*
 * Holds the state the windows share as plain globals, puts it back to its start values through the
 * registered InitShellState, and builds field labels that depend on one of the globals.
 */
#include "params/shell_state.h"

#include <algorithm>
#include <cstdio>

#include "infra/process_state.h"

int g_radio_last = 0;
int32_t g_max_lag[kAxisCount] = {};
float g_last_target[kAxisCount] = {};
bool g_show_param_numbers = false;
uint8_t g_tester_mode = 0;
int32_t g_cycle_count = 0;

std::string ParamLabel(const char* text, int number) {
    if (!g_show_param_numbers) return text;
    char label[160];
    // A longer label is cut to 159 characters; number 58 appends "(P058)".
    std::snprintf(label, sizeof label, "%s(P%03d)", text, number);
    return label;
}

void InitShellState() {
    g_radio_last = 0;
    std::fill(std::begin(g_max_lag), std::end(g_max_lag), 0);
    std::fill(std::begin(g_last_target), std::end(g_last_target), 0.0f);
    g_show_param_numbers = false;
    g_tester_mode = 0;
    g_cycle_count = 0;
}

REGISTER_PROCESS_STATE(InitShellState);
