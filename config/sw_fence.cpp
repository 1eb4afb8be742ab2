/*
 * Converts the software fences of X, Y and Z between board counts and text in the current display
 * units. LoadFencePage fills a page from the parameter mirror and the user data block;
 * ApplyFencePage takes the edited page back, storing the enabled flag and sending both live fences
 * to the board. The stored fences go one way, from the block to the page. FenceLabelTexts supplies
 * matching captions, so it should be called again when the axis or units change.
 */
#include "config/sw_fence.h"

#include <cstdio>
#include <optional>

#include "config/fence_length.h"
#include "controller/param_mirror.h"
#include "controller/qbc140.h"
#include "controller/user_data.h"
#include "infra/log_channel.h"
#include "params/number_text.h"
#include "params/shell_state.h"
#include "params/units.h"

namespace {

// Label numbers for X, with Y and Z following in steps of 4: upper fences are 1101, 1105 and 1109,
// lower ones 1113, 1117 and 1121. The enabled flag has one number for all axes.
constexpr int kStoredPlusItem = 1101;
constexpr int kStoredMinusItem = 1113;
constexpr int kFenceEnabledItem = 1095;

std::optional<int32_t> TypedFence(const std::string& text, int axis) {
    return TypedLengthCounts(text, axis, g_units, CountsText::Integer);
}

// The live fence from its field; an untouched field keeps the exact value.
std::optional<int32_t> AppliedFence(const std::string& text, int number, int axis) {
    return AppliedLengthCounts(text, g_params[number], axis, g_units, CountsText::Integer);
}

// Sets the mirror and writes the fence to the board whether it changed or
// not, so the board is sure to hold what the dialog shows.
bool WriteFence(int number, int32_t counts) {
    // The mirror takes the value before the write and keeps it if the write fails; a later apply
    // sends it again, because no comparison with the old value holds it back.
    g_params[number] = counts;
    return WriteBoardParam(number, counts);
}

std::string Label(const char* name, int number) {
    const std::string text = std::string(name) + " " + LengthUnitSuffix(g_units);
    if (!g_show_param_numbers) return text;
    char label[128];
    // The number is not padded, so the upper fence of X ends in "(P68)". snprintf cuts a text too
    // long for the buffer instead of overrunning it.
    std::snprintf(label, sizeof label, "%s(%c%d)", text.c_str(), 'P', number);
    return label;
}

}  // namespace

bool IsFenceAxis(int axis) { return axis >= 0 && axis < kFenceAxisCount; }

FencePage LoadFencePage(int axis) {
    FencePage page;
    // Another axis gets an empty page, which also keeps the three-axis fence arrays from being
    // indexed out of range.
    if (!IsFenceAxis(axis)) return page;
    const BrvUserBoxData& d = brv_user_box_data;
    page.enabled = d.sw_fence_enabled[axis];
    page.live_plus = LengthText(g_params[AxisParam(kParamFencePlus, axis)], axis, g_units);
    page.live_minus = LengthText(g_params[AxisParam(kParamFenceMinus, axis)], axis, g_units);
    page.stored_plus = LengthText(d.sw_fence_plus[axis], axis, g_units);
    if (g_units == DisplayUnits::Millimetre) {
        g_log.Printf(
            "Value to convert %d result of unconvert %g\n", d.sw_fence_plus[axis],
            static_cast<double>(static_cast<float>(d.sw_fence_plus[axis]) * g_resolution[axis]));
    }
    page.stored_minus = LengthText(d.sw_fence_minus[axis], axis, g_units);
    return page;
}

FenceApplied ApplyFencePage(int axis, const FencePage& page) {
    FenceApplied applied;
    if (!IsFenceAxis(axis)) return applied;
    // The flag is taken even when one or both fence texts are refused below.
    brv_user_box_data.sw_fence_enabled[axis] = page.enabled;
    // This block feeds the log alone: the stored fence is converted back to counts but not saved.
    if (g_units == DisplayUnits::Millimetre) {
        float shown = 0;
        ScanG(page.stored_plus.c_str(), shown);
        g_log.Printf("Value to unconvert %g result of unconvert %d\n", static_cast<double>(shown),
                     TypedFence(page.stored_plus, axis).value_or(0));
    }
    const int plus_number = AxisParam(kParamFencePlus, axis);
    const int minus_number = AxisParam(kParamFenceMinus, axis);
    // Each fence is judged by itself, so a refused upper text does not hold back a valid lower
    // one. Refusal is reported in the taken flags, and `board_took` turns false just for a value
    // that was accepted but could not be written.
    const std::optional<int32_t> plus = AppliedFence(page.live_plus, plus_number, axis);
    const std::optional<int32_t> minus = AppliedFence(page.live_minus, minus_number, axis);
    applied.plus_taken = plus.has_value();
    applied.minus_taken = minus.has_value();
    if (plus && !WriteFence(plus_number, *plus)) applied.board_took = false;
    if (minus && !WriteFence(minus_number, *minus)) applied.board_took = false;
    return applied;
}

FenceLabels FenceLabelTexts(int axis) {
    // An axis without fences gets the captions of X, which keeps the numbers within the known
    // ranges.
    const int a = IsFenceAxis(axis) ? axis : 0;
    FenceLabels labels;
    labels.live_plus = Label("+ SW Fence", AxisParam(kParamFencePlus, a));
    labels.live_minus = Label("- SW Fence", AxisParam(kParamFenceMinus, a));
    labels.stored_plus = Label("+ Stored", kStoredPlusItem + 4 * a);
    labels.stored_minus = Label("- Stored", kStoredMinusItem + 4 * a);
    labels.enabled = g_show_param_numbers
                         ? "SW Fence Enabled(P" + std::to_string(kFenceEnabledItem) + ")"
                         : "SW Fence Enabled";
    return labels;
}
