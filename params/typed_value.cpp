/*
 * Turns the text of an input field into a number, or into nothing when the text or its range does
 * not suit the field. ReadTypedNumber parses for all the decimal functions, which then add their
 * own rules: whole numbers, float range, clamping or unit conversion. Ranges are checked in
 * floating point before a cast, because casting a value the target type cannot hold is undefined.
 * The goto functions also read g_resolution, so it has to be current when they run.
 */
#include "params/typed_value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "params/params.h"

namespace {
constexpr float kMmPerInch = 25.4f;
constexpr double kVelocityWordMax = 65535.0;

// Both comparisons fail for NaN, so it never counts as fitting.
bool FitsInt32(double value) { return value >= -2147483648.0 && value <= 2147483647.0; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<int32_t> Int32IfFits(double value) {
    if (!FitsInt32(value)) return std::nullopt;
    return static_cast<int32_t>(value);
}

float TypedToMm(float value, DisplayUnits units) {
    return units == DisplayUnits::Inch ? value * kMmPerInch : value;
}
}  // namespace

std::optional<double> ReadTypedNumber(std::string_view text) {
    text = TrimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        // The sign is taken off here because from_chars does not accept a plus; a second sign, as
        // in "+-5", then fails the first-character test below.
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars would also take "inf", "nan" and "0x" forms as their own
    // numbers: a typed number begins with a digit or a point.
    if (text.empty() || !(IsDigit(text.front()) || text.front() == '.')) return std::nullopt;
    double value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
    // The parse must reach the end of the text, so "12abc" is refused although its 12 parses.
    if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

std::optional<double> ReadTypedWhole(std::string_view text) {
    const std::optional<double> value = ReadTypedNumber(text);
    if (!value || std::trunc(*value) != *value) return std::nullopt;
    return value;
}

std::optional<uint32_t> ReadTypedHex(std::string_view text, uint32_t max) {
    text = TrimBlanks(text);
    // A bare "0x" is too short to lose its prefix, so parsing stops at the x and the text is
    // refused.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    // 64 bits let a value such as 0x100000000 be read whole and compared with max instead of
    // wrapping.
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value, 16);
    if (text.empty() || error != std::errc() || stop != end || value > max) return std::nullopt;
    return static_cast<uint32_t>(value);
}

std::optional<float> ParseTypedNumber(std::string_view text) {
    const std::optional<double> value = ReadTypedNumber(text);
    if (!value || std::fabs(*value) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(*value);
}

std::optional<int32_t> TypedInt32(std::string_view text) {
    const std::optional<double> value = ReadTypedWhole(text);
    if (!value) return std::nullopt;
    return Int32IfFits(*value);
}

std::optional<int32_t> TypedRoundedInt32(std::string_view text) {
    const std::optional<float> value = ParseTypedNumber(text);
    if (!value) return std::nullopt;
    return Int32IfFits(std::floor(static_cast<double>(*value) + 0.5));
}

std::optional<uint32_t> TypedUint32(std::string_view text) {
    const std::optional<double> value = ReadTypedWhole(text);
    if (!value || *value < 0 || *value > 4294967295.0) return std::nullopt;
    return static_cast<uint32_t>(*value);
}

std::optional<int32_t> TypedClampedInt(std::string_view text, int32_t low, int32_t high) {
    const std::optional<double> value = ReadTypedWhole(text);
    if (!value) return std::nullopt;
    // Clamping in double comes before the cast, so "1e12" in a 0..255 field gives 255; low must
    // not exceed high.
    return static_cast<int32_t>(
        std::clamp(*value, static_cast<double>(low), static_cast<double>(high)));
}

std::optional<int32_t> TypedParamValue(const std::string& text, int axis, UnitKind kind) {
    const std::optional<float> value = ParseTypedNumber(text);
    if (!value) return std::nullopt;
    return DisplayToRawChecked(axis, kind, *value);
}

std::optional<int32_t> TargetCounts(int axis, double mm) {
    if (!IsAxis(axis) || !std::isfinite(mm)) return std::nullopt;
    if (g_resolution[axis] == 0.0f) return 0;
    const double counts = mm / static_cast<double>(g_resolution[axis]);
    // At 1000 counts per mm the float resolution is slightly above 0.001, so 5 mm comes to about
    // 4999.9998 counts, which would truncate to 4999. The nudge adds about 0.005 and gives 5000;
    // it takes the sign of the counts, so negative targets behave alike.
    return Int32IfFits(std::trunc(counts + counts * 1e-6));
}

std::optional<int32_t> TypedTargetCounts(const std::string& text, int axis, DisplayUnits units) {
    const std::optional<float> value = ParseTypedNumber(text);
    if (!value) return std::nullopt;
    return TargetCounts(axis, TypedToMm(*value, units));
}

std::optional<float> TypedTargetMm(const std::string& text, int axis, DisplayUnits units) {
    const std::optional<float> value = ParseTypedNumber(text);
    if (!value) return std::nullopt;
    const float mm = TypedToMm(*value, units);
    // This tests whether there is a count, not whether it is 0: with a resolution of 0 the target
    // is still taken.
    if (!std::isfinite(mm) || !TargetCounts(axis, mm)) return std::nullopt;
    return mm;
}

bool VelocityPercentFits(float percent, uint16_t vel_scale) {
    if (!std::isfinite(percent)) return false;
    const double truncated = std::trunc(static_cast<double>(percent));
    const double scale = vel_scale == 0 ? 1.0 : static_cast<double>(vel_scale);
    // At a scale of 655, 100 percent gives 65500 and fits, while 101 gives 66155 and does not; the
    // product is a double, so it cannot wrap at 16 bits.
    return truncated >= 0.0 && truncated * scale <= kVelocityWordMax;
}

std::optional<int32_t> TypedVelocityPercent(const std::string& text, uint16_t vel_scale) {
    const std::optional<float> value = ParseTypedNumber(text);
    if (!value || !VelocityPercentFits(*value, vel_scale)) return std::nullopt;
    return static_cast<int32_t>(std::trunc(*value));
}
