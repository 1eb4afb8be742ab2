#pragma once

#include <cstdint>
#include <iterator>
#include <string>

#include "diag/button_functions.h"
#include "diag/gpio_lines.h"

// The "GPIO" window's logic: the eight general-purpose lines (1..8), their
// firmware functions (a nibble per line in P009, acted on by the board)
// and software functions (gpio_function[1..8] of the user data block,
// reported by the program), and the timer tick that shows and drives them.

// Firmware functions: the code is the list position. Code 8 enables an
// axis, the one wired to the pair of lines: 1-2 X, 3-4 Y, 5-6 Z, 7-8 Q.
inline constexpr int kGpioFirmwareFunctionCount = 9;
// clang-format off
inline constexpr const char* kGpioFirmwareFunctions[kGpioFirmwareFunctionCount - 1] = {
    "Disabled (software)",
    "Speed (Momentary)",
    "Axis (Momentary)",
    "Z Track (Momentary)",
    "Reserved",
    "Speed (Latching)",
    "Axis Lock (Latching)",
    "Z Track (Latching)",
};
inline constexpr const char* kGpioAxisEnableFunctions[kGpioLineCount / 2] = {
    "X Enable", "Y Enable", "Z Enable (OUT)", "Q Enable",
};
// clang-format on

// The name of firmware function `code` (0..8) on line 1..8.
const char* GpioFirmwareFunctionName(int line, int code);

// Software functions: code, list entry and the first line offering it.
struct GpioSoftwareFunction {
    ButtonFunction code;
    const char* name;
    int first_line;
};
// clang-format off
inline constexpr GpioSoftwareFunction kGpioSoftwareFunctions[] = {
    {kButtonDisabled, "Disabled",  1},
    {kButtonEnter,    "Enter",     1},
    {kButtonDone,     "Done",      1},
    {kButtonUndo,     "Undo",      1},
    {kButtonGotoHere, "Goto Here", 5},
};
// clang-format on

// The number of software functions line 1..8 offers (4, or 5 from line 5).
int GpioSoftwareFunctionCount(int line);

// Firmware newer than 0x2000A lets the window edit both function lists.
inline constexpr uint32_t kFwGpioFunctionLists = 0x2000A;
constexpr bool GpioHasFunctionLists(uint32_t firmware) { return firmware > kFwGpioFunctionLists; }

// Both functions of every line; index = line 1..8 (element 0 unused).
struct GpioFunctionPage {
    uint8_t firmware[kGpioLineCount + 1] = {};
    uint8_t software[kGpioLineCount + 1] = {};
};

// The functions as stored: P009 of g_params and gpio_function[].
GpioFunctionPage LoadGpioFunctions();
// Stores the page: P009 in g_params only (the main window's next parameter
// write sends it), gpio_function[1..8], then packs the user data.
void ApplyGpioFunctions(const GpioFunctionPage& page);

// The direction and output bytes the window last sent (both 0 at start).
struct GpioLinesSent {
    uint8_t direction;
    uint8_t output;
};
extern GpioLinesSent g_gpio_lines_sent;

// What the window's lights show: the line levels and active software
// functions (QBC_GetGpio) and the firmware functions now on (the second
// byte of QBC_GetJoyStickMode: bit 0 Speed, bit 2 Axis Lock, bit 4 Z Track).
struct GpioReadings {
    uint8_t levels = 0;
    uint8_t active = 0;
    uint8_t functions = 0;
};
inline constexpr uint8_t kGpioSpeedOn = 0x01;
inline constexpr uint8_t kGpioAxisLockOn = 0x04;
inline constexpr uint8_t kGpioZTrackOn = 0x10;

// Opening the window: every line an input, every output low; logs
// "Entering GPIODialogProc".
void OpenGpioLines();

// One timer tick with the bytes the window's check boxes give: reads the
// lines into `readings` (a failing read leaves them as they were), sends
// the two bytes when they differ from the pair last sent, and logs the
// software buttons' presses and releases. Without a board it only logs
// "g_board_installed=0" and answers false.
bool GpioTick(uint8_t direction, uint8_t output, GpioReadings& readings);

// The log line of a software-button change mask:
// "Button pressed,(Enter),(Undo),5" for 5.
std::string ButtonPressedLine(uint32_t changes);

// Back to the program-start state.
void InitGpioLines();
