#include <cmath>
#include <cstdlib>

#include "sim/board.h"
#include "sim/param_numbers.h"

namespace qbcsim {
namespace {

// Joystick parameters of X, Y, Z, Q: rates word, minimum, centre,
// maximum, dead band.
struct StickParams {
    int rates, minimum, centre, maximum, dead_band;
};
constexpr StickParams kStickParams[4] = {
    {2, 35, 36, 37, 38}, {3, 39, 40, 41, 42}, {4, 43, 44, 45, 46}, {204, 206, 207, 208, 209}};

constexpr int kJoystickVelocity = 79;   // counts/s at full deflection
constexpr int kTrackballVelocity = 80;  // counts/s of a trackball move
constexpr uint8_t kSpeedButton = 0x01;
constexpr uint8_t kAxisLockButton = 0x04;
constexpr uint8_t kZTrackButton = 0x10;

double Clamp(double v, double lo, double hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

uint8_t Board::GpioActive() const {
    uint8_t levels = gpio_.Levels(now_us_);
    uint8_t inputs = static_cast<uint8_t>(~gpio_.Direction());
    return levels & inputs;
}

uint8_t Board::JoystickButtons() const {
    uint8_t buttons = joystick_.buttons;
    // GPIO lines given a firmware function act like the stick's buttons.
    uint8_t active = GpioActive();
    for (int line = 0; line < QBC_GPIO_LINES; ++line) {
        if (!(active & (1 << line))) continue;
        int code = (params_[9] >> (4 * line)) & 0xF;
        if (code == 1 || code == 5) buttons |= kSpeedButton;
        if (code == 2 || code == 6) buttons |= kAxisLockButton;
        if (code == 3 || code == 7) buttons |= kZTrackButton;
    }
    return buttons;
}

int32_t Board::JoystickPercent(int axis) const {
    if (axis < 0 || axis > 3) return 0;
    const StickParams& p = kStickParams[axis];
    double reading = joystick_.analog[3 + axis];
    double centre = params_[p.centre];
    double dead = std::abs(params_[p.dead_band]);
    double percent = 0;
    if (reading > centre + dead) {
        double span = params_[p.maximum] - centre - dead;
        percent = span > 0 ? 100.0 * (reading - centre - dead) / span : 100.0;
    } else if (reading < centre - dead) {
        double span = centre - dead - params_[p.minimum];
        percent = span > 0 ? -100.0 * (centre - dead - reading) / span : -100.0;
    }
    percent = Clamp(percent, -100, 100);
    if (params_[p.rates] & 0x10000) percent = -percent;
    bool fine = JoystickButtons() & kSpeedButton;
    double rate = joystick_.speed[axis][fine ? 2 : 1];
    return static_cast<int32_t>(std::lround(percent * rate / 100.0));
}

void Board::StickChanged() {
    for (int axis = 0; axis < 4; ++axis) {
        int32_t percent = JoystickPercent(axis);
        double velocity = percent / 100.0 * params_[param::AxisParam(kJoystickVelocity, axis)];
        Axis& a = axes_[axis];
        if (percent != 0 && (!a.Moving() || joystick_jog_[axis])) {
            joystick_jog_[axis] = a.Jog(velocity, settings_[axis], now_us_);
        } else if (percent == 0 && joystick_jog_[axis]) {
            a.Stop(settings_[axis], now_us_);
            joystick_jog_[axis] = false;
        }
    }
}

void Board::RollTrackball(int axis, int32_t counts) {
    if (axis < 0 || axis > 2) return;
    // Enable bits of the trackball in P022 moved with firmware 2.0.0.9.
    static constexpr int kNewBits[3] = {3, 6, 9};
    static constexpr int kOldBits[3] = {4, 8, 12};
    int bit = FirmwareWord() > 0x20008 ? kNewBits[axis] : kOldBits[axis];
    if (!((params_[param::kZoomEncoderOptions] >> bit) & 3)) return;
    int32_t rates = params_[5 + axis];
    int dead_band = FirmwareWord() >= 0x20207 ? (rates >> 24) & 0xFF : 0;
    if (std::abs(counts) <= dead_band) return;
    if (rates & 0x10000) counts = -counts;
    const AxisSettings& s = settings_[axis];
    // 100 trackball counts at a coarse rate of 100 % move one millimetre.
    double distance = counts * (rates & 0xFF) / 100.0 * s.counts_per_mm / 100.0;
    double velocity = params_[param::AxisParam(kTrackballVelocity, axis)];
    double fraction = Clamp(velocity / s.velocity, 0.001, 1.0);
    axes_[axis].MoveTo(axes_[axis].TargetCounter() + distance, fraction, s, now_us_);
}

uint16_t Board::MotorCurrent(int axis) const {
    const AxisSettings& s = settings_[axis];
    if (s.motor_type == 0) return 0;
    const Axis& a = axes_[axis];
    double amps = s.motor_type >= 3 ? 0.33 : 0.12;  // holding
    amps += 1.2 * std::fabs(a.CommandAcceleration()) / s.acceleration;
    amps += 0.4 * std::fabs(a.CommandVelocity()) / s.velocity;
    double limit = params_[param::AxisParam(param::kCurrentLimit, axis)] / 1000.0;
    if (limit > 0) amps = std::fmin(amps, limit);
    return static_cast<uint16_t>(std::lround(amps * 100));
}

void Board::SetSupply(double supply_v, double interpolator_v, double encoder_v) {
    supply_v_ = Clamp(supply_v, 0, 6553);
    interpolator_v_ = Clamp(interpolator_v, 0, 6553);
    encoder_v_ = Clamp(encoder_v, 0, 655);
}

uint16_t Board::SupplyVoltage() const {
    double load = 0;
    for (int axis = 0; axis < QBC_AXIS_COUNT; ++axis) load += MotorCurrent(axis) / 100.0;
    double ripple = static_cast<double>((now_us_ / 100000) % 3 - 1);
    return static_cast<uint16_t>(
        std::lround(Clamp(supply_v_ * 10 - load * 0.5 + ripple, 0, 65535)));
}

uint16_t Board::InterpolatorVoltage() const {
    return static_cast<uint16_t>(std::lround(interpolator_v_ * 10));
}

uint16_t Board::EncoderVoltage() const {
    double ripple = static_cast<double>((now_us_ / 100000 + 1) % 3 - 1);
    return static_cast<uint16_t>(std::lround(Clamp(encoder_v_ * 100 + ripple, 0, 65535)));
}

}  // namespace qbcsim
