#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <utility>

// Counts, targets and parameter values cross the driver as signed 32-bit
// integers. A value computed wider (offsets added, a unit conversion, a
// typed number) comes back into that range here: beyond it, it saturates
// at the nearer end instead of wrapping round to the other sign.

// An integer of any width.
template <std::integral T>
constexpr int32_t SaturateToInt32(T value) {
    using Limits = std::numeric_limits<int32_t>;
    if (std::cmp_greater(value, Limits::max())) return Limits::max();
    if (std::cmp_less(value, Limits::min())) return Limits::min();
    return static_cast<int32_t>(value);
}

// A floating value, truncated toward zero first; NaN gives 0.
template <std::floating_point T>
int32_t SaturateToInt32(T value) {
    using Limits = std::numeric_limits<int32_t>;
    const double truncated = std::trunc(static_cast<double>(value));
    if (std::isnan(truncated)) return 0;
    if (truncated >= static_cast<double>(Limits::max())) return Limits::max();
    if (truncated <= static_cast<double>(Limits::min())) return Limits::min();
    return static_cast<int32_t>(truncated);
}
