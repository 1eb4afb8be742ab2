/*
 * Runs the touch probe: its options and on/off state, the logging of hits, an estimate of the
 * largest probe deflection, and the values of its settings page. The option globals feed
 * TouchProbeMode, whose byte loc_enableTouchProbe sends to the board, so a changed option has no
 * effect there until that call is made. PollTouchProbe picks up a captured hit, resets the probe
 * and logs the position. StoreTouchProbePage writes the parameters first, then the options, and
 * finally sends the mode again.
 */
#include "config/touch_probe.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "controller/board_connection.h"
#include "controller/motion_primitives.h"
#include "controller/param_mirror.h"
#include "controller/qbc140.h"
#include "controller/user_data.h"
#include "infra/clock.h"
#include "infra/log_channel.h"
#include "infra/process_state.h"
#include "infra/setting_keys.h"
#include "params/typed_value.h"
#include "params/units.h"

// These starting values are repeated in InitTouchProbe, and the two sets must agree.
bool g_tp_enabled = true;
bool g_tp_is_tp200 = false;
bool g_tp_pdamp = false;
bool g_tp_ppoff = false;
int32_t g_tp_hit_count = 0;

namespace {

constexpr int kProbedAxisCount = 3;  // the latch sequence and the log: X, Y, Z
constexpr int kTriggerLatch = 2;     // of QBC_GetTouchProbeLatch
constexpr uint8_t kTriggerCaptured = 0x04;
constexpr uint8_t kModeDisabled = 0x01;
constexpr int kJoystickModeParam = 1;      // P001
constexpr int kAxisMaxVelocity = 61;       // "Vel (mm/s)x10", unsigned
constexpr int kAxisAcceleration = 62;      // "Acc (mm/s/s)", unsigned
constexpr int kAxisJoystickVelocity = 79;  // "Joy Vel (µsteps/s)"
constexpr int kAxisJoystickAccel = 81;     // "Acc (usteps/s/Cycle)"
constexpr float kDebounceSeconds = 0.000005f;

// The unsigned and signed readings differ for negative mirror values: -1 becomes about 4.29e9 in
// the first and stays -1 in the second.
float Unsigned(int number) { return static_cast<float>(static_cast<uint32_t>(g_params[number])); }
float Signed(int number) { return static_cast<float>(g_params[number]); }

// Fixed-point text in the "C" locale, whatever locale the process runs in.
std::string Fixed(double value, int decimals) {
    char text[64];
    auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    // to_chars reports an error when the text does not fit, and `end` would then not mark a usable
    // number.
    if (error != std::errc()) return "0";
    return std::string(text, end);
}

// P048 and P015 as shown: "%.2f" of the hundredths.
std::string HundredthsText(int number) { return Fixed(g_params[number] * 0.01, 2); }

}  // namespace

void LoadTouchProbeOptions() {
    g_tp_is_tp200 = ReadSettingInt(setting::kTouchProbeIsTP200) != 0;
    g_tp_pdamp = ReadSettingInt(setting::kTouchProbePdamp) != 0;
    g_tp_ppoff = ReadSettingInt(setting::kTouchProbePpoff) != 0;
}

void SaveTouchProbeIsTP200() {
    WriteSetting(setting::kTouchProbeIsTP200, g_tp_is_tp200 ? "1" : "0");
}

uint8_t TouchProbeMode(bool enable) {
    // Bit 0 means disabled, so an enabled probe contributes 0 there. With TP200 and ppoff set, the
    // mode is 2 + 8 = 10 when enabling and 11 when disabling; the option bits are sent either way.
    return static_cast<uint8_t>((enable ? 0 : kModeDisabled) | (g_tp_is_tp200 ? 2 : 0) |
                                (g_tp_pdamp ? 4 : 0) | (g_tp_ppoff ? 8 : 0));
}

bool loc_enableTouchProbe(bool enable) {
    // The guard spans the whole sequence, so no other holder of the lock can slip board calls in
    // between. Without the lock, the function returns before anything changes, g_tp_enabled
    // included.
    BoardLockGuard lock;
    if (!lock) return false;
    int sent = 0;
    if (enable) {
        g_log << "enableTouchProbe enabled\n";
        for (int axis = 0; axis < kProbedAxisCount; ++axis) QBC_SetLatchMode(0, axis, 0, 2);
        for (int axis = 0; axis < kProbedAxisCount; ++axis) QBC_SetLatchMode(0, axis, 2, 6);
        g_log << "SLM 2-7\n";
        QBC_SetLatchControl(0, 1, 0);
        QBC_ResetTouchProbe(0);
        const uint8_t mode = TouchProbeMode(true);
        g_log << "loc_enableTouchProbe(true) is calling QBC_SetTouchProbe " << int{mode} << "\n";
        sent = QBC_SetTouchProbe(0, mode);
        // Records the request, whatever QBC_SetTouchProbe returned; StoreTouchProbePage passes
        // this flag back in and so repeats the same request.
        g_tp_enabled = true;
    } else {
        g_tp_enabled = false;
        for (int axis = 0; axis < kProbedAxisCount; ++axis) QBC_SetLatchMode(0, axis, 2, 0);
        g_log << "SLM 2-8\n";
        const uint8_t mode = TouchProbeMode(false);
        g_log << "loc_enableTouchProbe(false) is calling QBC_SetTouchProbe " << int{mode} << "\n";
        sent = QBC_SetTouchProbe(0, mode);
        g_log << "enableTouchProbe disabled\n";
    }
    return sent != 0;
}

void PollTouchProbe(bool log) {
    BoardLockGuard lock;
    if (!lock) return;
    if (log) {
        uint8_t status = 0;
        QBC_GetTouchProbeStatus(0, &status);
        g_log << static_cast<unsigned long>(TickCount64()) << "," << int{status} << "\n";
    }
    uint8_t trigger = 0;
    QBC_GetTouchProbeTrigger(0, &trigger);
    // Without a capture there is nothing to read, and the probe is left without a reset.
    if (!(trigger & kTriggerCaptured)) return;

    int32_t positions[4] = {};
    uint8_t codes[4] = {};
    int32_t values[4] = {};
    uint8_t flags = 0;
    // The latch is read before the reset so that the data of this hit is fetched first. Four slots
    // are passed, of which the log uses three.
    QBC_GetTouchProbeLatch(0, kTriggerLatch, positions, codes, values, &flags);
    QBC_ResetTouchProbe(0);
    // This is the computer's time after the read, not the moment of contact.
    const uint64_t tick = TickCount64();

    // The number logged is the count before this hit, so the first one after start is 0. The
    // counter stops at its maximum because signed overflow is undefined.
    g_log << "(tp beep)," << g_tp_hit_count << ",";
    if (g_tp_hit_count < std::numeric_limits<int32_t>::max()) ++g_tp_hit_count;
    for (int axis = 0; axis < kProbedAxisCount; ++axis) {
        // The subtraction is done in 64 bits, since two 32-bit positions of opposite sign can
        // differ by more than 32 bits hold. Position 12000 with zero at 2000 and a resolution of
        // 0.0005 logs 5.0000.
        const int64_t relative = int64_t{positions[axis]} - AxisZero(axis);
        g_log.Printf("%.4f,", static_cast<double>(relative) * g_resolution[axis]);
    }
    for (int i = 0; i < 3; ++i) g_log << values[i] << ",";
    g_log << static_cast<unsigned long>(tick) << "\n";
}

// Reads both bytes for display and performs no reset; handling a capture is left to
// PollTouchProbe.
TouchProbeReadout ReadTouchProbeReadout() {
    TouchProbeReadout readout;
    QBC_GetTouchProbeTrigger(0, &readout.trigger);
    QBC_GetTouchProbeStatus(0, &readout.status);
    return readout;
}

std::string TriggerStatusText(uint8_t trigger) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", trigger);
    return text;
}

// ---- Maximum deflection ------------------------------------------------------

namespace {

// The stop distance of one term: with no probe deceleration time the axis
// decelerates from `velocity` at `acceleration`; otherwise the time D is
// divided by the velocity. Nothing for a zero divisor.
std::optional<float> StopTerm(float decel_time, float velocity, float acceleration) {
    const float divisor = decel_time == 0 ? acceleration : velocity;
    if (divisor == 0) return std::nullopt;
    const float term =
        decel_time == 0 ? 0.5f * velocity * velocity / acceleration : 0.5f * decel_time / velocity;
    // An overflowing product would give infinity and win every comparison in
    // EstimateMaxDeflection, so it counts as no result.
    if (!std::isfinite(term)) return std::nullopt;
    return term;
}

// The joystick term of an axis in open loop joystick mode.
std::optional<float> JoystickTerm(int axis, float decel_time) {
    // Without a valid stepper scale, microsteps cannot be turned into millimetres, and the caller
    // marks the whole estimate as an error.
    if (!g_calc_valid[axis]) return std::nullopt;
    const float steps = g_steps_per_rev[axis] * g_microsteps[axis];
    if (steps == 0) return std::nullopt;
    // With lead 6.35, 200 steps and 64 microsteps this is 6.35 / 12800, about 0.000496 mm, so
    // 100000 microsteps per second come to about 49.6 mm/s.
    const float mm_per_step = g_leadscrew_lead[axis] / steps;
    const float velocity = Signed(AxisParam(kAxisJoystickVelocity, axis)) * mm_per_step;
    const float acceleration =
        Signed(AxisParam(kAxisJoystickAccel, axis)) * mm_per_step * Unsigned(kParamControlCycle);
    return StopTerm(decel_time, velocity, acceleration);
}

}  // namespace

// Finds the largest deflection over the stage axes, comparing a joystick figure (kind 1) and a
// move figure (kind 2) for each. With P061 = 500, P062 = 1000, no deceleration time and a debounce
// of 200, X gives 0.5 x 50 x 50 / 1000 = 1.25 plus 0.05, so 1.300 with axis text "x2".
DeflectionEstimate EstimateMaxDeflection() {
    DeflectionEstimate estimate;
    const float decel_time = Unsigned(kProbeDecelTimeParam);
    const bool open_loop_joystick =
        (static_cast<uint32_t>(g_params[kJoystickModeParam]) & kOpenLoopJoystickBit) != 0;
    for (int axis = 0; axis < kStageAxisCount; ++axis) {
        // An axis whose motor type parameter is 0 is skipped, so its zero velocity or acceleration
        // cannot raise the error.
        if (g_params[AxisParam(kParamMotorType, axis)] == 0) continue;
        const float velocity = Unsigned(AxisParam(kAxisMaxVelocity, axis)) / 10.0f;
        float joystick = 0.0f;
        if (open_loop_joystick) {
            const std::optional<float> term = JoystickTerm(axis, decel_time);
            if (term) joystick = *term;
            // The error is sticky: one axis without a result marks the estimate, and the
            // rebuilding below carries the flag over.
            estimate.error |= !term;
        }
        const std::optional<float> move =
            StopTerm(decel_time, velocity, Unsigned(AxisParam(kAxisAcceleration, axis)));
        estimate.error |= !move;
        // The travel during the debounce time, 5 µs per count: 200 counts are 0.001 s, which at 50
        // mm/s is 0.05 mm. It is added to both figures.
        const float debounce = Unsigned(kProbeDebounceParam) * kDebounceSeconds * velocity;
        joystick += debounce;
        const float moving = move.value_or(0.0f) + debounce;
        // The comparison is strict, so on a tie the earlier axis stays, and within one axis the
        // joystick figure stays.
        if (joystick > estimate.largest) estimate = {estimate.error, joystick, axis, 1};
        if (moving > estimate.largest) estimate = {estimate.error, moving, axis, 2};
    }
    return estimate;
}

std::string DeflectionText(const DeflectionEstimate& estimate) {
    // After an error the largest value covers just the terms that could be computed, so no number
    // is shown.
    return estimate.error ? "?????" : Fixed(estimate.largest, 3);
}

std::string DeflectionAxisText(const DeflectionEstimate& estimate) {
    if (estimate.axis == kQAxis) return "q";
    return std::string(1, "xyz"[estimate.axis % 3]) + std::to_string(estimate.kind);
}

// ---- The page ------------------------------------------------------------------

TouchProbePage LoadTouchProbePage() {
    TouchProbePage page;
    const uint32_t flags = static_cast<uint32_t>(g_params[kProbeInputFlagsParam]);
    // Bit n of the parameter is checkbox n: a value of 5 sets flags 0 and 2.
    for (int bit = 0; bit < kProbeInputFlagCount; ++bit) page.input_flags[bit] = (flags >> bit) & 1;
    page.retract_distance = HundredthsText(kProbeRetractDistanceParam);
    page.debounce = std::to_string(static_cast<uint32_t>(g_params[kProbeDebounceParam]));
    page.retract_velocity = HundredthsText(kProbeRetractVelocityParam);
    page.decel_time = std::to_string(static_cast<uint32_t>(g_params[kProbeDecelTimeParam]));
    page.tp200 = g_tp_is_tp200;
    page.pdamp = g_tp_pdamp;
    page.ppoff = g_tp_ppoff;
    return page;
}

bool OpenLoopJoystickWarningDue(const TouchProbePage& page) {
    // The disabled flag comes from the page as edited, the joystick mode from the mirror, so the
    // answer can be had before the page is stored.
    return !page.input_flags[kProbeDisabledFlag] &&
           (static_cast<uint32_t>(g_params[kJoystickModeParam]) & kOpenLoopJoystickBit) != 0;
}

std::optional<int32_t> TypedHundredths(const std::string& text) {
    const std::optional<float> value = ParseTypedNumber(text);
    if (!value) return std::nullopt;
    // Digits past the second decimal are cut toward zero: "1.259" becomes 125 and "-1.259" becomes
    // -125.
    const double hundredths = std::trunc(static_cast<double>(*value) * 100.0);
    // Written as a negated range test so that NaN is refused along with values too large for the
    // cast.
    if (!(hundredths >= -2147483648.0 && hundredths <= 2147483647.0)) return std::nullopt;
    return static_cast<int32_t>(hundredths);
}

namespace {

std::optional<int32_t> TypedUnsignedWord(const std::string& text) {
    const std::optional<uint32_t> value = TypedUint32(text);
    if (!value) return std::nullopt;
    return static_cast<int32_t>(*value);  // the parameter keeps the unsigned bits
}

// A hundredths field read back: a text still showing the parameter's value
// keeps it exactly ("0.29" shown for 29 would read back as 28).
std::optional<int32_t> AppliedHundredths(const std::string& text, int number) {
    if (text == HundredthsText(number)) return g_params[number];
    return TypedHundredths(text);
}

// Stores a typed parameter when there is one; false when the board did not
// take it.
bool StoreTyped(int number, const std::optional<int32_t>& value, bool& taken) {
    // Unreadable text is reported through `taken` and returns true, which keeps a typing mistake
    // apart from a failed board write.
    taken = value.has_value();
    return !value || StoreParamChecked(number, *value);
}

}  // namespace

TouchProbeStored StoreTouchProbePage(const TouchProbePage& page) {
    TouchProbeStored stored;
    uint32_t flags = 0;
    for (int bit = 0; bit < kProbeInputFlagCount; ++bit) {
        if (page.input_flags[bit]) flags |= 1u << bit;
    }
    bool board_took = StoreParamChecked(kProbeInputFlagsParam, static_cast<int32_t>(flags));
    // `&=` always evaluates its right side, so a failed write does not stop the remaining fields
    // from being stored.
    board_took &=
        StoreTyped(kProbeDebounceParam, TypedUnsignedWord(page.debounce), stored.debounce_taken);
    board_took &= StoreTyped(kProbeRetractDistanceParam,
                             AppliedHundredths(page.retract_distance, kProbeRetractDistanceParam),
                             stored.retract_distance_taken);
    board_took &= StoreTyped(kProbeRetractVelocityParam,
                             AppliedHundredths(page.retract_velocity, kProbeRetractVelocityParam),
                             stored.retract_velocity_taken);
    board_took &= StoreTyped(kProbeDecelTimeParam, TypedUnsignedWord(page.decel_time),
                             stored.decel_time_taken);
    // The options must be in the globals before loc_enableTouchProbe runs, because TouchProbeMode
    // builds the byte from them.
    g_tp_is_tp200 = page.tp200;
    g_tp_pdamp = page.pdamp;
    g_tp_ppoff = page.ppoff;
    // Passing the current state sends the new options without switching the probe on or off.
    board_took &= loc_enableTouchProbe(g_tp_enabled);
    SaveTouchProbeIsTP200();
    stored.board_took = board_took;
    return stored;
}

// Restores the program-start values, which leaves the saved options unread until
// LoadTouchProbeOptions runs.
void InitTouchProbe() {
    g_tp_enabled = true;
    g_tp_is_tp200 = false;
    g_tp_pdamp = false;
    g_tp_ppoff = false;
    g_tp_hit_count = 0;
}

REGISTER_PROCESS_STATE(InitTouchProbe);
