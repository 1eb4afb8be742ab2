#pragma once

#include <cstdint>
#include <string>

// Number text as the C library's "%g", "%d" and "%x" write and scan it in
// the "C" locale, whatever locale the process runs in: parameter files and
// zoom.ini must read the same everywhere.

// printf "%g" (six significant digits).
std::string FormatG(double value);

// scanf "%g": leading white space skipped, then the longest number.
// False when no number starts there.
bool ScanG(const char* text, float& value);
// scanf "%d": leading white space, optional sign, decimal digits. False when
// no digits follow or the number does not fit 32 bits.
bool ScanDecimal(const char* text, int32_t& value);
// scanf "%x" into a 32-bit value: leading white space, optional sign,
// optional "0x", hexadecimal digits. False when no digits follow or the
// magnitude exceeds 32 bits.
bool ScanHex(const char* text, int32_t& value);
