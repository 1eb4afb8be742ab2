/*
 * Works out suggested values for the "P V(nominal)" and "Torque" parameters and keeps each axis's
 * drive geometry. StoreGeometry and AcceptGeometry put the geometry into the per-axis globals,
 * then copy it in reduced form to the user data block. CalcServo and CalcStepper read the
 * parameter mirror and return text without writing any parameter. CalcStepper expects a geometry
 * that has been through StoreGeometry, since it divides by the lead without checking it.
 */
#include "config/stepper_calc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "controller/axes.h"
#include "controller/user_data.h"
#include "params/params.h"

namespace {

constexpr int kVelocityParam = 61;               // + 40 x axis, "Vel (mm/s)x10"
constexpr int kHoldingTorqueParam = 78;          // + 40 x axis, "Holding Torque (1-20%)"
constexpr uint32_t kFwTorqueInTenths = 0x2000A;  // > : T_den / 10
constexpr uint32_t kFwPvScaled = 0x2000C;        // > : P V / 15, T_num x 15
constexpr uint32_t kFwPvFromGeometry = 0x20100;  // > : P V = S x 1000 x M / L

constexpr float kDefaultLead = 6.35f;
constexpr float kDefaultLeadZ = 2.54f;
constexpr float kDefaultSteps = 200.0f;
constexpr float kDefaultMicrosteps = 64.0f;

// clang-format off
constexpr CalcLayout kLayouts[] = {
    // title                         servo  first  stepper calc
    {"Motor: Disabled",              false, false, false,  false},
    {"Motor: Brushed DC Servo",      true,  true,  false,  true},
    {"Motor: Brushless DC Servo",    true,  true,  false,  true},
    {"Motor: Stepper",               false, true,  true,   true},
    {"Motor: Open Loop Stepper",     false, true,  true,   true},
};
// clang-format on

// A parameter taken as unsigned, in single precision.
float ParamAsFloat(int number) {
    // The detour through uint32_t makes a stored -1 count as 4294967295, not as a negative number.
    return static_cast<float>(static_cast<uint32_t>(g_params[number]));
}

// A quotient held in one byte of the user data block.
uint8_t ByteOf(float value) {
    // Converting a float outside 0..255 to uint8_t is undefined, so the range is closed first; the
    // negated test also turns NaN into 0. 200 steps x 0.25 gives 50, while 1000 microsteps x 0.5 =
    // 500 is held as 255.
    const float truncated = std::trunc(value);
    if (!(truncated > 0.0f)) return 0;
    return static_cast<uint8_t>(std::min(truncated, 255.0f));
}

void WriteUserDataFields(int axis) {
    brv_user_box_data.distance_per_rev[axis] = g_leadscrew_lead[axis];
    brv_user_box_data.steps_per_rev_div4[axis] = ByteOf(g_steps_per_rev[axis] * 0.25f);
    brv_user_box_data.microsteps_div2[axis] = ByteOf(g_microsteps[axis] * 0.5f);
}

std::string ZeroText(int number) {
    char text[32];
    std::snprintf(text, sizeof text, "P%03d is 0", number);
    return text;
}

std::string SignedText(float value) { return std::to_string(RoundToNearest(value)); }
std::string UnsignedText(float value) {
    return std::to_string(static_cast<uint32_t>(RoundToNearest(value)));
}

// The first parameter of the list that is 0, or -1.
int FirstZero(std::initializer_list<int> numbers) {
    // List order decides which parameter is named: with P049 and P058 both 0, the text is "P049 is
    // 0".
    for (int number : numbers) {
        if (g_params[number] == 0) return number;
    }
    return -1;
}

}  // namespace

CalcLayout CalcLayoutFor(int motor_type_code) {
    // Codes 5 to 7 name no motor; the page shows them as a disabled one.
    if (motor_type_code < 0 || motor_type_code > 4) return kLayouts[0];
    return kLayouts[motor_type_code];
}

StepperGeometry AxisGeometry(int axis) {
    if (!IsAxis(axis)) return {};
    return {g_leadscrew_lead[axis], g_steps_per_rev[axis], g_microsteps[axis]};
}

StepperGeometry WithZeroDefaults(int axis, StepperGeometry geometry) {
    if (geometry.lead == 0.0f) geometry.lead = axis == kZAxis ? kDefaultLeadZ : kDefaultLead;
    if (geometry.steps == 0.0f) geometry.steps = kDefaultSteps;
    if (geometry.microsteps == 0.0f) geometry.microsteps = kDefaultMicrosteps;
    return geometry;
}

StepperGeometry StoreGeometry(int axis, StepperGeometry geometry) {
    // Defaults are filled in before the axis check, so the zoom axis also gets a geometry without
    // zeros back, although nothing is stored for it.
    geometry = WithZeroDefaults(axis, geometry);
    if (!IsStageAxis(axis)) return geometry;
    g_leadscrew_lead[axis] = geometry.lead;
    g_steps_per_rev[axis] = geometry.steps;
    g_microsteps[axis] = geometry.microsteps;
    WriteUserDataFields(axis);
    return geometry;
}

void AcceptGeometry(int axis, StepperGeometry geometry) {
    if (!IsStageAxis(axis)) return;
    geometry = WithZeroDefaults(axis, geometry);
    // This has to come before WriteUserDataFields, which reads the globals and not `geometry`; the
    // other way round, the block would receive the previous scale.
    SetStepperScale(axis, geometry.lead, geometry.steps, geometry.microsteps);
    WriteUserDataFields(axis);
}

CalcResult CalcServo(int axis, float volts) {
    if (!IsAxis(axis)) return {};
    if (IsStageAxis(axis)) g_leadscrew_lead[axis] = volts;
    const int resolution = AxisParam(kParamCountsPerMm, axis);
    const int velocity = AxisParam(kVelocityParam, axis);
    // All three divisors are checked before the division, and a zero one is named in place of the
    // figure.
    if (const int zero = FirstZero({kParamControlCycle, resolution, velocity}); zero >= 0) {
        return {ZeroText(zero), {}};
    }
    // With P049 = 100, P058 = 1000 and P061 = 100 the factor is 384, so 24 V proposes 9216.
    const float pv = 3840000000.0f / ParamAsFloat(kParamControlCycle) / ParamAsFloat(resolution) /
                     ParamAsFloat(velocity) * volts;
    return {SignedText(pv), {}};
}

CalcResult CalcStepper(int axis, StepperGeometry geometry, uint32_t firmware) {
    if (!IsAxis(axis)) return {};
    const float l = geometry.lead;
    const float s = geometry.steps;
    const float m = geometry.microsteps;
    const int resolution = AxisParam(kParamCountsPerMm, axis);
    const int velocity = AxisParam(kVelocityParam, axis);
    const float p049 = ParamAsFloat(kParamControlCycle);
    const float p058 = ParamAsFloat(resolution);

    // For lead 2, 200 steps, 10 microsteps, P049 = 100 and P058 = 1000 this gives 4000. A zero
    // parameter makes the quotient infinite here, which does no harm because its text is replaced
    // below.
    float pv = 400000.0f / l * s * m / p049 / p058;
    float torque_num =
        (20.0f - 2.0f * ParamAsFloat(AxisParam(kHoldingTorqueParam, axis))) * 256000.0f;
    float torque_den = ParamAsFloat(velocity) / l * (m * s);
    // The firmware steps add up, and each comparison is strict, so the named version itself still
    // follows the older rule. With the geometry above, a holding torque of 5 and P061 = 100,
    // torque is 2560000 / 100000, shown as 26; above 0x2000A it is 256, and above 0x2000C it is
    // 3840.
    if (firmware > kFwTorqueInTenths) torque_den = torque_den / 10.0f;
    if (firmware > kFwPvScaled) {
        pv = pv / 15.0f;
        torque_num = torque_num * 15.0f;
    }
    const bool pv_from_geometry = firmware > kFwPvFromGeometry;
    if (pv_from_geometry) pv = s * 1000.0f * m / l;

    CalcResult result;
    // The geometry formula uses neither P049 nor P058, so a zero in them no longer matters for P V
    // on that firmware.
    const int pv_zero = pv_from_geometry ? -1 : FirstZero({kParamControlCycle, resolution});
    result.pv_nominal = pv_zero >= 0 ? ZeroText(pv_zero) : SignedText(pv);
    result.torque =
        g_params[velocity] == 0 ? ZeroText(velocity) : UnsignedText(torque_num / torque_den);
    return result;
}
