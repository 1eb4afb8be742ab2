#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "controller/axes.h"

// The main window's live readouts: the four-sample position history, the
// velocity reference, and the texts of lengths in the current units.

inline constexpr int kHistorySamples = 4;

struct ReadoutState {
    int32_t tick_counter = 0;                           // ticks processed with a board; never reset
    int32_t history[kAxisCount][kHistorySamples] = {};  // raw counts per axis
    int write_index = 0;                                // 0..3, shared by all axes
    int32_t velocity_average = 0;                       // reference average (counts)
    uint64_t velocity_time = 0;                         // reference time (ms)
};

// Stores one raw sample per axis at the write index, then advances it.
void StoreHistorySamples(ReadoutState& state, const int32_t counts[kAxisCount]);

// The average of the axis' four samples: 64-bit sum / 4, truncated.
int32_t HistoryAverage(const ReadoutState& state, int axis);

// The velocity text ("%.4f", mm/s or in/s) from the axis' average at time
// `now` against the stored reference; nothing when `now` equals the
// reference time. The reference becomes (average, now) in either case.
std::optional<std::string> SampleVelocity(ReadoutState& state, int axis, uint64_t now);

// A length in counts shown in the current units: inches "%.5f" in Inch
// units, millimetres "%.4f" otherwise (also in AsStored).
std::string FormatReadoutLength(int32_t counts, int axis);
