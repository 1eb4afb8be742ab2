#include "diag/button_functions.h"

#include "controller/board_connection.h"
#include "controller/param_mirror.h"
#include "controller/qbc140.h"
#include "controller/user_data.h"
#include "diag/gpio_lines.h"
#include "infra/log_channel.h"
#include "infra/process_state.h"

ButtonFunctionState g_button_functions;

void InitButtonFunctions() { g_button_functions = {}; }

REGISTER_PROCESS_STATE(InitButtonFunctions);

namespace {

constexpr int kFirstJoystickBit = 8;  // joystick button 1 in the input sets

uint32_t Nibble(int32_t word, int shift) { return (static_cast<uint32_t>(word) >> shift) & 0xF; }

// Adds `input` to the set of `function` when it is a software function.
void Assert(uint16_t (&sets)[kButtonFunctionCount], uint8_t function, int input) {
    if (function < kButtonEnter || function > kButtonGotoHere) return;
    sets[function - kButtonEnter] |= static_cast<uint16_t>(1u << input);
}

void AddGpioLines(uint16_t (&sets)[kButtonFunctionCount], uint8_t active) {
    for (int line = 1; line <= kGpioLineCount; ++line) {
        if (Nibble(g_params[kGpioFunctionsParam], 4 * (line - 1)) != 0) continue;
        if (!(active & GpioLineBit(line))) continue;
        Assert(sets, brv_user_box_data.gpio_function[line], line - 1);
    }
}

// A five-button stick has its buttons in bits 0..4; a three-button stick
// shows in bits 3..5 those of its buttons 1..3 pressed without a firmware
// function.
void AddJoystickButtons(uint16_t (&sets)[kButtonFunctionCount], uint8_t buttons) {
    const int count = g_five_button_joystick ? kJoystickButtonCount : 3;
    const int pressed_shift = g_five_button_joystick ? 0 : 3;
    for (int k = 1; k <= count; ++k) {
        if (Nibble(g_params[kButtonConfigParam], kJoystickButtonNibble[k - 1]) != 0) continue;
        if (!(buttons & (1u << (k - 1 + pressed_shift)))) continue;
        Assert(sets, brv_user_box_data.joystick_button_function[k], kFirstJoystickBit + k - 1);
    }
}

}  // namespace

void PollButtonFunctions(uint32_t& changes) {
    if (!g_board_present) return;
    ButtonFunctionState& state = g_button_functions;
    {
        BoardLockGuard lock;
        if (!lock) return;
        uint8_t function_state = 0, functions = 0;
        QBC_GetGpio(0, &state.levels, &state.active);
        QBC_GetJoyStickMode(0, &function_state, &functions, &state.joystick_buttons);
    }

    uint16_t sets[kButtonFunctionCount] = {};
    AddGpioLines(sets, state.active);
    AddJoystickButtons(sets, state.joystick_buttons);

    uint8_t mask = 0;
    for (int function = 0; function < kButtonFunctionCount; ++function) {
        if (sets[function] != state.previous[function]) mask |= 1u << function;
        state.previous[function] = sets[function];
    }
    if (mask != state.last_mask) {
        g_log.Printf("button bitmask changed from %04X to %04X\n", state.last_mask, mask);
        state.last_mask = mask;
    }
    // The first poll only learns what is held at start.
    changes = state.polled ? mask : 0;
    state.polled = true;
}
