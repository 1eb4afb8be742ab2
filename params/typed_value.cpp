#include "params/typed_value.h"

#include <cmath>

#include "params/number_text.h"
#include "params/params.h"

namespace {
constexpr float kMmPerInch = 25.4f;
constexpr double kVelocityWordMax = 65535.0;

bool FitsInt32(double value) { return value >= -2147483648.0 && value <= 2147483647.0; }

std::optional<int32_t> Int32IfFits(double value) {
    if (!FitsInt32(value)) return std::nullopt;
    return static_cast<int32_t>(value);
}

float TypedToMm(float value, DisplayUnits units) {
    return units == DisplayUnits::Inch ? value * kMmPerInch : value;
}
}  // namespace

std::optional<float> ParseTypedNumber(const std::string& text) {
    float value = 0.0f;
    if (!ScanG(text.c_str(), value) || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<int32_t> TypedInt32(const std::string& text) {
    const std::optional<float> value = ParseTypedNumber(text);
    if (!value) return std::nullopt;
    return Int32IfFits(std::floor(static_cast<double>(*value) + 0.5));
}

std::optional<uint32_t> TypedUint32(const std::string& text) {
    size_t start = text.find_first_not_of(" \t\n\v\f\r");
    if (start == std::string::npos) return std::nullopt;
    if (text[start] == '+') ++start;
    // Only digits may follow: "%u" would take a minus sign and wrap it.
    if (start >= text.size() || text[start] < '0' || text[start] > '9') return std::nullopt;
    uint64_t value = 0;
    for (size_t i = start; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<uint32_t>(value);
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
    if (!std::isfinite(mm) || !TargetCounts(axis, mm)) return std::nullopt;
    return mm;
}

bool VelocityPercentFits(float percent, uint16_t vel_scale) {
    if (!std::isfinite(percent)) return false;
    const double truncated = std::trunc(static_cast<double>(percent));
    const double scale = vel_scale == 0 ? 1.0 : static_cast<double>(vel_scale);
    return truncated >= 0.0 && truncated * scale <= kVelocityWordMax;
}

std::optional<int32_t> TypedVelocityPercent(const std::string& text, uint16_t vel_scale) {
    const std::optional<float> value = ParseTypedNumber(text);
    if (!value || !VelocityPercentFits(*value, vel_scale)) return std::nullopt;
    return static_cast<int32_t>(std::trunc(*value));
}
