/*
 * Converts numbers to and from text with std::to_chars and std::from_chars, which ignore the
 * process locale. The scanners skip leading white space, take the longest number and ignore what
 * follows it, so "12abc" scans as decimal 12. ScanDecimal and ScanHex share ScanMagnitude and
 * differ in how they fit its result into 32 signed bits. A scanner that returns false leaves the
 * caller's value untouched.
 */
#include "params/number_text.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// White space of the "C" locale (isspace would follow the process locale).
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

const char* SkipSpace(const char* text) {
    while (IsSpace(*text)) ++text;
    return text;
}

// Optional sign, then digits of the base; the magnitude must fit 32 bits.
bool ScanMagnitude(const char* text, int base, bool& negative, uint64_t& magnitude) {
    negative = false;
    if (*text == '+' || *text == '-') negative = (*text++ == '-');
    // The prefix is dropped only when a hexadecimal digit follows; "0xg" keeps its "0" and scans
    // as zero.
    if (base == 16 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(text[2]))) {
        text += 2;
    }
    const char* end = text + std::strlen(text);
    auto [stop, error] = std::from_chars(text, end, magnitude, base);
    // The 64-bit parse lets 4294967296 be seen and refused here instead of wrapping to 0.
    return error == std::errc() && stop != text && magnitude <= 0xFFFFFFFFull;
}

}  // namespace

std::string FormatG(double value) {
    char text[64];
    auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    if (error != std::errc()) return "0";
    // to_chars writes no terminating NUL, so the end pointer sets the length.
    return std::string(text, end);
}

bool ScanG(const char* text, float& value) {
    text = SkipSpace(text);
    bool negative = false;
    if (*text == '+' || *text == '-') negative = (*text++ == '-');
    // from_chars takes neither a sign nor a hexadecimal prefix; "%g" takes both.
    auto format = std::chars_format::general;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(text[2]))) {
        text += 2;
        format = std::chars_format::hex;
    }
    double parsed = 0;
    auto [stop, error] = std::from_chars(text, text + std::strlen(text), parsed, format);
    if (stop == text || error != std::errc()) return false;
    // 1e39 fits a double but not a float, and converting it directly would be undefined; it
    // becomes infinity, with the sign applied below.
    if (std::isfinite(parsed) && std::fabs(parsed) > std::numeric_limits<float>::max()) {
        parsed = std::numeric_limits<double>::infinity();
    }
    value = static_cast<float>(negative ? -parsed : parsed);
    return true;
}

bool ScanDecimal(const char* text, int32_t& value) {
    bool negative = false;
    uint64_t magnitude = 0;
    if (!ScanMagnitude(SkipSpace(text), 10, negative, magnitude)) return false;
    // The negative side reaches one further: -2147483648 is taken, 2147483648 is refused.
    if (magnitude > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return false;
    int64_t signed_value =
        negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    value = static_cast<int32_t>(signed_value);
    return true;
}

bool ScanHex(const char* text, int32_t& value) {
    bool negative = false;
    uint64_t magnitude = 0;
    if (!ScanMagnitude(SkipSpace(text), 16, negative, magnitude)) return false;
    uint32_t bits = static_cast<uint32_t>(magnitude);
    // Unsigned negation wraps, so "-1" gives 0xFFFFFFFF, the same bits as "FFFFFFFF"; both are
    // stored as -1.
    if (negative) bits = 0u - bits;
    value = static_cast<int32_t>(bits);
    return true;
}
