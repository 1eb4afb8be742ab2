#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sim/qbcsim.h"
#include "sim/session.h"

namespace {

using qbcsim::Board;
using qbcsim::BoardMutex;
using qbcsim::TheBoard;

bool ValidAxis(int axis) { return axis >= 0 && axis < QBC_AXIS_COUNT; }

// Control calls reach the board whether or not it answers the driver.
template <class F>
auto WithBoard(F&& f) {
    std::lock_guard<std::recursive_mutex> lock(BoardMutex());
    Board& board = TheBoard();
    board.Advance();
    return f(board);
}

}  // namespace

extern "C" {

void qbcsim_restart(void) {
    std::lock_guard<std::recursive_mutex> lock(BoardMutex());
    qbcsim::RestartBoard(qbcsim::OptionsFromEnvironment());
}

void qbcsim_erase_flash(void) {
    WithBoard([](Board& b) { return std::remove(b.BoardFile().c_str()); });
}

void qbcsim_set_present(int present) {
    WithBoard([present](Board& b) {
        b.SetPresent(present != 0);
        return 0;
    });
}

int qbcsim_present(void) {
    return WithBoard([](Board& b) { return b.Present() ? 1 : 0; });
}

void qbcsim_set_firmware(const uint8_t version[4]) {
    if (!version) return;
    WithBoard([version](Board& b) {
        b.SetFirmware(version);
        return 0;
    });
}

void qbcsim_set_speed(double factor) {
    WithBoard([factor](Board& b) {
        b.Clock().SetSpeed(factor);
        return 0;
    });
}

size_t qbcsim_board_file(char* buffer, size_t size) {
    return WithBoard([buffer, size](Board& b) {
        const std::string& path = b.BoardFile();
        if (buffer && size > 0) {
            size_t n = path.size() < size - 1 ? path.size() : size - 1;
            std::memcpy(buffer, path.data(), n);
            buffer[n] = '\0';
        }
        return path.size();
    });
}

int qbcsim_flash_load_result(void) {
    return WithBoard([](Board& b) { return static_cast<int>(b.LastFlashLoad()); });
}

int32_t qbcsim_flash_param(int number) {
    if (number < 0 || number >= QBC_PARAM_COUNT) return 0;
    return WithBoard([number](Board& b) { return b.Flash().image.params[number]; });
}

uint32_t qbcsim_flash_user_word(int index) {
    if (index < 0 || index >= QBC_USER_WORD_COUNT) return 0;
    return WithBoard([index](Board& b) { return b.Flash().image.user_words[index]; });
}

size_t qbcsim_param_write_count(void) {
    return WithBoard([](Board& b) { return b.ParamWrites().size(); });
}

int qbcsim_param_write(size_t index, int* number, int32_t* value) {
    return WithBoard([&](Board& b) {
        if (index >= b.ParamWrites().size()) return 0;
        const Board::ParamWrite& write = b.ParamWrites()[index];
        if (number != nullptr) *number = write.number;
        if (value != nullptr) *value = write.value;
        return 1;
    });
}

void qbcsim_clear_param_writes(void) {
    WithBoard([](Board& b) { b.ClearParamWrites(); });
}

void qbcsim_raise_system_fault(uint32_t bits) {
    WithBoard([bits](Board& b) {
        b.RaiseSystemFault(bits);
        return 0;
    });
}

void qbcsim_clear_system_fault(uint32_t bits) {
    WithBoard([bits](Board& b) {
        b.ClearSystemFault(bits);
        return 0;
    });
}

void qbcsim_raise_axis_error(int axis, uint8_t bits) {
    if (!ValidAxis(axis)) return;
    WithBoard([axis, bits](Board& b) {
        b.AxisAt(axis).RaiseError(bits, b.SettingsOf(axis), b.NowUs());
        return 0;
    });
}

void qbcsim_raise_encoder_error(int axis, uint16_t bits) {
    if (!ValidAxis(axis)) return;
    WithBoard([axis, bits](Board& b) {
        b.AxisAt(axis).RaiseEncoderError(bits);
        return 0;
    });
}

void qbcsim_fail_axis_status(int axis_mask) {
    WithBoard([axis_mask](Board& b) {
        b.SetFailingStatusAxes(static_cast<uint8_t>(axis_mask & 0x1F));
        return 0;
    });
}

void qbcsim_set_travel(int axis, double switch_minus, double switch_plus) {
    if (!ValidAxis(axis) || !(switch_minus < switch_plus)) return;
    WithBoard([=](Board& b) {
        qbcsim::AxisMechanics m = b.AxisAt(axis).Mechanics();
        m.switch_minus = switch_minus;
        m.switch_plus = switch_plus;
        b.SetMechanics(axis, m);
        return 0;
    });
}

void qbcsim_set_scale(int axis, int kind, double single_mark, int mark_inverted) {
    if (!ValidAxis(axis) || kind < 0 || kind > 2) return;
    WithBoard([=](Board& b) {
        qbcsim::AxisMechanics m = b.AxisAt(axis).Mechanics();
        m.scale.kind = static_cast<qbcsim::ScaleConfig::Kind>(kind);
        m.scale.single_mark = single_mark;
        m.scale.mark_inverted = mark_inverted != 0;
        b.SetMechanics(axis, m);
        return 0;
    });
}

double qbcsim_stage_position(int axis) {
    if (!ValidAxis(axis)) return 0;
    return WithBoard([axis](Board& b) { return b.AxisAt(axis).PhysicalPosition(); });
}

void qbcsim_set_stage_position(int axis, double position) {
    if (!ValidAxis(axis)) return;
    WithBoard([axis, position](Board& b) {
        b.AxisAt(axis).SetPhysicalPosition(position);
        return 0;
    });
}

int32_t qbcsim_commanded_position(int axis) {
    if (!ValidAxis(axis)) return 0;
    return WithBoard([axis](Board& b) { return b.AxisAt(axis).CommandedCounter(); });
}

void qbcsim_set_gpio_wiring(int wiring) {
    if (wiring < 0 || wiring > 2) return;
    WithBoard([wiring](Board& b) {
        b.GpioLines().SetWiring(static_cast<qbcsim::GpioWiring>(wiring));
        b.InputsChanged();
        return 0;
    });
}

void qbcsim_set_gpio_buttons(uint8_t pressed) {
    WithBoard([pressed](Board& b) {
        b.GpioLines().SetButtons(pressed);
        b.InputsChanged();
        return 0;
    });
}

void qbcsim_set_gpio_stuck(uint8_t low, uint8_t high) {
    WithBoard([low, high](Board& b) {
        b.GpioLines().SetStuck(low, high);
        b.InputsChanged();
        return 0;
    });
}

int qbcsim_turret_position(void) {
    return WithBoard([](Board& b) { return b.GpioLines().TurretPosition(); });
}

void qbcsim_set_turret_position(int position) {
    WithBoard([position](Board& b) {
        b.GpioLines().SetTurretPosition(position);
        b.InputsChanged();
        return 0;
    });
}

void qbcsim_set_analog(int channel, int value) {
    if (channel < 0 || channel >= 8) return;
    if (value < 0) value = 0;
    if (value > 65535) value = 65535;
    WithBoard([channel, value](Board& b) {
        b.StickHand().Unscript(channel);
        b.Stick().analog[channel] = static_cast<uint16_t>(value);
        b.StickChanged();
        return 0;
    });
}

void qbcsim_script_stick(int channel, int low, int high) {
    if (channel < 0 || channel >= 8) return;
    low = std::clamp(low, 0, 65535);
    high = std::clamp(high, 0, 65535);
    WithBoard([channel, low, high](Board& b) {
        b.StickHand().Script(channel, static_cast<uint16_t>(low), static_cast<uint16_t>(high));
        b.Stick().analog[channel] = static_cast<uint16_t>(std::min(low, high));
        b.StickChanged();
        return 0;
    });
}

void qbcsim_set_stick_round(int enabled, int hold_ms) {
    WithBoard([enabled, hold_ms](Board& b) {
        b.StickHand().SetRoundEnabled(enabled != 0);
        if (hold_ms > 0) b.StickHand().SetHoldUs(static_cast<int64_t>(hold_ms) * 1000);
        return 0;
    });
}

int qbcsim_stick_round_position(void) {
    return WithBoard(
        [](Board& b) { return b.StickHand().RoundActive() ? b.StickHand().Position() : -1; });
}

void qbcsim_set_joystick_buttons(uint8_t buttons) {
    WithBoard([buttons](Board& b) {
        b.Stick().buttons = buttons;
        b.InputsChanged();
        return 0;
    });
}

void qbcsim_set_joystick_mode(uint8_t mode) {
    WithBoard([mode](Board& b) {
        b.Stick().mode = mode;
        b.InputsChanged();
        return 0;
    });
}

void qbcsim_roll_trackball(int axis, int32_t counts) {
    WithBoard([axis, counts](Board& b) {
        b.RollTrackball(axis, counts);
        return 0;
    });
}

void qbcsim_set_probe_contact(int contact) {
    if (contact < 0 || contact > 2) return;
    WithBoard([contact](Board& b) {
        b.SetProbeContact(static_cast<qbcsim::TouchProbe::Contact>(contact));
        return 0;
    });
}

int qbcsim_lamp_level(int channel) {
    if (channel < 0 || channel >= QBC_LAMP_CHANNELS) return 0;
    return WithBoard([channel](Board& b) { return static_cast<int>(b.Out().lamp[channel]); });
}

int qbcsim_extern_output(int index) {
    if (index < 0 || index > 1) return 0;
    return WithBoard([index](Board& b) { return static_cast<int>(b.Out().extern_out[index]); });
}

void qbcsim_set_supply(double supply_v, double interpolator_v, double encoder_v) {
    WithBoard([=](Board& b) {
        b.SetSupply(supply_v, interpolator_v, encoder_v);
        return 0;
    });
}

}  // extern "C"
