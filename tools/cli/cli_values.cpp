/*
 * Turns command-line text into units, axes, parameter numbers, stored integers and times, and
 * turns stored integers back into the panel's text. The parsers answer with a Refusal whose empty
 * reason means accepted, and they write their output argument only on acceptance. A value typed
 * with units finds its unit kind through the parameter's panel row and then goes to the
 * conversion; showing a value uses the same row in the other direction. Both directions depend on
 * g_calc_valid, because a stepper kind cannot be converted while its axis has no scale.
 */
#include "tools/cli/cli_values.h"

#include <strings.h>

#include <charconv>
#include <cmath>
#include <cstdio>

#include "params/number_text.h"
#include "params/params.h"
#include "params/typed_value.h"

namespace {

constexpr uint32_t kLongestWaitMs = 86400000;          // a day
constexpr const char* kUnknownStepperValue = "?????";  // as the panel shows it

// The reason must not be empty, since an empty one reads as acceptance.
Refusal Refuse(const std::string& reason) { return Refusal{reason}; }

// A range test over the enumerators: the stepper kinds must stay contiguous, with StepRateAsInch
// first and StepAccelAsMm last.
bool IsStepperKind(UnitKind kind) {
    return kind >= UnitKind::StepRateAsInch && kind <= UnitKind::StepAccelAsMm;
}

// The conversion of a parameter in the units: the panel row's kind, or none.
UnitKind KindOf(int number, DisplayUnits units, int& axis) {
    axis = kXAxis;
    const ParamField* row = PanelRowOf(number, axis);
    // A row shown as an integer counts as having no kind, which sends ParseParamValue down its
    // whole-number path even when units were given.
    if (row == nullptr || row->integer_display) return UnitKind::None;
    return row->Kind(units);
}

}  // namespace

Refusal ParseUnits(const std::string& text, DisplayUnits& units) {
    if (text == "mm") {
        units = DisplayUnits::Millimetre;
    } else if (text == "in") {
        units = DisplayUnits::Inch;
    } else {
        return Refuse("--units " + text + ": not a unit (mm or in)");
    }
    return {};
}

Refusal UnitsOption(const std::string& text, std::optional<DisplayUnits>& units) {
    if (text.empty()) return {};
    // Parsed into a local, so a refused word leaves the caller's units as they were.
    DisplayUnits parsed = DisplayUnits::AsStored;
    if (Refusal refusal = ParseUnits(text, parsed)) return refusal;
    units = parsed;
    return {};
}

const char* UnitsWord(DisplayUnits units) {
    switch (units) {
        case DisplayUnits::Millimetre: return "mm";
        case DisplayUnits::Inch: return "in";
        case DisplayUnits::AsStored: break;
    }
    return "raw";
}

Refusal ParseAxis(const std::string& text, int& axis) {
    for (int a = 0; a < kAxisCount; ++a) {
        if (strcasecmp(text.c_str(), kAxisNames[a]) == 0) {
            axis = a;
            return {};
        }
    }
    return Refuse(text + ": not an axis (X, Y, Z, Q or Zoom)");
}

Refusal ParseParamName(const std::string& text, int& number) {
    // One letter and 1 to 11 digits: p7 and P007 both name parameter 7, while P, P-1 and P1x stop
    // here.
    const bool digits = text.size() >= 2 && text.size() <= 12 &&
                        (text[0] == 'P' || text[0] == 'p') &&
                        text.find_first_not_of("0123456789", 1) == std::string::npos;
    if (!digits) return Refuse(text + ": not a parameter (P000 to P511)");
    // from_chars leaves value alone on overflow, so P99999999999 keeps the -1 and is refused as no
    // such parameter.
    int value = -1;
    std::from_chars(text.data() + 1, text.data() + text.size(), value);
    if (!IsParamNumber(value)) return Refuse(text + ": no such parameter (P000 to P511)");
    number = value;
    return {};
}

std::string ParamName(int number) { return FormatText("P%03d", number); }

Refusal ParseParamValue(int number, const std::string& text, std::optional<DisplayUnits> units,
                        int32_t& stored) {
    const std::string what = ParamName(number) + "=" + text;
    const std::optional<double> value = ReadTypedNumber(text);
    if (!value) return Refuse(what + ": not a number");
    int axis = kXAxis;
    const UnitKind kind = units ? KindOf(number, *units, axis) : UnitKind::None;
    // With no conversion to apply, the number is stored as typed, so 12.5 is refused rather than
    // rounded.
    if (!units || kind == UnitKind::None) {
        if (*value != std::trunc(*value)) return Refuse(what + ": not a whole number");
        // Tested before the cast, because casting an out-of-range double to int32_t is undefined.
        // A double holds both limits exactly.
        if (*value < -2147483648.0 || *value > 2147483647.0) {
            return Refuse(what + ": out of range (-2147483648 to 2147483647)");
        }
        stored = static_cast<int32_t>(*value);
        return {};
    }
    // Tested before converting, so a missing scale gets its own message instead of the range
    // refusal below.
    if (IsStepperKind(kind) && !g_calc_valid[axis]) {
        return Refuse(what + ": the stepper scale of " + kAxisNames[axis] + " is not set, so " +
                      UnitsWord(*units) + " cannot be converted");
    }
    const std::optional<int32_t> converted = TypedParamValue(text, axis, kind);
    if (!converted) return Refuse(what + ": out of range for the 32-bit parameter");
    stored = *converted;
    return {};
}

ShownParam ShowParam(int number, int32_t stored, std::optional<DisplayUnits> units) {
    int axis = kXAxis;
    const ParamField* row = PanelRowOf(number, axis);
    const DisplayUnits shown_units = units.value_or(DisplayUnits::AsStored);
    ShownParam shown;
    if (row != nullptr) shown.label = row->Label(shown_units);
    if (row == nullptr || shown_units == DisplayUnits::AsStored || row->integer_display) {
        shown.text = std::to_string(stored);
        shown.value = stored;
        return shown;
    }
    // As the panel shows the row in these units.
    const UnitKind kind = row->Kind(shown_units);
    if (IsStepperKind(kind) && !g_calc_valid[axis]) {
        shown.text = kUnknownStepperValue;
        return shown;
    }
    const float value = RawToDisplay(stored, axis, kind);
    shown.text = FormatG(value);
    shown.value = ShortestDouble(value);
    return shown;
}

Refusal ParseMilliseconds(const std::string& option, const std::string& text, uint32_t& ms) {
    const std::optional<double> value = ReadTypedNumber(text);
    // 0, 1.5 and 86400001 are refused here; what remains fits uint32_t, so the cast below loses
    // nothing.
    if (!value || *value != std::trunc(*value) || *value < 1 || *value > kLongestWaitMs) {
        return Refuse(option + " " + text + ": not a time in milliseconds (1 to 86400000)");
    }
    ms = static_cast<uint32_t>(*value);
    return {};
}

Outcome Refused(const Refusal& refusal) { return Failure(kExitRefused, refusal.reason); }

double ShortestDouble(float value) {
    char text[32];
    // to_chars writes the fewest digits that read back as the same float. Reading those digits as
    // a double drops the tail that plain widening would show.
    const auto written = std::to_chars(text, text + sizeof text, value);
    double shortest = value;
    std::from_chars(text, written.ptr, shortest);
    return shortest;
}
