#pragma once

#include <string>

#include "controller/axes.h"
#include "params/param_fields.h"

// The text <-> value rules of the main window's axis parameter panel: what
// each field shows for the selected axis in the current units, and what an
// edited text stores. A text that does not parse as a number, or that is
// still exactly the text shown for the stored value, leaves the value alone;
// so does a number the stored value cannot hold (typed_value.h).

// Parses "%g" in the "C" locale (leading blanks skipped, trailing text
// ignored); false for no number or a value that is not finite.
bool ParsePanelNumber(const std::string& text, float& value);

// The field text of a row from g_params[row number + base], converted for
// `axis` in g_units ("?????" for a stepper row while the axis' stepper scale
// is invalid).
std::string PanelFieldText(const ParamField& row, int base, int axis);

// Stores an edited row text into g_params[row number + 40 x axis]. False
// when the value was left unchanged because the text does not parse or its
// stored value would not fit 32 bits.
bool ApplyPanelField(const ParamField& row, int axis, const std::string& text);

// The row label in g_units, with "(P%03d)" while g_show_param_numbers is set.
std::string PanelLabelText(const ParamField& row, int axis);

// Whether the row is shown for the axis' motor type.
RowVisibility PanelRowVisibility(const ParamField& row, int axis);

// "Target": g_target_mm[axis] in inches "%.5f" or millimetres "%.4f".
std::string TargetFieldText(int axis);
// False (target unchanged) when the text does not parse or the target's
// counts would not fit 32 bits.
bool ApplyTargetText(int axis, const std::string& text);

// "Vel %": g_vel_percent[axis] truncated, "%d". A changed value is also sent
// to the board with SetAxisVelocityPercent. False (nothing stored or sent)
// when the text does not parse or the percentage would wrap the board's
// 16-bit velocity word (negative, or beyond it at g_vel_scale).
std::string VelPercentText(int axis);
bool ApplyVelPercentText(int axis, const std::string& text);

// The labels that follow the units.
struct UnitLabels {
    std::string zero_button[kAxisCount];  // "X(mm)" .. "Zm(in)"
    std::string position;                 // "Position (mm)"
    std::string following_error;
    std::string velocity;
    std::string max_following;
    std::string target;
};
UnitLabels UnitLabelTexts();

// The units the three radio buttons select.
DisplayUnits UnitsFromRadios(bool inch_checked, bool mm_checked);

// The parameter block base of the checked axis radio button (0, 40, .. 160).
int BlockBase(int checked_axis);

// A float percentage as the unsigned integer the board is given (truncated;
// a negative value wraps as a 64-bit integer would; NaN gives 0).
uint32_t PercentToUnsigned(float percent);
