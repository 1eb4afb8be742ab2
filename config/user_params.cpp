/*
 * Converts the user parameters between brv_user_box_data and the texts and flags of a UserPage for
 * one chosen axis. LoadUserPage formats the record, and ApplyUserPage parses the page back through
 * a Taker, which leaves a field alone when its text is unusable, then calls PackUserData. Lengths
 * and distances are read in the current g_units, so a page has to be applied in the units it was
 * loaded in. The "Here" functions write the present stage position straight into the record, and
 * the label table supplies the row texts and parameter numbers.
 */
#include "config/user_params.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "config/fence_length.h"
#include "controller/board_connection.h"
#include "controller/homing_state.h"
#include "controller/motion_primitives.h"
#include "controller/saturate.h"
#include "infra/log_channel.h"
#include "params/number_text.h"
#include "params/shell_state.h"
#include "params/typed_value.h"
#include "params/units.h"

const char* const kZeroingMethodNames[kZeroingMethodCount] = {
    "None", "Ref Mark (single)", "Ref Marks Distance Encoded", "Manual", "Limit"};

namespace {

constexpr double kMmPerInch = 25.4;
constexpr int kByteMax = 255;

// Returns a reference to the shared record, so an assignment through it takes effect at once,
// before any packing.
BrvUserBoxData& Fields() { return brv_user_box_data; }

// Pads to two digits: 10 gives "0A", which TypedHexByte reads back as hexadecimal.
std::string Hex2(uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

// A byte field from a whole number; nothing beyond 0..255.
std::optional<uint8_t> ByteIfFits(int64_t value) {
    // The range is tested before the cast, which would otherwise wrap 256 to 0.
    if (value < 0 || value > kByteMax) return std::nullopt;
    return static_cast<uint8_t>(value);
}

// "Steps Per Rev (Stp)" x 0.25 and "Micro Steps Per Step (µStp)" x 0.5 are
// kept truncated in one byte each.
std::optional<uint8_t> TypedScaledByte(const std::string& text, double scale) {
    const std::optional<float> value = ParseTypedNumber(text);
    if (!value) return std::nullopt;
    // Truncation comes before the range test, so a fraction above the limit still fits. At scale
    // 0.25, "1023" gives 255.75 and is kept as 255, while "1024" gives 256 and is refused. "201"
    // is kept as 50 and shows as 200 on the next load.
    const double scaled = std::trunc(static_cast<double>(*value) * scale);
    if (scaled < 0 || scaled > kByteMax) return std::nullopt;
    return static_cast<uint8_t>(scaled);
}

std::optional<uint8_t> TypedDecimalByte(const std::string& text) {
    const std::optional<int32_t> value = TypedInt32(text);
    if (!value) return std::nullopt;
    return ByteIfFits(*value);
}

std::optional<uint8_t> TypedHexByte(const std::string& text) {
    // The limit goes to the reader, and the cast below relies on it to keep the value within a
    // byte.
    const std::optional<uint32_t> value = ReadTypedHex(text, kByteMax);
    if (!value) return std::nullopt;
    return static_cast<uint8_t>(*value);
}

// Stores a typed value into its field when there is one; remembers a refusal.
class Taker {
public:
    // The cast to the field's type checks nothing, so a value wider than its field has to be
    // range-checked by the caller, as ByteIfFits does. With no value the field keeps its old
    // content and the refusal is remembered, while later fields are still processed.
    template <typename Field, typename Value>
    void Take(Field& field, const std::optional<Value>& value) {
        if (value) {
            field = static_cast<Field>(*value);
        } else {
            all_taken_ = false;
        }
    }
    // A shown number keeps six significant digits: a text still showing
    // the field's value leaves the value exactly as it is.
    void TakeFloat(float& field, const std::string& text) {
        // For example, 1.2345678 is shown as 1.23457; parsing that unchanged text would overwrite
        // the stored value with the rounded one.
        if (text == FormatG(field)) return;
        Take(field, ParseTypedNumber(text));
    }
    void TakeLength(int32_t& field, const std::string& text, int axis) {
        Take(field, AppliedLengthCounts(text, field, axis, g_units, CountsText::RoundedNumber));
    }
    bool all_taken() const { return all_taken_; }

private:
    bool all_taken_ = true;
};

std::string LengthOf(int32_t counts, int axis) { return LengthText(counts, axis, g_units); }

// "Distance Per Motor Revolution": millimetres, shown and typed in inches
// in inch units.
std::string DistanceText(float mm) {
    // In inch units 25.4 mm is shown as "1"; the other units, counts included, show the
    // millimetres.
    const double distance = mm;
    return FormatG(g_units == DisplayUnits::Inch ? distance / kMmPerInch : distance);
}

std::optional<float> TypedDistance(const std::string& text) {
    std::optional<float> distance = ParseTypedNumber(text);
    // The record always holds millimetres, so in inch units "0.5" is stored as 12.7.
    if (distance && g_units == DisplayUnits::Inch) {
        distance = static_cast<float>(static_cast<double>(*distance) * kMmPerInch);
    }
    // The inch factor can push a very large number out of float range; a result that is not finite
    // counts as a refusal.
    if (distance && !std::isfinite(*distance)) distance.reset();
    return distance;
}

}  // namespace

bool HasUserFenceRows(int axis) { return axis >= 0 && axis < BrvUserBoxData::kFencedAxisCount; }
bool HasUserStepperRows(int axis) { return IsStageAxis(axis); }

// Rows the axis does not have are left in the page as they were, so the caller must not take them
// for this axis's values. The rows after the axis blocks belong to no axis and are filled for any
// axis number.
void LoadUserPage(int axis, UserPage& page) {
    const BrvUserBoxData& d = Fields();
    if (IsAxis(axis)) {
        page.homing_enabled = d.homing_enabled[axis];
        page.homing_scan_direction = d.homing_scan_direction[axis];
        page.homing_find_start_limit = d.homing_find_start_limit[axis];
        page.zeroing_method = d.zeroing_method[axis];
        g_log << "Setting selection to " << page.zeroing_method << "\n";
        page.startup_zeroing_enabled = d.startup_zeroing_enabled[axis];
        page.zero_offset = LengthOf(d.machine_zero_offset[axis], axis);
        page.auto_home_velocity = FormatG(d.auto_home_velocity_percent[axis]);
    }
    if (HasUserFenceRows(axis)) {
        page.sw_fence_enabled = d.sw_fence_enabled[axis];
        page.sw_fence_plus = LengthOf(d.sw_fence_plus[axis], axis);
        page.sw_fence_minus = LengthOf(d.sw_fence_minus[axis], axis);
    }
    if (HasUserStepperRows(axis)) {
        // The byte holds a quarter of the steps, so 50 is shown as "200" and the largest value it
        // can show is 1020. The microsteps below are halved in the same way, up to 510.
        page.steps_per_rev = std::to_string(d.steps_per_rev_div4[axis] * 4);
        page.microsteps = std::to_string(d.microsteps_div2[axis] * 2);
        page.distance_per_rev = DistanceText(d.distance_per_rev[axis]);
    }
    page.memory_initialized = Hex2(d.memory_initialized);
    page.zoom_axis = std::to_string(d.zoom_axis);
    page.zoom_backlash = FormatG(d.zoom_backlash);
    // The record counts zoom positions from 1 and the page from 0, hence the n - 1; element 0 of
    // the record is not used here.
    for (int n = 1; n <= BrvUserBoxData::kZoomPositionCount; ++n) {
        page.zoom_position[n - 1] = FormatG(d.zoom_position[n]);
    }
    page.flick_disabled = d.flick_disabled;
    page.lamp_rs232 = d.lamp_rs232;
    page.flick_decel = FormatG(d.flick_decel);
    page.zoom_park = FormatG(d.zoom_park);
    page.counts_per_360_q = std::to_string(d.counts_per_360_q);
}

// Nothing is rolled back: valid fields are stored even when others are refused, and false means
// that at least one field kept its old value. The caller can load the page again to see what was
// kept.
bool ApplyUserPage(int axis, const UserPage& page) {
    BrvUserBoxData& d = Fields();
    Taker taker;
    if (IsAxis(axis)) {
        d.homing_enabled[axis] = page.homing_enabled;
        d.homing_scan_direction[axis] = page.homing_scan_direction;
        d.homing_find_start_limit[axis] = page.homing_find_start_limit;
        g_log << "COMBO current select " << page.zeroing_method << "\n";
        // A selection outside 0..255, such as the -1 of a combo box with nothing selected, is
        // refused and the earlier method stays.
        taker.Take(d.zeroing_method[axis], ByteIfFits(page.zeroing_method));
        d.startup_zeroing_enabled[axis] = page.startup_zeroing_enabled;
        taker.TakeLength(d.machine_zero_offset[axis], page.zero_offset, axis);
        taker.TakeFloat(d.auto_home_velocity_percent[axis], page.auto_home_velocity);
    }
    if (HasUserFenceRows(axis)) {
        d.sw_fence_enabled[axis] = page.sw_fence_enabled;
        taker.TakeLength(d.sw_fence_plus[axis], page.sw_fence_plus, axis);
        taker.TakeLength(d.sw_fence_minus[axis], page.sw_fence_minus, axis);
    }
    if (HasUserStepperRows(axis)) {
        taker.Take(d.steps_per_rev_div4[axis], TypedScaledByte(page.steps_per_rev, 0.25));
        taker.Take(d.microsteps_div2[axis], TypedScaledByte(page.microsteps, 0.5));
        // The comparison uses the displayed text, as TakeFloat does, but through DistanceText
        // because of the inch conversion. A stored 5 mm shows as 0.19685 in, and reading that back
        // would give 4.99999 mm.
        if (page.distance_per_rev != DistanceText(d.distance_per_rev[axis])) {
            taker.Take(d.distance_per_rev[axis], TypedDistance(page.distance_per_rev));
        }
    }
    taker.Take(d.memory_initialized, TypedHexByte(page.memory_initialized));
    taker.Take(d.zoom_axis, TypedDecimalByte(page.zoom_axis));
    taker.TakeFloat(d.zoom_backlash, page.zoom_backlash);
    for (int n = 1; n <= BrvUserBoxData::kZoomPositionCount; ++n) {
        taker.TakeFloat(d.zoom_position[n], page.zoom_position[n - 1]);
    }
    d.flick_disabled = page.flick_disabled;
    d.lamp_rs232 = page.lamp_rs232;
    taker.TakeFloat(d.flick_decel, page.flick_decel);
    taker.TakeFloat(d.zoom_park, page.zoom_park);
    taker.Take(d.counts_per_360_q, TypedInt32(page.counts_per_360_q));
    // Packing comes last so that it works on the record with all accepted values in place.
    PackUserData();
    return taker.all_taken();
}

// ---- Here --------------------------------------------------------------------

bool HereAllowed(int axis) { return IsAxis(axis) && g_board_installed != 0 && g_axis_homed[axis]; }

bool TakeZeroOffsetHere(int axis) {
    // The check also guards the array accesses below, since it fails for an axis number out of
    // range. An axis that is not homed is turned away too.
    if (!HereAllowed(axis)) return false;
    const int32_t position = ReadAxisCounts(axis);
    // With the position at 120000 and an offset of 20000, 100000 is stored. The subtraction runs
    // in 64 bits because two 32-bit values can differ by more than 32 bits hold: 2000000000 minus
    // -500000000 is pinned to 2147483647 instead of wrapping.
    Fields().machine_zero_offset[axis] = SaturateToInt32(int64_t{position} - g_offset[axis]);
    return true;
}

bool TakeFenceHere(int axis, FenceSide side) {
    // Homing alone is not enough here: the axis must also have a fence, or the index would run
    // past the fence arrays.
    if (!HereAllowed(axis) || !HasUserFenceRows(axis)) return false;
    BrvUserBoxData& d = Fields();
    const int32_t position = ReadAxisCounts(axis);
    // Fences are stored relative to the machine zero, so take the zero offset first; changing it
    // later does not adjust a stored fence. Position 150000, offset 20000 and machine zero 100000
    // give a fence at 30000.
    const int32_t machine_zero = d.machine_zero_offset[axis];
    const int32_t value =
        SaturateToInt32(int64_t{position} - g_offset[axis] - int64_t{machine_zero});
    g_log << "pos " << position << "\n";
    g_log << "brv_user_box_data.machine_zero_offset[g_radio_last] " << machine_zero << "\n";
    g_log << "g_offset[g_radio_last] " << g_offset[axis] << "\n";
    g_log << "storing value as pos-g_offset-machine_zero_offset" << value << "\n";
    (side == FenceSide::Plus ? d.sw_fence_plus : d.sw_fence_minus)[axis] = value;
    return true;
}

// ---- Labels ------------------------------------------------------------------

namespace {

// Marks a row whose parameter is a whole value and not a single bit. Rows with a bit number can
// share an item, as "Flick Disabled" and "Lamp RS232" share 1096 with bits 0 and 1.
constexpr int kNoBit = -1;

// Repeats one text for the three display units, for rows whose wording does not depend on them. In
// the table below, the number after the label is the step in item number from one axis to the
// next: 1 for the byte fields, 4 for the int32 and float ones, 0 where all axes share the item.
#define SAME3(text) \
    { text, text, text }
// clang-format off
constexpr UserLabelRow kUserLabelRows[] = {
    {1000, SAME3("Memory Initiailized"),     UserLabel::MemoryInitialized,     0, kNoBit},
    {1001, SAME3("Auto Homing Enabled"),     UserLabel::HomingEnabled,         0, 0},  // bit = axis
    {1002, SAME3("Homing Scan Direction"),   UserLabel::HomingScanDirection,   0, 0},
    {1003, SAME3("Homing Find Start Limit"), UserLabel::HomingFindStartLimit,  0, 0},
    {1004, SAME3("Zeroing Method"),          UserLabel::ZeroingMethod,         1, kNoBit},
    {1009, SAME3("Startup Zeroing Enabled"), UserLabel::StartupZeroingEnabled, 0, 0},
    {1010, {"Zero Offset (c)", "Zero Offset (in)", "Zero Offset (mm)"}, UserLabel::ZeroOffset, 4, kNoBit},
    {1030, SAME3("Auto Home Velocity %"),    UserLabel::AutoHomeVelocity,      4, kNoBit},
    {1050, SAME3("Zoom Axis"),               UserLabel::ZoomAxis,              0, kNoBit},
    {1051, SAME3("Zoom Backlash"),           UserLabel::ZoomBacklash,          0, kNoBit},
    {1055, SAME3("Zoom Pos 1"),  UserLabel::ZoomPos1,  0, kNoBit},
    {1059, SAME3("Zoom Pos 2"),  UserLabel(int(UserLabel::ZoomPos1) + 1), 0, kNoBit},
    {1063, SAME3("Zoom Pos 3"),  UserLabel(int(UserLabel::ZoomPos1) + 2), 0, kNoBit},
    {1067, SAME3("Zoom Pos 4"),  UserLabel(int(UserLabel::ZoomPos1) + 3), 0, kNoBit},
    {1071, SAME3("Zoom Pos 5"),  UserLabel(int(UserLabel::ZoomPos1) + 4), 0, kNoBit},
    {1075, SAME3("Zoom Pos 6"),  UserLabel(int(UserLabel::ZoomPos1) + 5), 0, kNoBit},
    {1079, SAME3("Zoom Pos 7"),  UserLabel(int(UserLabel::ZoomPos1) + 6), 0, kNoBit},
    {1083, SAME3("Zoom Pos 8"),  UserLabel(int(UserLabel::ZoomPos1) + 7), 0, kNoBit},
    {1087, SAME3("Zoom Pos 9"),  UserLabel(int(UserLabel::ZoomPos1) + 8), 0, kNoBit},
    {1091, SAME3("Zoom Pos 10"), UserLabel::ZoomPos10, 0, kNoBit},
    {1095, SAME3("SW Fence Enabled"),        UserLabel::SwFenceEnabled,        0, 0},  // bit = axis
    {1096, SAME3("Flick Disabled"),          UserLabel::FlickDisabled,         0, 0},
    {1096, SAME3("Lamp RS232"),              UserLabel::LampRs232,             0, 1},
    {1097, SAME3("Flick Decel"),             UserLabel::FlickDecel,            0, kNoBit},
    {1101, {"SW Fence + (c)", "SW Fence + (in)", "SW Fence + (mm)"}, UserLabel::SwFencePlus,  4, kNoBit},
    {1113, {"SW Fence - (c)", "SW Fence - (in)", "SW Fence - (mm)"}, UserLabel::SwFenceMinus, 4, kNoBit},
    {1125, SAME3("Home Start pos"),          UserLabel::HomeStartPos,          0, kNoBit},
    {1135, SAME3("Steps Per Rev (Stp)"),     UserLabel::StepsPerRev,           1, kNoBit},
    {1139, SAME3("Micro Steps Per Step (µStp)"), UserLabel::MicroSteps,        1, kNoBit},
    {1143, {"Distance Per Motor Revolution (mm)", "Distance Per Motor Revolution (in)",
            "Distance Per Motor Revolution (mm)"}, UserLabel::DistancePerRev, 4, kNoBit},
    {1159, SAME3("(c) per 360° of stage"),   UserLabel::CountsPer360,          0, kNoBit},
};
// clang-format on
#undef SAME3

}  // namespace

// The span views a constant static table, so it stays valid for the whole run and the caller frees
// nothing.
std::span<const UserLabelRow> UserLabelRows() { return kUserLabelRows; }

std::string UserLabelText(const UserLabelRow& row, int axis) {
    // The texts stand in the order counts, inches, millimetres, and DisplayUnits has to be
    // numbered the same way. The remainder keeps a larger value inside the three entries.
    const char* text = row.text[static_cast<int>(g_units) % 3];
    if (!g_show_param_numbers) return text;
    // For "Zero Offset" on axis 2 this is 1010 + 4 * 2, so the label ends in "(P1018)". An invalid
    // axis number gets the item of axis 0.
    const int item = row.item + row.step * (IsAxis(axis) ? axis : 0);
    char label[128];
    std::snprintf(label, sizeof label, "%s(P%d)", text, item);
    return label;
}
