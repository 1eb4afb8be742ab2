/*
 * Lets a test or control program operate the simulated world around the board: power, faults,
 * mechanics, stick, GPIO lines and supply. Calls that touch board state mostly run through
 * WithBoard, which takes the lock, brings a powered board up to the present and then applies a
 * lambda. Setters that alter lines, buttons or stick values finish with InputsChanged or
 * StickChanged, since the board does not derive hand functions and jogs from the new values
 * otherwise. Range checks come before the lambda or inside the Board method it calls. Calls about
 * power, sharing and the parameter log bypass WithBoard.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/qbcsim.h"
#include "sim/session.h"

namespace {

using qbcsim::Board;
using qbcsim::BoardLock;
using qbcsim::TheBoard;

bool ValidAxis(int axis) { return axis >= 0 && axis < QBC_AXIS_COUNT; }

// Control calls reach the board whether or not it answers the driver.
template <class F>
auto WithBoard(F&& f) {
    // The lock is held until the result of f has been produced. Advancing first means that
    // readings are current and that changes take effect at the present board time, not at that of
    // the last call.
    BoardLock lock;
    Board& board = TheBoard();
    if (qbcsim::BoardPowered()) board.Advance();
    return f(board);
}

}  // namespace

extern "C" {

void qbcsim_restart(void) {
    BoardLock lock;
    qbcsim::RestartBoard(qbcsim::OptionsFromEnvironment());
}

void qbcsim_erase_flash(void) {
    // Only the file is removed; parameters already loaded stay in effect on the running board. The
    // outcome is dropped, so a file that doesn't exist goes unreported.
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

// Takes effect on the running board, where the version also selects the layout of the button word
// and the trackball's enable bits.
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

// Returns the full path length without the terminator, even if the copy was cut, so a result of
// size or more means truncation. A 20-character path with size 8 yields 7 characters, a terminator
// and the result 20. A null buffer just asks for the length.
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

// Reads the saved image, which differs from the live parameter until the driver saves. An invalid
// number gives 0, which looks the same as a stored zero.
int32_t qbcsim_flash_param(int number) {
    if (number < 0 || number >= QBC_PARAM_COUNT) return 0;
    return WithBoard([number](Board& b) { return b.Flash().image.params[number]; });
}

uint32_t qbcsim_flash_user_word(int index) {
    if (index < 0 || index >= QBC_USER_WORD_COUNT) return 0;
    return WithBoard([index](Board& b) { return b.Flash().image.user_words[index]; });
}

// Counts the entries that QBC_SetParam logged. Logging stops at kMaxParamWrites, though later
// writes still reach the board; clearing the log makes room again.
size_t qbcsim_param_write_count(void) {
    BoardLock lock;
    return qbcsim::ProcessParamWrites().size();
}

// Entries are in the order of writing. Either output may be null, and an index past the end
// returns 0 without touching them.
int qbcsim_param_write(size_t index, int* number, int32_t* value) {
    BoardLock lock;
    const std::vector<qbcsim::ParamWrite>& writes = qbcsim::ProcessParamWrites();
    if (index >= writes.size()) return 0;
    if (number != nullptr) *number = writes[index].number;
    if (value != nullptr) *value = writes[index].value;
    return 1;
}

void qbcsim_clear_param_writes(void) {
    BoardLock lock;
    qbcsim::ProcessParamWrites().clear();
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
        // The axis gets its settings and the board time because it doesn't hold them itself.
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

// QBC_GetAxisStatus answers 0 for the axes named here. The low five bits count, so 0x24 selects
// axis 2 alone.
void qbcsim_fail_axis_status(int axis_mask) {
    WithBoard([axis_mask](Board& b) {
        b.SetFailingStatusAxes(static_cast<uint8_t>(axis_mask & 0x1F));
        return 0;
    });
}

void qbcsim_set_travel(int axis, double switch_minus, double switch_plus) {
    // The negated comparison refuses equal switches and NaN as well as reversed ones.
    if (!ValidAxis(axis) || !(switch_minus < switch_plus)) return;
    WithBoard([=](Board& b) {
        // The mechanics are copied, changed and written back whole, so the scale settings survive
        // a change of travel, and the reverse holds for qbcsim_set_scale.
        qbcsim::AxisMechanics m = b.AxisAt(axis).Mechanics();
        m.switch_minus = switch_minus;
        m.switch_plus = switch_plus;
        b.SetMechanics(axis, m);
        return 0;
    });
}

void qbcsim_set_scale(int axis, int kind, double single_mark, int mark_inverted) {
    // The kind is checked here because the cast to the enum below accepts numbers without a
    // matching enumerator.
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

// Sets an absolute position on an axis with or without a motor, unlike qbcsim_push_stage, which is
// relative and refuses motors.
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
        // Other wiring can change the level of a line with no button touched, so the hand
        // functions are evaluated anew.
        b.InputsChanged();
        return 0;
    });
}

// Latched functions react to the change from inactive to active. Sending the same mask twice
// toggles nothing the second time; the line has to go inactive in between.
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
    // Limited before narrowing to 16 bits, where 70000 would otherwise turn into 4464.
    if (value > 65535) value = 65535;
    WithBoard([channel, value](Board& b) {
        b.StickHand().Unscript(channel);
        b.Stick().analog[channel] = static_cast<uint16_t>(value);
        // Hand functions don't depend on analog values, so the jogs alone need updating.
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
        // The channel starts at the lower of the two values, whichever way round they were given.
        b.Stick().analog[channel] = static_cast<uint16_t>(std::min(low, high));
        b.StickChanged();
        return 0;
    });
}

void qbcsim_set_stick_round(int enabled, int hold_ms) {
    WithBoard([enabled, hold_ms](Board& b) {
        b.StickHand().SetRoundEnabled(enabled != 0);
        // A hold time of zero or less keeps the present one. Widening before the multiplication
        // avoids overflow for holds above 2147483 ms.
        if (hold_ms > 0) b.StickHand().SetHoldUs(static_cast<int64_t>(hold_ms) * 1000);
        return 0;
    });
}

// Returns -1 while no round is active, which keeps that case apart from position 0.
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

// Bit 0x80 switches between three and five buttons, so the functions of buttons already held may
// change at once.
void qbcsim_set_joystick_mode(uint8_t mode) {
    WithBoard([mode](Board& b) {
        b.Stick().mode = mode;
        b.InputsChanged();
        return 0;
    });
}

// An axis outside X, Y and Z is ignored by RollTrackball itself.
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

extern "C" {

// Returns 1 when joined, 0 when there is no board and -1 when it is unusable. The reason is copied
// for every result, cut to fit and always terminated.
int qbcsim_join_shared(int create, char* why, size_t size) {
    std::string reason;
    qbcsim::JoinResult result = qbcsim::JoinSharedBoard(create != 0, &reason);
    if (why && size > 0) {
        size_t n = std::min(reason.size(), size - 1);
        std::memcpy(why, reason.data(), n);
        why[n] = '\0';
    }
    switch (result) {
        case qbcsim::JoinResult::Joined: return 1;
        case qbcsim::JoinResult::NoBoard: return 0;
        case qbcsim::JoinResult::Unusable: break;
    }
    return -1;
}

int qbcsim_board_shared(void) { return qbcsim::BoardShared() ? 1 : 0; }

// There is no scope object here to release the lock, so the caller must pair this with
// qbcsim_unlock_board on every path.
void qbcsim_lock_board(void) { qbcsim::LockBoard(); }

void qbcsim_unlock_board(void) { qbcsim::UnlockBoard(); }

void qbcsim_set_power(int on) {
    BoardLock lock;
    if (!on) {
        qbcsim::PowerOff();
    } else if (!qbcsim::BoardPowered()) {
        // Reached only from the powered-off state. Switching on a running board changes nothing,
        // whereas qbcsim_restart restarts it in either state.
        qbcsim::RestartBoard(qbcsim::OptionsFromEnvironment());
    }
}

int qbcsim_powered(void) {
    BoardLock lock;
    return qbcsim::BoardPowered() ? 1 : 0;
}

// Stores the version for later; the running board keeps its present one, unlike with
// qbcsim_set_firmware.
void qbcsim_firmware_at_next_open(const uint8_t version[4]) {
    if (!version) return;
    BoardLock lock;
    qbcsim::SetFirmwareAtNextOpen(version);
}

void qbcsim_firmware(uint8_t version[4]) {
    if (!version) return;
    WithBoard([version](Board& b) { return std::memcpy(version, b.Settings().firmware, 4); });
}

double qbcsim_speed(void) {
    return WithBoard([](Board& b) { return b.Clock().Speed(); });
}

double qbcsim_board_time(void) {
    return WithBoard([](Board& b) { return static_cast<double>(b.NowUs()) / 1e6; });
}

int qbcsim_board_user(size_t index, int* pid, char* program, size_t size, int64_t* since_unix_s,
                      int* driver_open) {
    // Each call takes a new list, so an index can name another user once someone joins or leaves.
    // Callers count up from 0 until the result is 0.
    std::vector<qbcsim::BoardUser> users = qbcsim::BoardUsers();
    if (index >= users.size()) return 0;
    const qbcsim::BoardUser& user = users[index];
    if (pid) *pid = user.pid;
    if (program && size > 0) {
        size_t n = std::min(user.program.size(), size - 1);
        std::memcpy(program, user.program.data(), n);
        program[n] = '\0';
    }
    if (since_unix_s) *since_unix_s = user.since_unix_s;
    if (driver_open) *driver_open = user.driver_open ? 1 : 0;
    return 1;
}

void qbcsim_force_limit(int axis, int plus, int on) {
    if (!ValidAxis(axis)) return;
    WithBoard([=](Board& b) {
        b.AxisAt(axis).ForceLimit(plus != 0, on != 0);
        return 0;
    });
}

int32_t qbcsim_counter(int axis) {
    if (!ValidAxis(axis)) return 0;
    return WithBoard([axis](Board& b) { return b.AxisAt(axis).Counter(); });
}

// Comes from the mechanics, a separate figure from the counts_per_mm in the axis settings that
// moves convert with.
double qbcsim_scale_resolution(int axis) {
    if (!ValidAxis(axis)) return 0;
    return WithBoard([axis](Board& b) { return b.AxisAt(axis).Mechanics().counts_per_mm; });
}

int qbcsim_push_stage(int axis, double distance) {
    if (!ValidAxis(axis)) return 0;
    return WithBoard([=](Board& b) { return b.PushStage(axis, distance) ? 1 : 0; });
}

void qbcsim_gpio_stuck(uint8_t* low, uint8_t* high) {
    WithBoard([=](Board& b) {
        // Either pointer may be null when only one mask is wanted.
        if (low) *low = b.GpioLines().StuckLow();
        if (high) *high = b.GpioLines().StuckHigh();
        return 0;
    });
}

void qbcsim_set_stick_percent(int axis, double percent) {
    WithBoard([=](Board& b) {
        b.SetStickPercent(axis, percent);
        return 0;
    });
}

}  // extern "C"
