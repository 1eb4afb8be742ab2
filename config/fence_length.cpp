/*
 * Converts lengths between stored encoder counts and text in counts, millimetres or inches.
 * AppliedLengthCounts compares a field with what LengthText shows before it parses, so an
 * untouched field returns its exact count.
 */
#include "config/fence_length.h"

#include "params/number_text.h"
#include "params/typed_value.h"

namespace {
constexpr double kMmPerInch = 25.4;
}  // namespace

const char* LengthUnitSuffix(DisplayUnits units) {
    switch (units) {
        case DisplayUnits::Inch: return "(in)";
        case DisplayUnits::Millimetre: return "(mm)";
        case DisplayUnits::AsStored: break;
    }
    return "(c)";
}

std::string LengthText(int32_t counts, int axis, DisplayUnits units) {
    // Without a valid axis there is no g_resolution entry to scale by, so the plain count is
    // shown.
    if (units == DisplayUnits::AsStored || !IsAxis(axis)) return std::to_string(counts);
    const float mm = static_cast<float>(counts) * g_resolution[axis];
    if (units == DisplayUnits::Inch) return FormatG(static_cast<double>(mm) / kMmPerInch);
    return FormatG(mm);
}

std::optional<int32_t> TypedLengthCounts(const std::string& text, int axis, DisplayUnits units,
                                         CountsText counts_text) {
    switch (units) {
        case DisplayUnits::Inch: return TypedParamValue(text, axis, UnitKind::CountsAsInch);
        case DisplayUnits::Millimetre: return TypedParamValue(text, axis, UnitKind::CountsAsMm);
        case DisplayUnits::AsStored: break;
    }
    if (counts_text == CountsText::RoundedNumber) return TypedRoundedInt32(text);
    return TypedInt32(text);
}

std::optional<int32_t> AppliedLengthCounts(const std::string& text, int32_t current, int axis,
                                           DisplayUnits units, CountsText counts_text) {
    // At 0.001 mm per count, 1234567 counts show as 1234.57 mm; parsing that text would give
    // 1234570.
    if (text == LengthText(current, axis, units)) return current;
    return TypedLengthCounts(text, axis, units, counts_text);
}
