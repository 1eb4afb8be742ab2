#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "params/units.h"

// Lengths that the user data block and the fence parameters keep in encoder
// counts, shown and typed in the main window's units: counts as they are,
// millimetres through g_resolution, inches as millimetres / 25.4. A typed
// length becomes counts through the axis' counts per millimetre, rounded
// half away from zero.

// "(c)", "(in)" or "(mm)".
const char* LengthUnitSuffix(DisplayUnits units);

// Counts with "%d", or the length in millimetres or inches with "%g".
std::string LengthText(int32_t counts, int axis, DisplayUnits units);

// How a whole number of counts is read when the units are as stored.
enum class CountsText : uint8_t {
    RoundedNumber,  // "%g", then rounded to the nearer integer (a tie goes up)
    Integer,        // "%d": the integer the text starts with
};

// The counts of a typed length; nothing for text that is no number or a
// length whose counts the 32-bit word cannot hold.
std::optional<int32_t> TypedLengthCounts(const std::string& text, int axis, DisplayUnits units,
                                         CountsText counts_text);

// A length field read back: `current` itself while the text is still what
// `current` shows (a shown length keeps six significant digits, and reading
// it back must not move the stored value), else the typed counts as above.
std::optional<int32_t> AppliedLengthCounts(const std::string& text, int32_t current, int axis,
                                           DisplayUnits units, CountsText counts_text);
