/*
 * Translates between the encoder parameters of the controller and a page of settings, in both
 * directions. Loading reads g_params and turns counts into lengths; applying turns lengths back
 * into counts, stores them in g_params and sends parameters from there to the board. The stage
 * axes and the Zoom take separate paths, since the Zoom has just a direction, a resolution and the
 * logging flag. The TypedEncoder functions check typed input beforehand, so that the later
 * conversion stays within 32 bits.
 */
#include "config/encoder.h"

#include <cmath>
#include <cstdio>

#include "controller/board_connection.h"
#include "controller/qbc140.h"
#include "controller/saturate.h"
#include "controller/user_data.h"
#include "homing/reference_marks.h"
#include "infra/log_channel.h"
#include "params/params.h"
#include "params/shell_state.h"
#include "params/typed_value.h"

// clang-format off
const EncoderListEntry kSignalTypes[] = {
    {0, "11 µA",                      0},
    {1, "1Vpp Differential",          1},
    {2, "1Vpp Single Ended",          2},
    {3, "2Vpp Single Ended",          3},
    {4, "4Vpp Single Ended",          4},
    {5, "4Vpp Single Ended with LED", 5},
    {6, "TTL Differential",           6},
    {7, "TTL Single Ended",           7},
    {8, "TTL Single Ended XnB",       8},
    {9, nullptr,                      0},
};

// The codes have gaps and differ from the positions: "100x" is entry 7 with code 11. The index of
// an entry must equal its position, because a looked-up index is later used to address the table.
// The entry with null text ends the list.
const EncoderListEntry kInterpolations[] = {
    {0, "?? Disabled", 0},
    {1, "1x",          3},
    {2, "5x",          4},
    {3, "10x",         6},
    {4, "20x",         8},
    {5, "25x",         9},
    {6, "50x",         10},
    {7, "100x",        11},
    {8, nullptr,       0},
};
// clang-format on

namespace {

// The stage axes have one encoder word each, while the direction and reference words are shared,
// with one bit per axis.
constexpr int kEncoderWordParam = 16;     // + axis
constexpr int kCountDirectionParam = 20;  // bit axis
constexpr int kTtlRefParam = 21;          // bit axis + 4
constexpr int kZoomOptionsParam = 22;     // bit 2: zoom count direction
constexpr int kZoomReverseBit = 2;
constexpr int kFixedIncrementParam = 70;  // + 40 x axis
constexpr int kPitchParam = 71;           // + 40 x axis
constexpr int kMarkCodingParam = 73;      // + 40 x axis
constexpr int32_t kAcuRiteCoding = 2;

bool Bit(int number, int bit) { return (static_cast<uint32_t>(g_params[number]) >> bit) & 1u; }

// Changes just the one bit, so the settings of the other axes in a shared word survive. The board
// learns of it with the following Send.
void SetBit(int number, int bit, bool on) {
    const uint32_t mask = 1u << bit;
    uint32_t word = static_cast<uint32_t>(g_params[number]);
    word = on ? word | mask : word & ~mask;
    g_params[number] = static_cast<int32_t>(word);
}

void Send(int number) { WriteBoardParam(number, g_params[number]); }

bool IsListIndex(const EncoderListEntry* table, int index) {
    return index >= 0 && index < EncoderListSize(table);
}

EncoderPage LoadZoomPage() {
    EncoderPage page;
    page.count_direction_reverse = Bit(kZoomOptionsParam, kZoomReverseBit);
    const uint32_t counts_per_mm = CountsPerMm(kZoomAxis);
    // A stored 0 means no resolution and is shown as 0, which also avoids the division. 2000
    // counts per mm give 0.0005 mm per count.
    page.resolution = counts_per_mm == 0 ? ShownNumber{"0", 0} : ShowFixed(1.0 / counts_per_mm);
    page.ref_mark_logging = g_ref_mark_logging[kZoomAxis];
    return page;
}

void ChooseLists(int axis, EncoderPage& page) {
    const int number = kEncoderWordParam + axis;
    const uint32_t word = static_cast<uint32_t>(g_params[number]);
    g_log << "setting combos based on par " << number << " value of " << g_params[number] << "\n";
    // The second byte holds the signal code and the lowest byte the interpolation code. For 0x0206
    // the signal is code 2, "1Vpp Single Ended", and the interpolation is code 6, "10x", found at
    // index 3.
    page.signal_type = EncoderListIndexOf(kSignalTypes, (word >> 8) & 0xFF);
    // An unknown signal code falls back to the first entry, so the table access below stays in
    // range.
    if (page.signal_type < 0) page.signal_type = 0;
    if (IsTtlSignalCode(kSignalTypes[page.signal_type].code)) {
        g_log << "invalid interpol multiplier is 1x\n";
        // TTL signals have a fixed interpolation, so the stored low byte is not looked at and the
        // list is locked.
        page.interpolation = kTtlInterpolationIndex;
        page.interpolation_enabled = false;
        return;
    }
    g_log << "valid for interpol searching for multiplier\n";
    page.interpolation = EncoderListIndexOf(kInterpolations, word & 0xFF);
    if (page.interpolation >= 0) {
        page.interpolation_enabled = true;
    } else {
        page.interpolation = 0;  // "?? Disabled", the list's state left as it was
    }
}

EncoderPage LoadStagePage(int axis) {
    EncoderPage page;
    ChooseLists(axis, page);
    page.count_direction_reverse = Bit(kCountDirectionParam, axis);
    // The four stage axes use bits 4 to 7 here; Y, axis 1, has bit 5.
    page.ttl_ref_mark_inverted = Bit(kTtlRefParam, axis + 4);
    page.acu_rite_ref_marks = g_params[AxisParam(kMarkCodingParam, axis)] == kAcuRiteCoding;

    const uint32_t counts_per_mm = CountsPerMm(axis);
    if (counts_per_mm == 0) {
        // Without counts per mm a stored count has no length, so all three fields show 0.
        page.resolution = page.fixed_increment = page.pitch = ShownNumber{"0", 0};
    } else {
        const float n = static_cast<float>(counts_per_mm);
        page.resolution = ShowFixed(1.0 / counts_per_mm);
        // The parameter holds counts and the page shows mm: 500 counts at 2000 per mm give 0.25.
        page.fixed_increment =
            ShowG(static_cast<float>(g_params[AxisParam(kFixedIncrementParam, axis)]) / n);
        page.pitch = ShowG(static_cast<float>(g_params[AxisParam(kPitchParam, axis)]) / n);
    }
    page.ref_mark_logging = g_ref_mark_logging[axis];
    page.analog_ref_mark_inverted = brv_user_box_data.analog_ref_mark_inverted[axis];
    return page;
}

// The encoder word of the page, and what it means for the interpolation list.
uint32_t EncoderWord(const EncoderPage& page, std::optional<bool>& interpolation_enabled) {
    const int s = page.signal_type;
    // Without a valid signal type the word is 0 and interpolation_enabled stays empty, which tells
    // the caller to leave the list alone.
    if (!IsListIndex(kSignalTypes, s)) return 0;
    const uint8_t code = kSignalTypes[s].code;
    // This is the reverse of ChooseLists: signal entry 2 with interpolation entry 3 gives 0x0200 |
    // 6 = 0x0206.
    uint32_t word = s < 1 ? 0 : uint32_t{code} << 8;
    if (IsTtlSignalCode(code)) {
        word |= kTtlInterpolationCode;
        interpolation_enabled = false;
    } else if (IsListIndex(kInterpolations, page.interpolation)) {
        word |= kInterpolations[page.interpolation].code;
        interpolation_enabled = true;
    }
    return word;
}

// Counts for a length at `mm_per_count`, in single precision; 0 without a
// resolution. The typed fields refuse what lies past the 32-bit range.
int32_t Counts(float mm, float mm_per_count) {
    // 1 mm at 0.0005 mm per count gives 2000. A resolution of 0 or below gives 0 instead of a
    // division.
    return mm_per_count > 0 ? RoundToNearest(mm / mm_per_count) : 0;
}

bool CountsFit(float mm, float mm_per_count) {
    // Counts returns 0 in this case, which fits whatever the length is.
    if (!(mm_per_count > 0)) return true;
    // The division is in single precision as in Counts, but the limits are compared as double,
    // because a float cannot hold 2147483647 exactly.
    const double counts = std::floor(static_cast<double>(mm / mm_per_count) + 0.5);
    return counts >= -2147483648.0 && counts <= 2147483647.0;
}

std::optional<bool> ApplyStagePage(int axis, const EncoderPage& page) {
    std::optional<bool> interpolation_enabled;
    const int number = kEncoderWordParam + axis;
    const uint32_t word = EncoderWord(page, interpolation_enabled);
    // The value must be in g_params before Send, which takes it from there.
    g_params[number] = static_cast<int32_t>(word);
    g_log << "setting par " << number << "to " << g_params[number] << "\n";
    Send(number);

    SetBit(kCountDirectionParam, axis, page.count_direction_reverse);
    Send(kCountDirectionParam);
    SetBit(kTtlRefParam, axis + 4, page.ttl_ref_mark_inverted);
    g_params[AxisParam(kMarkCodingParam, axis)] = page.acu_rite_ref_marks ? kAcuRiteCoding : 0;
    brv_user_box_data.analog_ref_mark_inverted[axis] = page.analog_ref_mark_inverted;
    SetRefMarkInverted(axis, page.analog_ref_mark_inverted);
    Send(kTtlRefParam);

    const float r = page.resolution.value;
    g_resolution[axis] = r;
    const int resolution = AxisParam(kParamCountsPerMm, axis);
    const int fixed_increment = AxisParam(kFixedIncrementParam, axis);
    const int pitch = AxisParam(kPitchParam, axis);
    // The first of the three is the number of counts in 1 mm. It is a whole number, so a typed
    // resolution can change on reloading: 0.0003 is stored as 3333 counts and comes back as
    // 1/3333, about 0.00030003. g_resolution keeps the typed value.
    g_params[resolution] = Counts(1.0f, r);
    g_params[fixed_increment] = Counts(page.fixed_increment.value, r);
    g_params[pitch] = Counts(page.pitch.value, r);
    Send(resolution);
    Send(fixed_increment);
    Send(pitch);
    return interpolation_enabled;
}

void ApplyZoomPage(const EncoderPage& page) {
    SetBit(kZoomOptionsParam, kZoomReverseBit, page.count_direction_reverse);
    Send(kZoomOptionsParam);

    const float r = page.resolution.value;
    g_resolution[kZoomAxis] = r;
    const int resolution = AxisParam(kParamCountsPerMm, kZoomAxis);
    // The quotient is formed in double for the log and narrowed to float before rounding. A
    // resolution of 0 or below stores 0 and is not divided.
    if (r > 0) {
        const double counts = 1.0 / r;
        g_log.Printf("resolution %g 1.0/%g=%g as integer %d", static_cast<double>(r),
                     static_cast<double>(r), counts, SaturateToInt32(counts));
        g_params[resolution] = RoundToNearest(static_cast<float>(counts));
    } else {
        g_params[resolution] = 0;
    }
    Send(resolution);
}

}  // namespace

std::optional<float> TypedEncoderResolution(const std::string& text) {
    const std::optional<float> r = ParseTypedNumber(text);
    // Zero and negative values are accepted, since they are stored as 0 counts. A tiny positive
    // one is refused: 1e-10 mm per count would need 10,000,000,000 counts for 1 mm.
    if (!r || !(*r <= 0 || CountsFit(1.0f, *r))) return std::nullopt;
    return r;
}

std::optional<float> TypedEncoderLength(const std::string& text, float resolution) {
    const std::optional<float> mm = ParseTypedNumber(text);
    // The same length can pass or fail depending on the resolution, so it has to be checked again
    // when the resolution changes.
    if (!mm || !CountsFit(*mm, resolution)) return std::nullopt;
    return mm;
}

int EncoderListSize(const EncoderListEntry* table) {
    int size = 0;
    while (table[size].text != nullptr) ++size;
    return size;
}

int EncoderListIndexOf(const EncoderListEntry* table, int code) {
    // The loop stops at the null text before comparing its code, so the 0 in the end entry cannot
    // match. An unlisted code gives -1, which callers must test before indexing.
    for (const EncoderListEntry* entry = table; entry->text != nullptr; ++entry) {
        if (entry->code == code) return entry->index;
    }
    return -1;
}

bool IsTtlSignalCode(int code) { return code >= 6 && code <= 8; }

InterpolationRule InterpolationRuleFor(int signal_index) {
    const bool ttl = signal_index >= 0 && signal_index < EncoderListSize(kSignalTypes) &&
                     IsTtlSignalCode(kSignalTypes[signal_index].code);
    // An index outside the list counts as not TTL and gives the default rule.
    if (!ttl) return {};
    return {kTtlInterpolationIndex, false};
}

EncoderPage LoadEncoderPage(int axis) {
    if (axis == kZoomAxis) return LoadZoomPage();
    if (!IsStageAxis(axis)) return {};
    return LoadStagePage(axis);
}

std::optional<bool> ApplyEncoderPage(int axis, const EncoderPage& page) {
    if (axis == kZoomAxis) {
        ApplyZoomPage(page);
        // The Zoom page has no interpolation list, so there is no state to report.
        return std::nullopt;
    }
    if (!IsStageAxis(axis)) return std::nullopt;
    return ApplyStagePage(axis, page);
}

const char* EncoderResolutionLabel(int axis) {
    // Just the label differs for Q; its values go through the same conversion as those of X, Y and
    // Z.
    return axis == kQAxis ? "Enc Res (counts/360°)" : "Enc Res (mm/count)";
}

std::array<EncoderReadout, kEncoderReadoutCount> EncoderReadouts(int axis) {
    struct Row {
        const char* label;
        int number;
        bool shown;
    };
    // The Zoom has no encoder word of its own: 16 + 4 would be parameter 20, the direction word of
    // the stage axes. Its row is therefore marked as not shown, although it is still filled.
    const bool zoom = axis == kZoomAxis;
    // clang-format off
    const Row rows[kEncoderReadoutCount] = {
        {"Enc Res (count/mm)", AxisParam(kParamCountsPerMm, axis),              true},
        {"Enc Config",         kEncoderWordParam + axis,                         !zoom},
        {"Count Direction",    zoom ? kZoomOptionsParam : kCountDirectionParam, true},
        {"TTL Ref Config",     kTtlRefParam,                                     !zoom},
    };
    // clang-format on
    std::array<EncoderReadout, kEncoderReadoutCount> readouts;
    for (int i = 0; i < kEncoderReadoutCount; ++i) {
        const Row& row = rows[i];
        // A number outside the parameters reads as 0 instead of reaching past g_params.
        const int32_t value = IsParamNumber(row.number) ? g_params[row.number] : 0;
        readouts[i] = {ParamLabel(row.label, row.number), std::to_string(value), row.shown};
    }
    return readouts;
}

void SwitchRefMarkLogging(int axis, bool on) {
    // Repeating the present state does nothing, so the reference mark setup is not run again
    // without a change.
    if (!IsAxis(axis) || g_ref_mark_logging[axis] == on) return;
    SetRefMarkLogging(axis, on);
    updateReferenceMarkTypeAndEnable(axis, on);
}
