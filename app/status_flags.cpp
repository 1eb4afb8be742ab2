/*
 * Reduces the status words of one axis and of the system to a single number by masking each and
 * adding up the set bits. CountStatusFlags does the board reads and hands the raw values to
 * CountStatusBits, which depends on its arguments alone.
 */
#include "app/status_flags.h"

#include <bit>

#include "controller/axes.h"
#include "controller/qbc140.h"
#include "controller/status_bits.h"

namespace {
// The bits the status dialog lights, except the axis error's E-stop.
constexpr uint32_t kAxisStatusCounted = kAxisSoftLimits | kAxisHardLimits;
constexpr uint32_t kAxisErrorCounted = kAxisErrorFaults;
constexpr uint32_t kCounterCounted = kCounterEncoderErrors;
constexpr uint32_t kSystemCounted = BitsOf(kSystemStatusLights);
}  // namespace

uint8_t CountStatusBits(int axis, uint8_t axis_status, uint8_t axis_error, uint16_t counter_status,
                        uint32_t system_status) {
    int count = std::popcount(axis_status & kAxisStatusCounted) +
                std::popcount(axis_error & kAxisErrorCounted) +
                std::popcount(system_status & kSystemCounted);
    // The counter word is ignored for an axis that is not a stage axis, whatever the caller
    // passes.
    if (IsStageAxis(axis)) count += std::popcount(counter_status & kCounterCounted);
    // At most 4 + 4 + 15 + 2 = 25 bits are counted, so the cast loses nothing.
    return static_cast<uint8_t>(count);
}

uint8_t CountStatusFlags(int axis) {
    // Zero counts as no flags, which is what the counter word stays at when it is not read.
    uint8_t status = 0;
    uint8_t error = 0;
    uint16_t counter = 0;
    uint32_t system = 0;
    QBC_GetAxisStatus(0, axis, &status, &error);
    if (IsStageAxis(axis)) QBC_GetCounterStatus(0, axis, &counter);
    QBC_GetSystemStatus(0, &system);
    return CountStatusBits(axis, status, error, counter, system);
}
