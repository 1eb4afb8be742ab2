/*
 * Packs and unpacks the trackball settings between a TrackballPage and the words in g_params.
 * Loading and applying share the same bit positions, and the firmware word decides whether a dead
 * band exists and which of two flag layouts is used. Applying writes the rates words first and the
 * flags word last.
 */
#include "handctl/trackball.h"

#include <cstdio>

#include "params/params.h"
#include "params/shell_state.h"
#include "params/units.h"

namespace {
// Bit 16 lies between the two rate bytes and the dead band byte, so it can be changed without
// touching them.
constexpr uint32_t kInvertBit = 1u << 16;

struct FlagLayout {
    uint32_t enable_bits[kTrackballAxes];
    uint32_t keep_mask;  // the bits of P022 the dialog leaves as they are
};

// clang-format off
constexpr FlagLayout kNewLayout = {
    {(1u << 3) | (1u << 4), (1u << 6) | (1u << 7), (1u << 9) | (1u << 10)},
    0x7u | 0xFFFF8000u,
};
// The pairs lie four bits apart here and three bits apart in the new layout. All three axes
// enabled give 0x3330 in this layout and 0x06D8 in the new one.
constexpr FlagLayout kOldLayout = {
    {(1u << 4) | (1u << 5), (1u << 8) | (1u << 9), (1u << 12) | (1u << 13)},
    0xFu | (1u << 7) | (1u << 11) | 0xFFFF8000u,
};
// clang-format on

const FlagLayout& LayoutFor(uint32_t firmware) {
    return TrackballHasNewFlagLayout(firmware) ? kNewLayout : kOldLayout;
}

// Unsigned, so that a right shift brings in zeros: a dead band of 200 sets the top bit and would
// otherwise come out negative.
uint32_t Word(int number) { return static_cast<uint32_t>(g_params[number]); }
}  // namespace

int TrackballRatesParam(int axis) { return 5 + axis; }

bool TrackballHasDeadBand(uint32_t firmware) { return firmware >= 0x20207; }
bool TrackballHasNewFlagLayout(uint32_t firmware) { return firmware > 0x20008; }

TrackballPage LoadTrackballPage(uint32_t firmware) {
    TrackballPage page;
    const uint32_t flags = Word(kTrackballFlagsParam);
    for (int axis = 0; axis < kTrackballAxes; ++axis) {
        const uint32_t rates = Word(TrackballRatesParam(axis));
        TrackballAxisPage& row = page.axis[axis];
        row.coarse = static_cast<int32_t>(rates & 0xFF);
        row.fine = static_cast<int32_t>((rates >> 8) & 0xFF);
        if (TrackballHasDeadBand(firmware)) row.dead_band = static_cast<int32_t>(rates >> 24);
        row.invert = (rates & kInvertBit) != 0;
        if (TrackballHasNewFlagLayout(firmware)) {
            // Either bit of the pair is enough to show the axis as enabled; applying sets both.
            row.enable = (flags & kNewLayout.enable_bits[axis]) != 0;
        }
    }
    return page;
}

void ApplyTrackballPage(const TrackballPage& page, uint32_t firmware) {
    const FlagLayout& layout = LayoutFor(firmware);
    for (int axis = 0; axis < kTrackballAxes; ++axis) {
        const TrackballAxisPage& row = page.axis[axis];
        // Coarse 100, fine 20 and dead band 5 give 0x05001464. Each value keeps only its low eight
        // bits, so a rate of 300 would be stored as 44.
        uint32_t word = (static_cast<uint32_t>(row.coarse) & 0xFF) |
                        ((static_cast<uint32_t>(row.fine) & 0xFF) << 8);
        if (TrackballHasDeadBand(firmware)) word |= static_cast<uint32_t>(row.dead_band) << 24;
        StoreParam(TrackballRatesParam(axis), static_cast<int32_t>(word));
    }
    uint32_t flags = Word(kTrackballFlagsParam) & layout.keep_mask;
    for (int axis = 0; axis < kTrackballAxes; ++axis) {
        const TrackballAxisPage& row = page.axis[axis];
        const int number = TrackballRatesParam(axis);
        // Starts from the word stored above, so only the invert bit differs: 0x05001464 becomes
        // 0x05011464.
        const uint32_t rates = row.invert ? Word(number) | kInvertBit : Word(number) & ~kInvertBit;
        StoreParam(number, static_cast<int32_t>(rates));
        if (row.enable) flags |= layout.enable_bits[axis];
    }
    StoreParam(kTrackballFlagsParam, static_cast<int32_t>(flags));
}

std::string TrackballFlagsText() {
    char text[16];
    // Four digits is a minimum width; a full 32-bit value takes ten characters and still fits the
    // buffer.
    std::snprintf(text, sizeof text, "0x%04X", Word(kTrackballFlagsParam));
    return text;
}

std::string TrackballPositionLabel() {
    char label[64];
    const char* units = g_units == DisplayUnits::Inch ? "in" : "mm";
    std::snprintf(label, sizeof label, "Position (%s)(P%03d)", units, 0);
    return label;
}
