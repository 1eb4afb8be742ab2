/*
 * Turns raw hand inputs into motion and motion into electrical readings. A change of lines or
 * buttons goes through InputsChanged, which first settles the active functions in functions_ and
 * then lets StickChanged start, adjust or stop a jog on each axis; a change of analog values or
 * rates needs StickChanged alone. The numbers in params_ and the firmware word decide how the
 * inputs are interpreted. Voltages and currents are worked out on demand from stored supply
 * values, commanded motion and board time.
 */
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
// Holds parameter numbers, not values. The row is the axis index, and the analog channel of that
// axis is 3 + index.
constexpr StickParams kStickParams[4] = {
    {2, 35, 36, 37, 38}, {3, 39, 40, 41, 42}, {4, 43, 44, 45, 46}, {204, 206, 207, 208, 209}};

constexpr int kJoystickVelocity = 79;   // counts/s at full deflection
constexpr int kTrackballVelocity = 80;  // counts/s of a trackball move
constexpr int kButtonConfig = 1;        // firmware functions of the stick's buttons
constexpr int kGpioFunctions = 9;       // firmware function of each GPIO line

// Firmware functions of buttons and lines: 1 speed, 2 axis lock, 3 Z
// track; their bits in the function byte of QBC_GetJoyStickMode.
constexpr uint8_t kFunctionBits[4] = {0, 0x01, 0x04, 0x10};
constexpr uint8_t kSpeedFunction = 0x01;
constexpr uint8_t kFiveButtonStick = 0x80;
// When set in the button word, a function lasts while its button is held; when clear, each press
// toggles it. The flag lies in bits 12..15, which no button code uses.
constexpr int32_t kLevelBasedButtons = 0x8000;
constexpr uint32_t kLastSingleListFirmware = 0x20200;
// Up to that firmware the button word is one index into a list of fixed
// assignments of buttons 1, 2 and 3.
constexpr int kSingleListCodes[6][3] = {{1, 2, 3}, {1, 3, 2}, {2, 3, 1},
                                        {2, 1, 3}, {3, 1, 2}, {3, 2, 1}};
constexpr int kButtonNibble[5] = {0, 4, 8, 20, 24};

double Clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

// A line is active when it is high and configured as an input: levels 0x0F with direction 0x03
// give 0x0C. The board's own outputs therefore never trigger a hand function.
uint8_t Board::GpioActive() const {
    uint8_t levels = gpio_.Levels(now_us_);
    uint8_t inputs = static_cast<uint8_t>(~gpio_.Direction());
    return levels & inputs;
}

// Returns 0 for a button without a firmware function. In the newer layout a word of 0x21 gives
// button 0 code 1 and button 1 code 2; in the older one word 3 selects the row {2, 1, 3}, so
// button 0 has code 2.
int Board::ButtonCode(int button) const {
    int32_t word = params_[kButtonConfig];
    bool five = joystick_.mode & kFiveButtonStick;
    if (button >= (five ? 5 : 3)) return 0;
    if (FirmwareWord() <= kLastSingleListFirmware) {
        if (button >= 3 || word < 0 || word > 5) return 0;
        return kSingleListCodes[word][button];
    }
    int code = (word >> kButtonNibble[button]) & 0xF;
    return code <= 3 ? code : 0;
}

bool Board::UpdateHandFunctions() {
    // Inputs: GPIO lines in bits 0..7, the stick's buttons in bits 8..12.
    const uint16_t inputs = static_cast<uint16_t>(GpioActive() | (joystick_.buttons & 0x1F) << 8);
    // Only bits that were clear at the previous call count as presses. Storing the inputs right
    // after this keeps a repeated call with the same inputs from toggling a latched function back.
    const uint16_t pressed_now = inputs & static_cast<uint16_t>(~hand_inputs_);
    hand_inputs_ = inputs;
    uint8_t held = 0;
    for (int line = 0; line < QBC_GPIO_LINES; ++line) {
        // Codes 1..3 act while the line is active; 5..7 toggle the same three functions on each
        // press, so code 6 flips the bit of function 2.
        int code = (params_[kGpioFunctions] >> (4 * line)) & 0xF;
        bool active = inputs & (1 << line);
        if (code >= 1 && code <= 3 && active) held |= kFunctionBits[code];
        if (code >= 5 && code <= 7 && (pressed_now & (1 << line))) {
            latched_functions_ ^= kFunctionBits[code - 4];
        }
    }
    bool level_based =
        FirmwareWord() > kLastSingleListFirmware && (params_[kButtonConfig] & kLevelBasedButtons);
    for (int button = 0; button < 5; ++button) {
        int code = ButtonCode(button);
        if (code == 0) continue;
        uint16_t bit = static_cast<uint16_t>(1 << (8 + button));
        if (level_based && (inputs & bit)) held |= kFunctionBits[code];
        if (!level_based && (pressed_now & bit)) latched_functions_ ^= kFunctionBits[code];
    }
    uint8_t functions = held | latched_functions_;
    bool changed = functions != functions_;
    functions_ = functions;
    return changed;
}

// The functions must be settled first, because JoystickPercent picks the coarse or fine rate from
// functions_.
void Board::InputsChanged() {
    UpdateHandFunctions();
    StickChanged();
}

uint8_t Board::JoystickButtons() const {
    const uint8_t pressed = joystick_.buttons;
    if (joystick_.mode & kFiveButtonStick) {
        return static_cast<uint8_t>((joystick_.mode & 0xE0) | (pressed & 0x1F));
    }
    // A three-button stick: the buttons in bits 0..2, and in bits 3..5 the
    // pressed buttons without a firmware function (the program's own).
    uint8_t software = 0;
    for (int button = 0; button < 3; ++button) {
        if ((pressed & (1 << button)) && ButtonCode(button) == 0) software |= 1 << button;
    }
    // With buttons 0 and 2 pressed and only button 2 free of a function, the low bits become 0x05
    // | 0x20 = 0x25.
    return static_cast<uint8_t>((joystick_.mode & 0xC0) | (pressed & 0x07) | software << 3);
}

// Deflection is measured from the edge of the dead band, then scaled by the axis rate. With centre
// 2000, dead band 100 and maximum 4100, a reading of 3100 is 1000 of 2000, or 50 %; a rate of 50
// makes that 25.
int32_t Board::JoystickPercent(int axis) const {
    if (axis < 0 || axis > 3) return 0;
    const StickParams& p = kStickParams[axis];
    double reading = joystick_.analog[3 + axis];
    double centre = params_[p.centre];
    double dead = std::abs(params_[p.dead_band]);
    double percent = 0;
    if (reading > centre + dead) {
        double span = params_[p.maximum] - centre - dead;
        // A calibration that leaves no room beyond the dead band counts as full deflection, which
        // also avoids dividing by zero.
        percent = span > 0 ? 100.0 * (reading - centre - dead) / span : 100.0;
    } else if (reading < centre - dead) {
        double span = centre - dead - params_[p.minimum];
        percent = span > 0 ? -100.0 * (centre - dead - reading) / span : -100.0;
    }
    percent = Clamp(percent, -100, 100);
    if (params_[p.rates] & 0x10000) percent = -percent;
    bool fine = functions_ & kSpeedFunction;
    double rate = joystick_.speed[axis][fine ? 2 : 1];
    return static_cast<int32_t>(std::lround(percent * rate / 100.0));
}

// Places the stick at a share of its travel from the centre, dead band included, so
// JoystickPercent reports less: 50 % with the calibration above reads 3050, which comes back as 48
// at a rate of 100.
void Board::SetStickPercent(int axis, double percent) {
    if (axis < 0 || axis > 2 || !std::isfinite(percent)) return;
    const StickParams& p = kStickParams[axis];
    double centre = params_[p.centre];
    double end = percent < 0 ? params_[p.minimum] : params_[p.maximum];
    double reading = centre + Clamp(percent, -100, 100) / 100.0 * std::fabs(end - centre);
    hand_.Unscript(3 + axis);
    joystick_.analog[3 + axis] = static_cast<uint16_t>(Clamp(std::round(reading), 0, 65535));
    StickChanged();
}

// Moves the stage by hand, which is possible only on an axis without a motor. The caller checks
// the axis index.
bool Board::PushStage(int axis, double distance) {
    if (settings_[axis].motor_type != 0 || !std::isfinite(distance)) return false;
    Axis& a = axes_[axis];
    a.SetPhysicalPosition(a.PhysicalPosition() + distance);
    return true;
}

void Board::LiveSettingsWritten() {
    // The stick counts as disengaged when both the coarse and the fine rate of X, Y and Z are
    // zero; Q has no say.
    bool disengaged = true;
    for (int axis = 0; axis < 3; ++axis) {
        disengaged = disengaged && joystick_.speed[axis][1] == 0 && joystick_.speed[axis][2] == 0;
    }
    hand_.LiveSettingsWritten(disengaged, joystick_.analog, now_us_);
    StickChanged();
}

uint16_t Board::ReadAnalog(int channel) {
    // BeforeRead gets the whole array and may change it, so the value is fetched afterwards.
    hand_.BeforeRead(channel, joystick_.analog, now_us_);
    return joystick_.analog[channel];
}

void Board::StickChanged() {
    for (int axis = 0; axis < 4; ++axis) {
        int32_t percent = JoystickPercent(axis);
        double velocity = percent / 100.0 * params_[param::AxisParam(kJoystickVelocity, axis)];
        Axis& a = axes_[axis];
        // joystick_jog_ marks motion that the stick started. A move begun elsewhere is neither
        // overridden by a deflected stick nor stopped by a centred one.
        if (percent != 0 && (!a.Moving() || joystick_jog_[axis])) {
            joystick_jog_[axis] = a.Jog(velocity, settings_[axis], now_us_);
        } else if (percent == 0 && joystick_jog_[axis]) {
            a.Stop(settings_[axis], now_us_);
            joystick_jog_[axis] = false;
        }
    }
}

// The distance is added to the current target, so quick successive rolls accumulate. At 10000
// counts/mm, 100 trackball counts with a rate of 50 add 5000 counts, half a millimetre.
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

// Answers in hundredths of an ampere. A type 1 motor at full acceleration and half velocity draws
// 0.12 + 1.2 + 0.2 = 1.52 A, reported as 152; a limit parameter of 1000 caps it at 100. A limit of
// zero or less means no cap.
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
    // These ceilings keep the scaled readings within 16 bits: 6553 V times 10 is 65530, and 655 V
    // times 100 is 65500.
    supply_v_ = Clamp(supply_v, 0, 6553);
    interpolator_v_ = Clamp(interpolator_v, 0, 6553);
    encoder_v_ = Clamp(encoder_v, 0, 655);
}

uint16_t Board::SupplyVoltage() const {
    double load = 0;
    for (int axis = 0; axis < QBC_AXIS_COUNT; ++axis) load += MotorCurrent(axis) / 100.0;
    // The ripple steps through -1, 0 and 1 every 0.1 s of board time. At 24 V and a total of 2 A
    // the reading is 240 - 1 = 239 tenths of a volt, plus ripple.
    double ripple = static_cast<double>((now_us_ / 100000) % 3 - 1);
    return static_cast<uint16_t>(
        std::lround(Clamp(supply_v_ * 10 - load * 0.5 + ripple, 0, 65535)));
}

uint16_t Board::InterpolatorVoltage() const {
    return static_cast<uint16_t>(std::lround(interpolator_v_ * 10));
}

uint16_t Board::EncoderVoltage() const {
    // Runs one step ahead of the supply ripple, so the two readings don't change in unison.
    double ripple = static_cast<double>((now_us_ / 100000 + 1) % 3 - 1);
    return static_cast<uint16_t>(std::lround(Clamp(encoder_v_ * 100 + ripple, 0, 65535)));
}

}  // namespace qbcsim
