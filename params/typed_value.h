#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "params/units.h"

// Numbers typed into fields, checked against what their stored value can
// hold. Every field parses its text as "%g" does in the "C" locale (leading
// blanks skipped, trailing text ignored). A text with no number, "nan",
// "inf", or a value whose stored integer would not fit its 32 (or 16) bits
// gives nothing: the field then shows its last good value again and nothing
// is written or moved.

// The number a typed text starts with; nothing for no number or a value that
// is not finite.
std::optional<float> ParseTypedNumber(const std::string& text);

// A whole number field: the value rounded to the nearer integer (the ceiling
// on a tie, as RoundToNearest); nothing beyond the int32 range.
std::optional<int32_t> TypedInt32(const std::string& text);

// A field the system reads as an unsigned integer ("%u"): optional blanks
// and "+", then decimal digits up to 4294967295; trailing text is ignored.
// Nothing for no digits, a minus sign (which "%u" would wrap) or a value
// beyond 32 bits.
std::optional<uint32_t> TypedUint32(const std::string& text);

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
