#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "params/units.h"

// Numbers typed into fields: one reading for every field of every window.
// The whole text, blanks around it aside, is one decimal number (optional
// sign, digits with an optional point, an optional exponent: "1e3" is 1000),
// finite, whole where the field holds an integer, and inside what the
// field's stored value holds after its conversion. Anything else ("12abc",
// "0x10", "inf", "1e40", an empty field) gives nothing: the field then shows
// its last good value again and nothing is written or moved.

// The number the whole text is; nothing for any other text or a value
// beyond the double range.
std::optional<double> ReadTypedNumber(std::string_view text);

// A whole number the text is ("1e3", "-0"); nothing for a fraction ("2.5").
std::optional<double> ReadTypedWhole(std::string_view text);

// A hexadecimal field: blanks aside, an optional "0x" and hexadecimal digits
// only, up to `max`.
std::optional<uint32_t> ReadTypedHex(std::string_view text, uint32_t max);

// A decimal field kept in single precision; nothing beyond the float range.
std::optional<float> ParseTypedNumber(std::string_view text);

// A whole number field ("%d"): nothing for a fraction or beyond int32.
std::optional<int32_t> TypedInt32(std::string_view text);

// A whole number field read as a decimal and rounded to the nearer integer
// (the ceiling on a tie, as RoundToNearest); nothing beyond int32.
std::optional<int32_t> TypedRoundedInt32(std::string_view text);

// A whole number field the system reads as unsigned ("%u"): 0 to 4294967295;
// a minus sign is refused, not wrapped.
std::optional<uint32_t> TypedUint32(std::string_view text);

// A whole number field the system limits to [low, high]: any whole number
// is taken and limited ("300" in a 0..255 field is 255).
std::optional<int32_t> TypedClampedInt(std::string_view text, int32_t low, int32_t high);

// A parameter field of a unit kind for an axis: the value DisplayToRaw stores
// (kind None rounds to the nearer integer); nothing when that value would not
// fit the int32 range.
std::optional<int32_t> TypedParamValue(const std::string& text, int axis, UnitKind kind);

// The relative encoder counts of a goto target in millimetres, as a goto sends
// them: millimetres / g_resolution truncated toward zero (nudged by a millionth
// of itself so that whole counts survive the float resolution); 0 while the
// resolution is 0. Nothing when the counts would not fit the int32 range.
std::optional<int32_t> TargetCounts(int axis, double mm);

// A typed goto target, in inches in `Inch` units and in millimetres
// otherwise, as its relative counts.
std::optional<int32_t> TypedTargetCounts(const std::string& text, int axis, DisplayUnits units);

// A typed target in millimetres (converted from inches in `Inch` units);
// nothing when its counts would not fit the int32 range.
std::optional<float> TypedTargetMm(const std::string& text, int axis, DisplayUnits units);

// Whether a velocity percentage, truncated to an integer, fits the board's
// 16-bit velocity word at the velocity scale (0 to 65535 / scale; a scale of
// 0 is taken as 1).
bool VelocityPercentFits(float percent, uint16_t vel_scale);

// A typed velocity percentage, truncated to an integer; nothing when it is
// negative or beyond what the 16-bit velocity word holds at the scale.
std::optional<int32_t> TypedVelocityPercent(const std::string& text, uint16_t vel_scale);
