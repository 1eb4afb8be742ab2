/*
 * Converts the words of a request to typed values and returns an empty optional for what does not
 * fit, which leaves the wording of the error to the caller.
 */
#include "tools/qbcsim-ctl/ctl_arguments.h"

#include <strings.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace ctl {

// The position in the table is the axis number, so the order matters.
const char* const kAxisNames[5] = {"X", "Y", "Z", "Q", "Zoom"};

std::optional<bool> OnOff(const std::string& text) {
    if (text == "on") return true;
    if (text == "off") return false;
    return std::nullopt;
}

std::optional<int> AxisOf(const std::string& text, int last_axis) {
    // last_axis may be at most 4, the last entry of the table.
    for (int axis = 0; axis <= last_axis; ++axis) {
        if (strcasecmp(text.c_str(), kAxisNames[axis]) == 0) return axis;
    }
    return std::nullopt;
}

std::optional<uint32_t> MaskOf(const std::string& text, uint32_t max) {
    // strtoull would accept a minus sign and wrap the value round, so signs are refused first.
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return std::nullopt;
    // Without the prefix the base is 10, so 010 means ten, not eight.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    char* end = nullptr;
    // strtoull sets errno on overflow but does not reset it on success.
    errno = 0;
    unsigned long long value = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
    if (errno != 0 || *end != '\0' || end == text.c_str() || value > max) return std::nullopt;
    return static_cast<uint32_t>(value);
}

std::optional<double> NumberOf(const std::string& text, double low, double high) {
    if (text.empty() || text[0] == ' ') return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // NaN would pass both range comparisons, hence isfinite.
    if (*end != '\0' || !std::isfinite(value) || value < low || value > high) return std::nullopt;
    return value;
}

std::optional<int32_t> Int32Of(const std::string& text) {
    if (text.empty() || text[0] == ' ') return std::nullopt;
    char* end = nullptr;
    errno = 0;
    // 2147483648 still fits long long and falls to the range test; errno catches what does not
    // fit.
    long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
}

}  // namespace ctl
