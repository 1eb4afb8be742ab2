/*
 * Holds the fixed table behind the axis parameter panel and answers questions about it. Each row
 * is written once, with its X block number, and PanelRowOf reaches the other axes by adding a
 * stride per axis. A row carries its labels and conversions per display unit, and a visibility
 * class that RowVisible combines with the axis's motor type. The tables are constant, so the
 * lookups share no changing state.
 */
#include "params/param_fields.h"

#include <array>

#include "controller/param_mirror.h"

namespace {

using K = UnitKind;

// Panel order. Labels: As Stored, Inch, Millimetre.
// clang-format off
constexpr std::array<ParamField, 21> kFields = {{
    {50, {"P", "P", "P"}, K::None, K::None, 3, true},
    {51, {"D", "D", "D"}, K::None, K::None, 3, true},
    {52, {"I", "I", "I"}, K::None, K::None, 3, true},
    {53, {"I Limit", "I Limit", "I Limit"}, K::None, K::None, 3, true},
    {54, {"PWM Base", "PWM Base", "PWM Base"}, K::None, K::None, 3, false},
    {55, {"Continuation Zone (c)", "Continuation Zone (in)", "Continuation Zone (mm)"},
         K::CountsAsInch, K::CountsAsMm, 3, false},
    {59, {"Cutoff Delay (ms)", "Cutoff Delay (ms)", "Cutoff Delay (ms)"},
         K::None, K::None, 3, false},
    {60, {"Target Window (c)", "Target Window (in)", "Target Window (mm)"},
         K::CountsAsInch, K::CountsAsMm, 3, false},
    {61, {"Vel (mm/s)x10", "Vel (in/s)", "Vel (mm/s)"},
         K::VelocityAsInch, K::VelocityAsMm, 1, false},
    {62, {"Acc (mm/s/s)", "Acc (in/s/s)", "Acc (mm/s/s)"}, K::MmAsInch, K::None, 1, false},
    {63, {"Jerk (mm/s/s/s)", "Jerk (in/s/s/s)", "Jerk (mm/s/s/s)"}, K::MmAsInch, K::None, 1, false},
    {65, {"Motion Monitor (c/s)", "Motion Monitor (in/s)", "Motion Monitor (mm/s)"},
         K::CountsAsInch, K::CountsAsMm, 3, false},
    {66, {"Following Error Limit(c)", "Following Error Limit(in)", "Following Error Limit(mm)"},
         K::CountsAsInch, K::CountsAsMm, 3, false},
    {74, {"P V(nominal)", "P V(nominal)", "P V(nominal)"}, K::None, K::None, 1, true},
    {76, {"PWM Offset (0-100%)", "PWM Offset (0-100%)", "PWM Offset (0-100%)"},
         K::None, K::None, 3, true},
    {77, {"Torque", "Torque", "Torque"}, K::None, K::None, 2, true},
    {78, {"Holding Torque (1-20%)", "Holding Torque (1-20%)", "Holding Torque (1-20%)"},
         K::None, K::None, 2, true},
    {79, {"Joy Vel (µsteps/s)", "Joy Vel (in/s)", "Joy Vel (mm/s)"},
         K::StepRateAsInch, K::StepRateAsMm, 2, false},
    {80, {"Trackball Vel (µsteps/s)", "Trackball Vel (in/s)", "Trackball Vel (mm/s)"},
         K::StepRateAsInch, K::StepRateAsMm, 2, false},
    {81, {"Acc (usteps/s/Cycle)", "Acc Delta (in/s/s)", "Acc Delta (mm/s/s)"},
         K::StepAccelAsInch, K::StepAccelAsMm, 2, false},
    {82, {"D Limit", "D Limit", "D Limit"}, K::None, K::None, 3, false},
}};
// clang-format on

// Rows: motor-type code 0..4; columns: visibility class 0..3.
constexpr RowVisibility H = RowVisibility::Hidden;
constexpr RowVisibility S = RowVisibility::Shown;
// Class 0 is hidden for every motor type, class 1 is shown for codes 1 to 4, class 2 for 3 and 4,
// and class 3 for 1 to 3.
constexpr RowVisibility kVisibility[5][4] = {
    {H, H, H, H},  // Disabled
    {H, S, H, S},  // Brushed DC Servo
    {H, S, H, S},  // Brushless DC Servo
    {H, S, S, S},  // Stepper
    {H, S, S, H},  // Open Loop Stepper
};

}  // namespace

// None can also come back for Millimetre: row 62 is already stored in mm/s/s, so only its Inch
// view converts.
UnitKind ParamField::Kind(DisplayUnits units) const {
    switch (units) {
        case DisplayUnits::Inch: return kind_inch;
        case DisplayUnits::Millimetre: return kind_mm;
        case DisplayUnits::AsStored: break;
    }
    return UnitKind::None;
}

// The span views the static table, so it stays valid for the whole run and the order of kFields is
// the order callers see.
std::span<const ParamField> ParamFields() { return kFields; }

// Tries each axis block in turn. With blocks 40 apart, number 90 matches row 50 on axis 1, since
// 50 + 40 = 90. Row numbers run from 50 to 82, a span narrower than 40, so no number can match on
// two axes; a new row must keep that true. When nothing matches, `axis` is left as it was.
const ParamField* PanelRowOf(int number, int& axis) {
    for (int a = 0; a < kAxisCount; ++a) {
        for (const ParamField& row : kFields) {
            if (row.number + kAxisBlockStride * a != number) continue;
            axis = a;
            return &row;
        }
    }
    return nullptr;
}

RowVisibility RowVisible(uint8_t visibility_class, int motor_type_code) {
    // A three-bit motor code can be 5 to 7, which has no row in the table; the answer is then
    // Unchanged rather than a read past its end.
    if (motor_type_code < 0 || motor_type_code > 4 || visibility_class > 3) {
        return RowVisibility::Unchanged;
    }
    // For example, the Torque row has class 2: code 3 gives Shown, code 1 gives Hidden.
    return kVisibility[motor_type_code][visibility_class];
}
