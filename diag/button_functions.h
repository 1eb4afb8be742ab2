#pragma once

#include <cstdint>
#include <iterator>

// The software buttons: the functions Enter, Done, Undo and Goto Here that
// a GPIO line (without a firmware function) or a joystick button (likewise)
// can be given; the program reports their presses and releases.

// Codes of the software functions, as stored in gpio_function[] and
// joystick_button_function[] of the user data block.
enum ButtonFunction : uint8_t {
    kButtonDisabled = 0,
    kButtonEnter = 1,
    kButtonDone = 2,
    kButtonUndo = 3,
    kButtonGotoHere = 4,
};
inline constexpr int kButtonFunctionCount = 4;  // Enter .. Goto Here

// The names of the change bits (bit 0 Enter .. bit 3 Goto Here) in the
// "Button pressed" log line.
inline constexpr const char* kButtonChangeNames[kButtonFunctionCount] = {",(Enter)", ",(Done)",
                                                                         ",(Undo)", ",(Goto Here)"};

// Joystick buttons 1..5: the nibble of P001 holding each one's firmware
// function (0: none, the program's own).
inline constexpr int kJoystickButtonCount = 5;
inline constexpr int kButtonConfigParam = 1;
inline constexpr int kJoystickButtonNibble[kJoystickButtonCount] = {0, 4, 8, 20, 24};

// The inputs now asserting each function (bits 0..7 GPIO lines 1..8, bits
// 8..12 joystick buttons 1..5) as last polled, the change mask last seen,
// whether the first poll has been made, and the raw bytes last read (a
// failing read leaves them, so a vanishing board reports no release).
struct ButtonFunctionState {
    uint16_t previous[kButtonFunctionCount];
    uint8_t last_mask;
    bool polled;
    uint8_t levels;
    uint8_t active;
    uint8_t joystick_buttons;
};

extern ButtonFunctionState g_button_functions;

// Reads the GPIO lines and the joystick buttons under "UFC_LOCK" and sets
// `changes` to the functions whose set of asserting inputs changed since
// the last poll (bit 0 Enter .. bit 3 Goto Here): once for a press, once
// for the release. The first poll reports 0. Without the board, or
// without the lock, `changes` is left as the caller set it.
void PollButtonFunctions(uint32_t& changes);

// Back to the program-start state.
void InitButtonFunctions();
