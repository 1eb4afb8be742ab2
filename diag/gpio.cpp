/*
 * Translates the functions of the eight lines between their stored form and a page with one byte
 * per line, and does the work of the window's timer tick. LoadGpioFunctions unpacks the nibbles of
 * the parameter word and ApplyGpioFunctions packs them again, so both must use the same shift.
 * GpioTick remembers the bytes last sent in g_gpio_lines_sent, which the loop-back test also reads
 * to restore the lines.
 */
#include "diag/gpio.h"

#include <string>

#include "controller/board_connection.h"
#include "controller/param_mirror.h"
#include "controller/qbc140.h"
#include "controller/user_data.h"
#include "infra/log_channel.h"
#include "infra/process_state.h"

GpioLinesSent g_gpio_lines_sent;

void InitGpioLines() { g_gpio_lines_sent = {}; }

REGISTER_PROCESS_STATE(InitGpioLines);

namespace {

constexpr int kAxisEnableCode = 8;

int NibbleShift(int line) { return 4 * (line - 1); }

}  // namespace

const char* GpioFirmwareFunctionName(int line, int code) {
    if (line < 1 || line > kGpioLineCount || code < 0 || code > kAxisEnableCode) return "";
    // Code 8 lies one past the end of kGpioFirmwareFunctions, so it must be answered before that
    // table is indexed. The division pairs the lines: 5 and 6 both give index 2, "Z Enable (OUT)".
    if (code == kAxisEnableCode) return kGpioAxisEnableFunctions[(line - 1) / 2];
    return kGpioFirmwareFunctions[code];
}

int GpioSoftwareFunctionCount(int line) {
    int count = 0;
    for (const GpioSoftwareFunction& function : kGpioSoftwareFunctions) {
        // The result also serves as a prefix length of the table, which works only while entries
        // with a higher first_line come last.
        if (line >= function.first_line) ++count;
    }
    return count;
}

GpioFunctionPage LoadGpioFunctions() {
    GpioFunctionPage page;
    const uint32_t word = static_cast<uint32_t>(g_params[kGpioFunctionsParam]);
    for (int line = 1; line <= kGpioLineCount; ++line) {
        page.firmware[line] = static_cast<uint8_t>((word >> NibbleShift(line)) & 0xF);
        page.software[line] = brv_user_box_data.gpio_function[line];
    }
    return page;
}

void ApplyGpioFunctions(const GpioFunctionPage& page) {
    uint32_t word = 0;
    for (int line = 1; line <= kGpioLineCount; ++line) {
        word |= static_cast<uint32_t>(page.firmware[line] & 0xF) << NibbleShift(line);
        brv_user_box_data.gpio_function[line] = page.software[line];
    }
    g_params[kGpioFunctionsParam] = static_cast<int32_t>(word);
    PackUserData();
}

void OpenGpioLines() {
    QBC_SetGpio(0, 0, 0);
    g_log << "Entering GPIODialogProc\n";
}

std::string ButtonPressedLine(uint32_t changes) {
    std::string line = "Button pressed";
    for (int function = 0; function < kButtonFunctionCount; ++function) {
        if (changes & (1u << function)) line += kButtonChangeNames[function];
    }
    return line + "," + std::to_string(changes);
}

bool GpioTick(uint8_t direction, uint8_t output, GpioReadings& readings) {
    if (g_board_installed == 0) {
        g_log << "g_board_installed=0\n";
        return false;
    }
    // The read comes before any write, so a newly set output shows in the readings one tick later.
    QBC_GetGpio(0, &readings.levels, &readings.active);
    GpioLinesSent& sent = g_gpio_lines_sent;
    if (direction != sent.direction || output != sent.output) {
        sent = {direction, output};
        QBC_SetGpio(0, direction, output);
    }
    uint8_t state = 0, buttons = 0;
    QBC_GetJoyStickMode(0, &state, &readings.functions, &buttons);

    // Must start at 0: the poll leaves it untouched when it can't get the lock, and then nothing
    // is logged.
    uint32_t changes = 0;
    PollButtonFunctions(changes);
    if (changes != 0) g_log << ButtonPressedLine(changes) << "\n";
    return true;
}
