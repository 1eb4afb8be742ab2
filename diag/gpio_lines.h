#pragma once

#include <cstdint>

// The board's eight general-purpose lines (1..8) as the GPIO window and the
// software buttons read them.

inline constexpr int kGpioLineCount = 8;
inline constexpr int kGpioFunctionsParam = 9;  // P009: a firmware function nibble per line

// Line n's bit in the level, function-active, direction and output bytes.
constexpr uint8_t GpioLineBit(int line) { return static_cast<uint8_t>(1u << (line - 1)); }
