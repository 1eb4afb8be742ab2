/*
 * Converts between stored parameter integers and shown values, and formats the position readouts.
 * RawToDisplay and DisplayToRawExact mirror each other kind by kind, so a change to one case needs
 * its counterpart changed too. Both depend on shared state: the per-axis stepper scale, the
 * firmware version and the control cycle in the parameter mirror. RecomputeResolution caches
 * millimetres per count for showing, and has to run again whenever the counts per millimetre
 * change.
 */
#include "params/units.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <optional>

#include "controller/board_connection.h"
#include "controller/motion_primitives.h"
#include "controller/qbc140.h"
#include "controller/saturate.h"
#include "infra/log_channel.h"
#include "infra/process_state.h"
#include "params/params.h"

DisplayUnits g_units = DisplayUnits::AsStored;
float g_resolution[kAxisCount] = {};

float g_leadscrew_lead[kAxisCount] = {kNeutralLead, kNeutralLead, kNeutralLead, kNeutralLead,
                                      kNeutralLead};
float g_steps_per_rev[kAxisCount] = {kNeutralStepsPerRev, kNeutralStepsPerRev, kNeutralStepsPerRev,
                                     kNeutralStepsPerRev, kNeutralStepsPerRev};
float g_microsteps[kAxisCount] = {kNeutralMicrosteps, kNeutralMicrosteps, kNeutralMicrosteps,
                                  kNeutralMicrosteps, kNeutralMicrosteps};
bool g_calc_valid[kAxisCount] = {};

// Registered here, beside the state it resets: a unit of its own would not
// be linked into a program that calls nothing else of it, and its reset
// would never run.
void ResetParamState() {
    ClearParamMirror();
    g_units = DisplayUnits::AsStored;
    for (int axis = 0; axis < kAxisCount; ++axis) {
        // Until RecomputeResolution runs, a resolution of 0 makes the encoder-count kinds show 0.
        g_resolution[axis] = 0.0f;
        g_leadscrew_lead[axis] = kNeutralLead;
        g_steps_per_rev[axis] = kNeutralStepsPerRev;
        g_microsteps[axis] = kNeutralMicrosteps;
        g_calc_valid[axis] = false;
    }
}

REGISTER_PROCESS_STATE(ResetParamState);

namespace {

constexpr float kMmPerInch = 25.4f;

// Round half away from zero, for the encoder-count conversions.
double RoundHalfAwayFromZero(double value) {
    // Gives -3 for -2.5, where RoundNearest gives -2.
    return value >= 0 ? std::trunc(value + 0.5) : std::trunc(value - 0.5);
}

// floor(x + 0.5) picks the nearer integer and the ceiling on a tie;
// x + 0.5 is exact in double for every float x.
double RoundNearest(float value) { return std::floor(static_cast<double>(value) + 0.5); }

bool VelocityInTenths() { return g_total_fwversion > kFwVelocityScale; }

float ControlCycle() {
    // Going through uint32_t keeps a stored value with its top bit set a large positive number
    // instead of a negative one.
    return static_cast<float>(static_cast<uint32_t>(g_params[kParamControlCycle]));
}

// Millimetres per micro-step, times the stored value.
float StepsToMm(int32_t stored, int axis) {
    // With a lead of 5 mm, 200 steps and 64 micro-steps, 12800 stored micro-steps are one
    // revolution, so 5 mm.
    return g_leadscrew_lead[axis] * static_cast<float>(stored) /
           (g_steps_per_rev[axis] * g_microsteps[axis]);
}

// Micro-steps for a distance in millimetres.
float MmToSteps(float mm, int axis) {
    return g_steps_per_rev[axis] * g_microsteps[axis] * (mm / g_leadscrew_lead[axis]);
}

// Guards the divisions by the lead in the acceleration kinds. SetStepperScale never stores 0, but
// the lead is a global that other code can write.
bool LeadIsZero(int axis) {
    if (g_leadscrew_lead[axis] != 0.0f) return false;
    g_log << "Error Divide by zero g_leadscrew_lead[" << axis
          << "]=" << static_cast<double>(g_leadscrew_lead[axis]);
    return true;
}

}  // namespace

// NaN fails both comparisons and so counts as invalid.
bool IsValidLead(float lead) { return lead >= 0.001f && lead <= 30.0f; }

void SetStepperScale(int axis, float lead, float steps_per_rev, float microsteps) {
    if (!IsStageAxis(axis)) return;
    // The lead alone decides validity, and all three values switch together: a neutral lead beside
    // real steps would no longer show stepper counts unchanged.
    g_calc_valid[axis] = IsValidLead(lead);
    g_leadscrew_lead[axis] = g_calc_valid[axis] ? lead : kNeutralLead;
    g_steps_per_rev[axis] = g_calc_valid[axis] ? steps_per_rev : kNeutralStepsPerRev;
    g_microsteps[axis] = g_calc_valid[axis] ? microsteps : kNeutralMicrosteps;
}

int32_t RoundToNearest(float value) { return SaturateToInt32(RoundNearest(value)); }

float RawToDisplay(int32_t stored, int axis, UnitKind kind) {
    const float c = static_cast<float>(stored);
    // The axis is checked before any array is indexed with it.
    if (!IsAxis(axis)) return c;
    switch (kind) {
        // At 1000 counts per mm, 25400 counts are 25.4 mm and show as 1 inch.
        case UnitKind::CountsAsInch: return g_resolution[axis] * c / kMmPerInch;
        case UnitKind::CountsAsMm: return g_resolution[axis] * c;
        case UnitKind::MmAsInch: return c / kMmPerInch;
        case UnitKind::StepRateAsInch: return StepsToMm(stored, axis) / kMmPerInch;
        case UnitKind::StepRateAsMm: return StepsToMm(stored, axis);
        case UnitKind::StepAccelAsInch:
            return ControlCycle() * (StepsToMm(stored, axis) / kMmPerInch);
        case UnitKind::StepAccelAsMm: return ControlCycle() * StepsToMm(stored, axis);
        case UnitKind::VelocityAsInch: {
            float x = c / kMmPerInch;
            // Firmware above kFwVelocityScale stores tenths: 254 is 25.4 mm/s, shown as 1 in/s.
            return VelocityInTenths() ? x / 10.0f : x;
        }
        case UnitKind::VelocityAsMm: return VelocityInTenths() ? c / 10.0f : c;
        case UnitKind::None: break;
    }
    return c;
}

namespace {
// The stored value before it is cut to the int32 range.
double DisplayToRawExact(int axis, UnitKind kind, float x) {
    if (!IsAxis(axis)) return RoundNearest(x);
    // Taken directly rather than by inverting g_resolution, whose float reciprocal is already
    // rounded.
    const double counts_per_mm = static_cast<double>(CountsPerMm(axis));
    switch (kind) {
        case UnitKind::CountsAsInch:
            return RoundHalfAwayFromZero(counts_per_mm * (static_cast<double>(x) * 25.4));
        case UnitKind::CountsAsMm: return RoundHalfAwayFromZero(counts_per_mm * x);
        case UnitKind::MmAsInch: return RoundNearest(x * kMmPerInch);
        // With a lead of 5 mm at 200 x 64, 1 in/s is 12800 / 5 x 25.4 = 65024 micro-steps/s.
        case UnitKind::StepRateAsInch: return RoundNearest(MmToSteps(x, axis) * kMmPerInch);
        case UnitKind::StepRateAsMm: return RoundNearest(MmToSteps(x, axis));
        case UnitKind::StepAccelAsInch:
            if (LeadIsZero(axis)) return 0;
            return RoundNearest(MmToSteps(x, axis) * kMmPerInch / ControlCycle());
        case UnitKind::StepAccelAsMm:
            if (LeadIsZero(axis)) return 0;
            // A control cycle of 0 leaves an infinity, or NaN when x is 0; DisplayToRawChecked
            // refuses both.
            return RoundNearest(MmToSteps(x, axis) / ControlCycle());
        case UnitKind::VelocityAsInch: {
            float v = x * kMmPerInch;
            return RoundNearest(VelocityInTenths() ? v * 10.0f : v);
        }
        case UnitKind::VelocityAsMm: return RoundNearest(VelocityInTenths() ? x * 10.0f : x);
        case UnitKind::None: break;
    }
    return RoundNearest(x);
}
}  // namespace

int32_t DisplayToRaw(int axis, UnitKind kind, float x) {
    return SaturateToInt32(DisplayToRawExact(axis, kind, x));
}

std::optional<int32_t> DisplayToRawChecked(int axis, UnitKind kind, float x) {
    const double exact = DisplayToRawExact(axis, kind, x);
    // Written as a negated range test so that NaN, which fails every comparison, is refused as
    // well.
    if (!(exact >= -2147483648.0 && exact <= 2147483647.0)) return std::nullopt;
    return static_cast<int32_t>(exact);
}

void RecomputeResolution() {
    for (int axis = 0; axis < kAxisCount; ++axis) {
        const uint32_t counts_per_mm = CountsPerMm(axis);
        g_resolution[axis] =
            counts_per_mm == 0
                ? 0.0f
                : static_cast<float>(1.0 / static_cast<float>(static_cast<double>(counts_per_mm)));
    }
}

std::string FormatAxisPosition(int axis) {
    if (!IsAxis(axis)) return {};
    uint16_t counter_status = 0;
    // An open-loop stepper is not asked for a counter status; its 0 passes both error tests. For
    // other motors the frequency error wins when both bits are set.
    if (AxisMotorType(axis) != kMotorTypeOpenLoopStepper) {
        QBC_GetCounterStatus(0, axis, &counter_status);
    }
    if (counter_status & QBC_COUNTER_FREQUENCY_ERROR) return "freq error";
    if (counter_status & QBC_COUNTER_SIGNAL_ERROR) return "sig error";

    // Widened before the subtraction, since counts of 2000000000 with a zero of -2000000000 differ
    // by more than 32 bits hold.
    const int64_t relative = int64_t{ReadAxisCounts(axis)} - AxisZero(axis);
    const float mm = static_cast<float>(relative) * g_resolution[axis];
    // Only Inch is converted; AsStored shows millimetres just as Millimetre does.
    if (g_units == DisplayUnits::Inch) return FormatReadoutNumber(mm / 25.4, 5);
    return FormatReadoutNumber(static_cast<double>(mm), 4);
}

namespace {
// The texts of recent readout values, one slot per hash of value and
// decimals: the five positions, the following error and the velocity of a
// resting machine keep their slots.
struct ReadoutText {
    uint64_t bits = 0;
    int decimals = -1;  // an empty slot
    std::string text;
};

constexpr int kReadoutSlotBits = 6;
ReadoutText recent_readout_texts[1 << kReadoutSlotBits];

ReadoutText& ReadoutSlot(uint64_t bits, int decimals) {
    // Fibonacci hashing: the top bits of the product spread nearby values.
    const uint64_t mixed = (bits ^ static_cast<uint64_t>(decimals)) * 0x9E3779B97F4A7C15ull;
    // Keeping the top 6 bits of the product gives an index of 0 to 63, within the table.
    return recent_readout_texts[mixed >> (64 - kReadoutSlotBits)];
}
}  // namespace

std::string FormatReadoutNumber(double value, int decimals) {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    ReadoutText& slot = ReadoutSlot(bits, decimals);
    // The whole key is compared, so two values sharing a slot only replace each other's text and
    // never show it. Comparing bits also keeps 0.0 apart from -0.0, which prints with a minus
    // sign. The table has no lock, so calls must not overlap between threads.
    if (slot.decimals == decimals && slot.bits == bits) return slot.text;
    char text[400];  // the largest double with nine decimals fits
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    slot = {bits, decimals, text};
    return slot.text;
}
