#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qbcsim {

enum class GpioWiring { Loopback, Buttons, Turret };

// Start-up options of the simulated board, taken from the environment
// (the turret stand-ins read QBCSIM_REVOLVER_PORT, see turret_devices.h):
//   QBCSIM_BOARD_FILE  flash file (default $XDG_DATA_HOME or ~/.local/share,
//                      then Brevant/sim/board0.flash; with neither known,
//                      brevant-sim-<uid>/board0.flash in $TMPDIR or /tmp, a
//                      folder that must be private to the user)
//   QBCSIM_FIRMWARE    firmware version bytes "a.b.c.d", most significant
//                      first (default 2.6.7.3; older boards read like 0.2.4.12)
//   QBCSIM_ABSENT      1 = no board answers
//   QBCSIM_SPEED       time factor (default 1)
//   QBCSIM_GPIO        loopback | buttons | turret
//   QBCSIM_GPIO_STUCK_LOW, QBCSIM_GPIO_STUCK_HIGH
//                      GPIO lines that always read low / high, a mask
//                      with bit 0 for line 1 (decimal or 0x hexadecimal)
//   QBCSIM_SERIAL      serial number (default 140001)
//   QBCSIM_DRIVE       drive variant (default 1; 2 = external amplifiers)
//   QBCSIM_FAULTS      system-status bits raised at power-up, e.g. 0x02 for
//                      a pressed emergency stop (decimal or 0x hexadecimal)
//   QBCSIM_STICK_HAND  round (default) | off: the hand's calibration round
//                      on the joystick (sim/hand.h)
//   QBCSIM_STICK_HOLD_MS  how long the round holds each end (default 3000)
//   QBCSIM_STICK_BUTTONS  5 (default) | 3: the joystick's buttons; a
//                      three-button stick on new firmware reports its
//                      buttons as an old one does (controller/qbc140.h)
//   QBCSIM_PRIVATE     anything but 0: a board of the process's own
//                      (sim/board_home.h)
struct Options {
    static constexpr size_t kMaxPath = 4096;
    // Plain data throughout, so that the board's state can live in shared
    // memory: the path is empty when it is too long to keep.
    char board_file[kMaxPath] = {};
    bool private_board_folder = false;  // the default folder outside the home
    uint8_t firmware[4] = {2, 6, 7, 3};
    bool absent = false;
    double speed = 1.0;
    GpioWiring gpio = GpioWiring::Loopback;
    uint8_t gpio_stuck_low = 0;
    uint8_t gpio_stuck_high = 0;
    uint32_t serial = 140001;
    int drive_variant = 1;
    uint32_t faults = 0;
    bool stick_round = true;
    uint32_t stick_hold_ms = 3000;
    int stick_buttons = 5;
    bool system_clock = false;  // set for the shared board: every process's time
};

Options OptionsFromEnvironment();
void SetBoardFile(Options* options, const std::string& path);

// "a.b.c.d" with each part 0..255; false leaves version untouched.
bool ParseVersion(const char* text, uint8_t version[4]);

}  // namespace qbcsim
