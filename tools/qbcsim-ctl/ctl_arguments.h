#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The words and numbers of a qbcsim-ctl request. Each reads the whole
// argument or nothing: "12x", "", "nan" and values out of range are refused.
namespace ctl {

std::optional<bool> OnOff(const std::string& text);
// X, Y, Z, Q or Zoom (any case) as 0..4; nothing beyond LAST_AXIS.
std::optional<int> AxisOf(const std::string& text, int last_axis = 4);
// Decimal or 0x hexadecimal, at most MAX.
std::optional<uint32_t> MaskOf(const std::string& text, uint32_t max);
// A finite decimal number within [LOW, HIGH].
std::optional<double> NumberOf(const std::string& text, double low, double high);
std::optional<int32_t> Int32Of(const std::string& text);

extern const char* const kAxisNames[5];

}  // namespace ctl
