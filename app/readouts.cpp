/*
 * Computes readout texts from raw axis counts. Samples go into one ring per axis, all sharing a
 * write index; SampleVelocity averages a ring and compares it with the average and time saved by
 * its previous call.
 */
#include "app/readouts.h"

#include <cmath>

#include "controller/motion_primitives.h"
#include "params/units.h"

namespace {
bool InInches() { return g_units == DisplayUnits::Inch; }
UnitKind LengthKind() { return InInches() ? UnitKind::CountsAsInch : UnitKind::CountsAsMm; }

// The low 32 bits of a difference, as the board's 32-bit arithmetic gives it.
int32_t Wrap32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }
}  // namespace

void StoreHistorySamples(ReadoutState& state, const int32_t counts[kAxisCount]) {
    for (int axis = 0; axis < kAxisCount; ++axis)
        state.history[axis][state.write_index] = counts[axis];
    state.write_index = (state.write_index + 1) % kHistorySamples;
}

int32_t HistoryAverage(const ReadoutState& state, int axis) {
    // The 64-bit sum cannot overflow from 32-bit samples; the division truncates toward zero.
    int64_t sum = 0;
    for (int32_t sample : state.history[axis]) sum += sample;
    return static_cast<int32_t>(sum / kHistorySamples);
}

std::optional<std::string> SampleVelocity(ReadoutState& state, int axis, uint64_t now) {
    const int32_t average = HistoryAverage(state, axis);
    std::optional<std::string> text;
    // Two calls at the same time would divide by zero, so no text is returned.
    if (now != state.velocity_time) {
        const int32_t moved = Wrap32(int64_t{average} - state.velocity_average);
        const float elapsed = static_cast<float>(now - state.velocity_time);
        // Times are in milliseconds: 0.5 mm in 100 ms gives 5 mm/s.
        text = FormatReadoutNumber(RawToDisplay(moved, axis, LengthKind()) / elapsed * 1000.0f, 4);
    }
    state.velocity_average = average;
    state.velocity_time = now;
    return text;
}

std::string FormatReadoutLength(int32_t counts, int axis) {
    return FormatReadoutNumber(RawToDisplay(counts, axis, LengthKind()), InInches() ? 5 : 4);
}
