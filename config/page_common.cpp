/*
 * Gives the configuration dialogs a valid starting axis, number texts paired with their values,
 * and a blank-field test that does not depend on the locale.
 */
#include "config/page_common.h"

#include <charconv>

#include "params/number_text.h"
#include "params/shell_state.h"
#include "params/typed_value.h"

namespace {
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
}  // namespace

int ConfigDialogAxis() {
    if (g_radio_last < 1 || g_radio_last > 4) g_radio_last = 0;
    return g_radio_last;
}

std::string FormatFixed(double value) {
    // The largest double needs 309 digits before the point, so 400 characters hold it with sign
    // and six decimals.
    char text[400];
    auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    if (error != std::errc()) return "0";
    return std::string(text, end);
}

ShownNumber ShowFixed(double value) { return {FormatFixed(value), static_cast<float>(value)}; }

ShownNumber ShowG(float value) { return {FormatG(value), value}; }

bool IsBlank(const std::string& text) {
    for (char c : text) {
        if (!IsSpace(c)) return false;
    }
    return true;
}
