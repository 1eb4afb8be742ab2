#include "diag/power.h"

#include <cstdio>
#include <limits>

#include "controller/qbc140.h"
#include "infra/process_state.h"

PowerRings g_power_rings;

void InitPowerRings() { g_power_rings = {}; }

REGISTER_PROCESS_STATE(InitPowerRings);

namespace {

// The raw steps of the readings: supply and interpolator in 0.1 V, the
// encoder supply in 0.01 V, the motor currents in 0.01 A.
constexpr float kTenthVolt = 0.1f;
constexpr float kHundredthVolt = 0.01f;
constexpr float kHundredthAmp = 0.01f;

void Fill(float (&ring)[kPowerRingSize], float value) {
    for (float& slot : ring) slot = value;
}

float Mean(const float (&ring)[kPowerRingSize]) {
    float sum = 0;
    for (float slot : ring) sum += slot;
    return sum / kPowerRingSize;
}

}  // namespace

PowerReadings PowerTick(MotorCurrents& currents) {
    PowerRings& rings = g_power_rings;
    const int slot = rings.samples % kPowerRingSize;
    QBC_GetSupplyVoltage(0, &rings.raw_supply);
    QBC_GetInterpolatorVoltage(0, &rings.raw_interpolator);
    QBC_GetEncoderVoltage(0, &rings.raw_encoder);
    rings.supply[slot] = rings.raw_supply * kTenthVolt;
    rings.interpolator[slot] = rings.raw_interpolator * kTenthVolt;
    rings.encoder[slot] = rings.raw_encoder * kHundredthVolt;
    for (int axis = 0; axis < kAxisCount; ++axis) {
        QBC_GetMotorCurrent(0, axis, &currents.raw[axis]);
        currents.amps[axis] = currents.raw[axis] * kHundredthAmp;
    }
    if (rings.samples == 0) {
        Fill(rings.supply, rings.supply[0]);
        Fill(rings.interpolator, rings.interpolator[0]);
        Fill(rings.encoder, rings.encoder[0]);
    }
    // The count only grows; past the 32-bit range it goes on at the same
    // place in the ring instead of overflowing.
    rings.samples = rings.samples == std::numeric_limits<int32_t>::max()
                        ? rings.samples % kPowerRingSize + kPowerRingSize + 1
                        : rings.samples + 1;
    return {Mean(rings.supply), Mean(rings.interpolator), Mean(rings.encoder)};
}

std::string PowerText(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(value));
    return text;
}
