#include "diag/gpio_test.h"

#include <cstdint>

#include "controller/qbc140.h"
#include "diag/gpio.h"
#include "infra/log_channel.h"

namespace {

constexpr uint8_t kAllOutputs = 0xFF;

// Drives `pattern` and reads it back; false (logged) when the levels differ.
bool ReadsBack(uint8_t pattern) {
    QBC_SetGpio(0, kAllOutputs, pattern);
    // A read that fails leaves the complement, so it never passes.
    uint8_t levels = static_cast<uint8_t>(~pattern);
    uint8_t active = 0;
    QBC_GetGpio(0, &levels, &active);
    if (levels == pattern) return true;
    g_log.Printf("Error output %02X read %02X\n", pattern, levels);
    return false;
}

}  // namespace

int GPIO_TEST() {
    g_log << "Entering GPIO_TEST\n";
    int errors = 0;
    for (int line = 1; line <= kGpioLineCount; ++line) {
        if (!ReadsBack(GpioLineBit(line))) ++errors;
    }
    for (int line = 1; line <= kGpioLineCount; ++line) {
        if (!ReadsBack(static_cast<uint8_t>(~GpioLineBit(line)))) ++errors;
    }
    for (int pattern = 0; pattern <= 0xFF; ++pattern) {
        if (!ReadsBack(static_cast<uint8_t>(pattern))) ++errors;
    }
    if (errors == 0) g_log << "passed GPIO test\n";
    QBC_SetGpio(0, g_gpio_lines_sent.direction, g_gpio_lines_sent.output);
    return errors;
}
