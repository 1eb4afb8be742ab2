#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/qbcsim.h"

// C++ control of the simulated board behind libqbc140, for tests and
// tools. The program itself talks to the board only through the driver
// (controller/qbc140.h); this acts on the board's life cycle and on the
// machine around it. Positions of the stage are in scale counts (the
// scale's own zero), not in the board's counter values.
namespace sim {

enum class GpioWiring { Loopback = 0, Buttons = 1, Turret = 2 };
enum class ProbeContact { Released = 0, Held = 1, Tap = 2 };
enum class FlashLoad { Loaded = 0, Missing = 1, Corrupt = 2 };

class Board {
public:
    // Power cycle: a new board from the environment options and its flash file.
    static void Restart() { qbcsim_restart(); }
    // A factory-fresh board: the flash file is removed, then a power cycle.
    static void FactoryRestart() {
        qbcsim_erase_flash();
        qbcsim_restart();
    }
    static void SetPresent(bool present) { qbcsim_set_present(present ? 1 : 0); }
    static bool Present() { return qbcsim_present() != 0; }
    static void SetFirmware(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
        const uint8_t version[4] = {a, b, c, d};
        qbcsim_set_firmware(version);
    }
    static void SetSpeed(double factor) { qbcsim_set_speed(factor); }
    static std::string BoardFile() {
        std::string path(qbcsim_board_file(nullptr, 0), '\0');
        qbcsim_board_file(path.data(), path.size() + 1);
        return path;
    }
    static FlashLoad LastFlashLoad() { return static_cast<FlashLoad>(qbcsim_flash_load_result()); }
    static int32_t FlashParam(int number) { return qbcsim_flash_param(number); }
    static uint32_t FlashUserWord(int index) { return qbcsim_flash_user_word(index); }

    struct ParamWrite {
        int number;
        int32_t value;
        bool operator==(const ParamWrite&) const = default;
    };
    // The parameter writes the program sent since the last restart or
    // TakeParamWrites, in order; the list is cleared.
    static std::vector<ParamWrite> TakeParamWrites() {
        std::vector<ParamWrite> writes;
        ParamWrite write{};
        for (size_t i = 0; qbcsim_param_write(i, &write.number, &write.value); ++i) {
            writes.push_back(write);
        }
        qbcsim_clear_param_writes();
        return writes;
    }

    static void RaiseSystemFault(uint32_t bits) { qbcsim_raise_system_fault(bits); }
    static void ClearSystemFault(uint32_t bits) { qbcsim_clear_system_fault(bits); }
    static void RaiseAxisError(int axis, uint8_t bits) { qbcsim_raise_axis_error(axis, bits); }
    static void RaiseEncoderError(int axis, uint16_t bits) {
        qbcsim_raise_encoder_error(axis, bits);
    }

    // QBC_GetAxisStatus fails for the axes of the mask (0: none).
    static void FailAxisStatus(uint8_t axis_mask) { qbcsim_fail_axis_status(axis_mask); }

    static void SetTravel(int axis, double switch_minus, double switch_plus) {
        qbcsim_set_travel(axis, switch_minus, switch_plus);
    }
    static void SetSingleMark(int axis, double position, bool inverted = false) {
        qbcsim_set_scale(axis, 1, position, inverted ? 1 : 0);
    }
    // Distance-coded marks, laid out as the axis's fixed increment (P070),
    // pitch (P071) and coding (P073 = 2: alternative) parameters say.
    static void SetCodedScale(int axis, bool inverted = false) {
        qbcsim_set_scale(axis, 2, 0, inverted ? 1 : 0);
    }
    static void SetNoMarks(int axis) { qbcsim_set_scale(axis, 0, 0, 0); }
    static double StagePosition(int axis) { return qbcsim_stage_position(axis); }
    static void SetStagePosition(int axis, double position) {
        qbcsim_set_stage_position(axis, position);
    }
    static int32_t CommandedPosition(int axis) { return qbcsim_commanded_position(axis); }

    static void SetGpioWiring(GpioWiring wiring) {
        qbcsim_set_gpio_wiring(static_cast<int>(wiring));
    }
    static void SetGpioButtons(uint8_t pressed) { qbcsim_set_gpio_buttons(pressed); }
    // Lines (bit 0 = line 1) that read low, or high, whatever drives them.
    static void SetGpioStuck(uint8_t low, uint8_t high = 0) { qbcsim_set_gpio_stuck(low, high); }
    static int TurretPosition() { return qbcsim_turret_position(); }
    static void SetTurretPosition(int position) { qbcsim_set_turret_position(position); }
    static void SetAnalog(int channel, int value) { qbcsim_set_analog(channel, value); }
    // The channel reads a tremor between low and high (5 ms steps).
    static void ScriptStick(int channel, int low, int high) {
        qbcsim_script_stick(channel, low, high);
    }
    static void SetStickRound(bool enabled, int hold_ms = 0) {
        qbcsim_set_stick_round(enabled ? 1 : 0, hold_ms);
    }
    static int StickRoundPosition() { return qbcsim_stick_round_position(); }
    static void SetJoystickButtons(uint8_t buttons) { qbcsim_set_joystick_buttons(buttons); }
    static void SetJoystickMode(uint8_t mode) { qbcsim_set_joystick_mode(mode); }
    static void RollTrackball(int axis, int32_t counts) { qbcsim_roll_trackball(axis, counts); }
    static void SetProbeContact(ProbeContact contact) {
        qbcsim_set_probe_contact(static_cast<int>(contact));
    }
    static int LampLevel(int channel) { return qbcsim_lamp_level(channel); }
    static int ExternOutput(int index) { return qbcsim_extern_output(index); }
    static void SetSupply(double supply_v, double interpolator_v, double encoder_v) {
        qbcsim_set_supply(supply_v, interpolator_v, encoder_v);
    }
};

}  // namespace sim
