/*
 * Turns the values behind the axis panel into field text, and edited text back into values.
 * Formatting and applying work in pairs: the apply function first compares the text with what the
 * formatter gives, so an untouched field never replaces a value with its rounded display. Other
 * text is parsed and checked before it is stored. Parameter and target texts depend on g_units at
 * the moment of the call, so edits must be applied before the units change, as OnUnitsCommand
 * does.
 */
#include "app/panel_rules.h"

#include <cmath>
#include <cstdio>

#include "controller/board_connection.h"
#include "controller/motion_primitives.h"
#include "infra/text_format.h"
#include "motion/goto_memory.h"
#include "params/params.h"
#include "params/shell_state.h"
#include "params/typed_value.h"

namespace {
constexpr float kMmPerInch = 25.4f;
constexpr const char* kUnknownStepperValue = "?????";

bool IsStepperKind(UnitKind kind) {
    // A range test, so the stepper kinds must stay next to each other in UnitKind, with no other
    // kind between these two.
    return kind >= UnitKind::StepRateAsInch && kind <= UnitKind::StepAccelAsMm;
}

// IsAxis comes first, so a bad axis never indexes g_calc_valid.
bool StepperScaleInvalid(int axis) { return !IsAxis(axis) || !g_calc_valid[axis]; }

bool InInches() { return g_units == DisplayUnits::Inch; }
}  // namespace

bool ParsePanelNumber(const std::string& text, float& value) {
    const std::optional<float> parsed = ParseTypedNumber(text);
    if (!parsed) return false;
    value = *parsed;
    return true;
}

std::string PanelFieldText(const ParamField& row, int base, int axis) {
    // The base picks the parameter block while axis picks the scale. For axis 2 the base is 80, so
    // row 61 reads g_params[141].
    const int32_t stored = g_params[row.number + base];
    if (row.integer_display || g_units == DisplayUnits::AsStored) {
        return std::to_string(stored);
    }
    const UnitKind kind = row.Kind(g_units);
    if (IsStepperKind(kind) && StepperScaleInvalid(axis)) return kUnknownStepperValue;
    return FormatText("%g", RawToDisplay(stored, axis, kind));
}

bool ApplyPanelField(const ParamField& row, int axis, const std::string& text) {
    const int number = AxisParam(row.number, axis);
    if (text == PanelFieldText(row, kAxisBlockStride * axis, axis)) return true;
    const UnitKind kind = row.Kind(g_units);
    // With no valid scale a typed number cannot be converted, so it counts as taken but is not
    // stored. Text that is no number is refused, which brings the question marks back.
    if (IsStepperKind(kind) && StepperScaleInvalid(axis)) return ParseTypedNumber(text).has_value();
    const std::optional<int32_t> stored = TypedParamValue(text, axis, kind);
    if (!stored) return false;
    g_params[number] = *stored;
    return true;
}

std::string PanelLabelText(const ParamField& row, int axis) {
    return ParamLabel(row.Label(g_units), AxisParam(row.number, axis));
}

RowVisibility PanelRowVisibility(const ParamField& row, int axis) {
    return RowVisible(row.visibility_class, AxisMotorType(axis));
}

std::string TargetFieldText(int axis) {
    // A target of 25.4 mm shows as "1.00000" here; in the other units, stored units included, it
    // shows as "25.4000".
    if (InInches()) return FormatText("%.5f", g_target_mm[axis] / kMmPerInch);
    return FormatText("%.4f", g_target_mm[axis]);
}

bool ApplyTargetText(int axis, const std::string& text) {
    if (text == TargetFieldText(axis)) return true;
    const std::optional<float> mm = TypedTargetMm(text, axis, g_units);
    if (!mm) return false;
    g_target_mm[axis] = *mm;
    return true;
}

std::string VelPercentText(int axis) {
    char text[32];
    // The fraction is cut off, so 12.7 shows as "12". Applying that unchanged "12" keeps 12.7,
    // because the texts match.
    std::snprintf(text, sizeof text, "%lld",
                  static_cast<long long>(std::trunc(static_cast<double>(g_vel_percent[axis]))));
    return text;
}

bool ApplyVelPercentText(int axis, const std::string& text) {
    if (text == VelPercentText(axis)) return true;
    float value = 0.0f;
    if (!ParsePanelNumber(text, value) || !VelocityPercentFits(value, g_vel_scale)) return false;
    const float before = g_vel_percent[axis];
    g_vel_percent[axis] = value;
    // Typing "12.7" over a shown "12" gets this far even when 12.7 is already stored; comparing
    // the numbers avoids sending the board the same velocity again.
    if (value != before) SetAxisVelocityPercent(axis, PercentToUnsigned(value));
    return true;
}

UnitLabels UnitLabelTexts() {
    const bool inch = InInches();
    const std::string unit = inch ? "(in)" : "(mm)";
    UnitLabels labels;
    for (int axis = 0; axis < kAxisCount; ++axis) {
        labels.zero_button[axis] = kAxisShortNames[axis] + unit;
    }
    labels.position = "Position " + unit;
    labels.following_error = "Following Error " + unit;
    labels.velocity = inch ? "Velocity (in/s)" : "Velocity (mm/s)";
    labels.max_following = "Max Following " + unit;
    labels.target = "Target " + unit;
    return labels;
}

DisplayUnits UnitsFromRadios(bool inch_checked, bool mm_checked) {
    if (inch_checked) return DisplayUnits::Inch;
    if (mm_checked) return DisplayUnits::Millimetre;
    return DisplayUnits::AsStored;
}

int BlockBase(int checked_axis) {
    return kAxisBlockStride * (IsAxis(checked_axis) ? checked_axis : kZoomAxis);
}

uint32_t PercentToUnsigned(float percent) {
    if (std::isnan(percent)) return 0;
    const double truncated = std::trunc(static_cast<double>(percent));
    // The limit lies just below 2^63, about 9.22e18, so the conversion to int64_t stays defined;
    // infinities end here too. The last cast keeps the low 32 bits, so -1 becomes 4294967295.
    if (truncated >= 9.2e18 || truncated <= -9.2e18) return 0;
    return static_cast<uint32_t>(static_cast<int64_t>(truncated));
}
