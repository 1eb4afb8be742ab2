#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "params/units.h"
#include "tools/cli/cli_outcome.h"

// The words and numbers of the command line, each checked before anything
// reaches the board. A refusal names what was refused and why.

struct Refusal {
    std::string reason;  // empty: accepted
    explicit operator bool() const { return !reason.empty(); }
};

// "mm" or "in"; nothing given means the stored integers.
Refusal ParseUnits(const std::string& text, DisplayUnits& units);
const char* UnitsWord(DisplayUnits units);  // "mm", "in", "raw"
// An optional --units: an empty text means the stored integers.
Refusal UnitsOption(const std::string& text, std::optional<DisplayUnits>& units);

// "X", "Y", "Z", "Q" or "Zoom" (any case).
Refusal ParseAxis(const std::string& text, int& axis);

// "P060" (also "p60"): a parameter P000..P511.
Refusal ParseParamName(const std::string& text, int& number);
std::string ParamName(int number);  // "P060"

// A parameter value as typed: the whole text one finite number; without
// units a whole number the 32-bit parameter holds, with units the stored
// integer the parameter's unit kind gives (the panel's conversion).
Refusal ParseParamValue(int number, const std::string& text, std::optional<DisplayUnits> units,
                        int32_t& stored);

// The parameter shown as the panel shows it in the units (its "%g" text, or
// "?????" while the axis' stepper scale is unknown) and its label; a
// parameter without a unit kind shows its stored integer. `value` is empty
// when the value cannot be converted.
struct ShownParam {
    std::string text;
    std::optional<double> value;
    std::string label;
};
ShownParam ShowParam(int number, int32_t stored, std::optional<DisplayUnits> units);

// A time in milliseconds for an option: a whole number 1..86400000.
Refusal ParseMilliseconds(const std::string& option, const std::string& text, uint32_t& ms);

Outcome Refused(const Refusal& refusal);

// A converted value as the double that prints as the float's shortest text
// (0.07, not 0.07000000029802322), for JSON.
double ShortestDouble(float value);
