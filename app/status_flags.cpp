#include "app/status_flags.h"

#include <bit>

#include "controller/qbc140.h"

namespace {
constexpr uint8_t kAxisStatusLimitBits = 0xF0;   // software and hardware limits
constexpr uint8_t kAxisErrorFaultBits = 0x0F;    // motion monitor .. probe retract
constexpr uint16_t kCounterEncoderBits = 0x18;   // signal and frequency error
constexpr uint32_t kSystemCountedBits = 0xFF7F;  // bits 0..15 except bit 7
constexpr int kStageAxisCount = 4;
}  // namespace

uint8_t CountStatusBits(int axis, uint8_t axis_status, uint8_t axis_error, uint16_t counter_status,
                        uint32_t system_status) {
    int count = std::popcount(static_cast<uint8_t>(axis_status & kAxisStatusLimitBits)) +
                std::popcount(static_cast<uint8_t>(axis_error & kAxisErrorFaultBits)) +
                std::popcount(system_status & kSystemCountedBits);
    if (axis >= 0 && axis < kStageAxisCount) {
        count += std::popcount(static_cast<uint16_t>(counter_status & kCounterEncoderBits));
    }
    return static_cast<uint8_t>(count);
}

uint8_t CountStatusFlags(int axis) {
    uint8_t status = 0;
    uint8_t error = 0;
    uint16_t counter = 0;
    uint32_t system = 0;
    QBC_GetAxisStatus(0, axis, &status, &error);
    if (axis >= 0 && axis < kStageAxisCount) QBC_GetCounterStatus(0, axis, &counter);
    QBC_GetSystemStatus(0, &system);
    return CountStatusBits(axis, status, error, counter, system);
}
