/*
 * Builds the simulated board's start-up options from environment variables. OptionsFromEnvironment
 * starts with the defaults of Options and replaces a field only when its variable is set and its
 * text passes the check, so a bad value leaves the default without a message. Env treats an empty
 * variable as unset, and the number and version parsers refuse text with anything left over. The
 * board file's path goes through SetBoardFile, which copies it into a fixed array.
 */
#include "sim/options.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qbcsim {
namespace {

const char* Env(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// The flash below the user's data folder; without one, in a folder of the
// user's own in the temporary folder (private: another user can reach it).
std::string DefaultBoardFile(bool* private_folder) {
    *private_folder = false;
    if (const char* data = Env("XDG_DATA_HOME"))
        return std::string(data) + "/Brevant/sim/board0.flash";
    if (const char* home = Env("HOME")) {
        return std::string(home) + "/.local/share/Brevant/sim/board0.flash";
    }
    *private_folder = true;
    const char* temp = Env("TMPDIR");
    return std::string(temp ? temp : "/tmp") + "/brevant-sim-" + std::to_string(::geteuid()) +
           "/board0.flash";
}

// Accepts the text only if all of it is a number from 0 to max, and writes out only then. Base 0
// lets the prefix choose: "0x10" is 16, but "010" is octal 8.
bool ParseUnsigned(const char* text, unsigned long max, unsigned long* out, int base = 10) {
    char* end = nullptr;
    unsigned long value = std::strtoul(text, &end, base);
    // strtoul takes a minus sign and wraps the value round to a positive one, so a leading minus
    // is refused here.
    if (end == text || *end != '\0' || value > max || text[0] == '-') return false;
    *out = value;
    return true;
}

}  // namespace

bool ParseVersion(const char* text, uint8_t version[4]) {
    unsigned parts[4];
    char tail;
    if (std::sscanf(text, "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail) != 4)
        return false;
    // All parts are checked before the first is stored, so a refused text leaves version as it
    // was.
    for (unsigned part : parts) {
        if (part > 255) return false;
    }
    for (int i = 0; i < 4; ++i) version[i] = static_cast<uint8_t>(parts[i]);
    return true;
}

void SetBoardFile(Options* options, const std::string& path) {
    options->board_file[0] = '\0';
    // A path of exactly kMaxPath characters is refused too, as the terminating null needs the last
    // byte.
    if (path.size() >= Options::kMaxPath) {
        std::fprintf(stderr, "qbcsim: the board file's path is too long; the flash is not kept\n");
        return;
    }
    std::memcpy(options->board_file, path.c_str(), path.size() + 1);
}

Options OptionsFromEnvironment() {
    Options options;
    const char* file = Env("QBCSIM_BOARD_FILE");
    // The private folder flag is set only if the default path is built; a file named by the user
    // leaves it false.
    SetBoardFile(&options, file ? file : DefaultBoardFile(&options.private_board_folder));
    if (const char* firmware = Env("QBCSIM_FIRMWARE")) ParseVersion(firmware, options.firmware);
    // Any text other than "0" makes the board absent, "no" included.
    if (const char* absent = Env("QBCSIM_ABSENT")) options.absent = std::strcmp(absent, "0") != 0;
    if (const char* speed = Env("QBCSIM_SPEED")) {
        char* end = nullptr;
        double value = std::strtod(speed, &end);
        // The range also refuses "nan" and "inf", which strtod accepts.
        if (end != speed && *end == '\0' && value > 0 && value <= 1000) options.speed = value;
    }
    if (const char* gpio = Env("QBCSIM_GPIO")) {
        if (std::strcmp(gpio, "buttons") == 0) options.gpio = GpioWiring::Buttons;
        if (std::strcmp(gpio, "turret") == 0) options.gpio = GpioWiring::Turret;
    }
    // Shared by the checks below; each reads it only after its own parse succeeded.
    unsigned long value = 0;
    if (const char* serial = Env("QBCSIM_SERIAL");
        serial && ParseUnsigned(serial, 0xFFFFFFFFul, &value))
        options.serial = static_cast<uint32_t>(value);
    if (const char* drive = Env("QBCSIM_DRIVE"); drive && ParseUnsigned(drive, 255, &value))
        options.drive_variant = static_cast<int>(value);
    // Base 0 for the masks, so that they can be given in hexadecimal; the serial number and drive
    // variant are read as decimal.
    if (const char* low = Env("QBCSIM_GPIO_STUCK_LOW"); low && ParseUnsigned(low, 0xFF, &value, 0))
        options.gpio_stuck_low = static_cast<uint8_t>(value);
    if (const char* high = Env("QBCSIM_GPIO_STUCK_HIGH");
        high && ParseUnsigned(high, 0xFF, &value, 0))
        options.gpio_stuck_high = static_cast<uint8_t>(value);
    if (const char* faults = Env("QBCSIM_FAULTS");
        faults && ParseUnsigned(faults, 0xFFFFFFFFul, &value, 0))
        options.faults = static_cast<uint32_t>(value);
    if (const char* hand = Env("QBCSIM_STICK_HAND")) {
        if (std::strcmp(hand, "off") == 0) options.stick_round = false;
        if (std::strcmp(hand, "round") == 0) options.stick_round = true;
    }
    if (const char* hold = Env("QBCSIM_STICK_HOLD_MS");
        hold && ParseUnsigned(hold, 600000, &value) && value > 0)
        options.stick_hold_ms = static_cast<uint32_t>(value);
    if (const char* buttons = Env("QBCSIM_STICK_BUTTONS")) {
        if (std::strcmp(buttons, "3") == 0) options.stick_buttons = 3;
        if (std::strcmp(buttons, "5") == 0) options.stick_buttons = 5;
    }
    return options;
}

}  // namespace qbcsim
