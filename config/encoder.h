#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "config/page_common.h"

// The "Encoder" page of one axis: how the board reads the axis's encoder
// (signal type, interpolation, resolution, the geometry of distance-coded
// reference marks, count direction, reference-mark inversion and coding).
//
//   P016 + a  encoder word: signal type code in bits 8..15, interpolation
//             code in bits 0..7 (X..Q)
//   P020      bit a: count direction of axis a reversed (X..Q)
//   P021      bit a + 4: TTL reference-mark input of axis a inverted (X..Q)
//   P022      bit 2: count direction of the zoom axis reversed
//   P058 + 40a  counts per millimetre (unsigned), P070 + 40a fixed increment
//             and P071 + 40a pitch of distance-coded marks in counts,
//             P073 + 40a = 2 for Acu-Rite marks (mirror only)

// One entry of the "Signal Type" and "Interpolation" lists. Each list is a
// table ended by an entry with no text; list position equals table index.
struct EncoderListEntry {
    int index;
    const char* text;  // UTF-8; null ends the table
    uint8_t code;
};

extern const EncoderListEntry kSignalTypes[];
extern const EncoderListEntry kInterpolations[];

// The entries of a table before its end.
int EncoderListSize(const EncoderListEntry* table);
// The index of the entry with the code, or -1.
int EncoderListIndexOf(const EncoderListEntry* table, int code);

// Signal types 6..8 are TTL: no interpolation, the code is forced to "1x".
bool IsTtlSignalCode(int code);
inline constexpr uint8_t kTtlInterpolationCode = 3;  // "1x"
inline constexpr int kTtlInterpolationIndex = 1;     // "1x" in the list

// The "Interpolation" list while the signal type at `signal_index` of
// kSignalTypes is chosen (-1: none): a TTL type shows "1x" and disables the
// list; any other type leaves the choice as it is and enables it.
struct InterpolationRule {
    std::optional<int> forced_index;
    bool enabled = true;
};
InterpolationRule InterpolationRuleFor(int signal_index);

struct EncoderPage {
    int signal_type = 0;    // index in kSignalTypes; -1: none selected
    int interpolation = 0;  // index in kInterpolations; -1: none selected
    // Whether the "Interpolation" list is enabled; nothing: as it was.
    std::optional<bool> interpolation_enabled;
    bool count_direction_reverse = false;
    bool ttl_ref_mark_inverted = false;
    bool acu_rite_ref_marks = false;
    bool ref_mark_logging = false;
    bool analog_ref_mark_inverted = false;
    ShownNumber resolution;       // mm per count
    ShownNumber fixed_increment;  // mm
    ShownNumber pitch;            // mm
};

// The page of an axis 0..4 from g_params, the logging flag and the user
// data; logs how the lists were chosen.
EncoderPage LoadEncoderPage(int axis);

// Converts the page into the axis's parameters and writes every one of them
// (changed or not): P016 + a, P020, P021, P058, P070, P071 (+ 40a) for X..Q,
// P022 and P218 for the zoom axis. Sets g_resolution of the axis and the
// analog reference-mark inversion. Answers whether the "Interpolation" list
// is to be enabled (nothing: as it was). Axes outside 0..4 apply nothing.
std::optional<bool> ApplyEncoderPage(int axis, const EncoderPage& page);

// "Enc Res (mm/count)" as typed: any finite number (one that is not positive
// stores 0 counts per millimetre); nothing when the counts per millimetre it
// stores do not fit 32 bits ("1e-30").
std::optional<float> TypedEncoderResolution(const std::string& text);
// "Fixed Increment (mm)" or "Pitch (mm)" as typed, at the resolution typed
// beside it; nothing when its counts do not fit 32 bits ("1e12").
std::optional<float> TypedEncoderLength(const std::string& text, float resolution);

// "Enc Res (counts/360°)" for Q, else "Enc Res (mm/count)".
const char* EncoderResolutionLabel(int axis);

// The four read-only rows under the page: the raw parameter each shows.
struct EncoderReadout {
    std::string label;  // with "(Pnnn)" while parameter numbers are shown
    std::string value;  // "%d"
    bool shown;         // "Enc Config" and "TTL Ref Config" not for Zoom
};
inline constexpr int kEncoderReadoutCount = 4;
std::array<EncoderReadout, kEncoderReadoutCount> EncoderReadouts(int axis);

// "Enable Ref Mark Logging" changed to `on`: when the axis's logging flag
// differs, the flag follows and the axis's mark latch is set up again.
void SwitchRefMarkLogging(int axis, bool on);
