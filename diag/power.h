#pragma once

#include <cstdint>
#include <string>

#include "controller/axes.h"

// The "Power" window's logic: the three supply voltages averaged over the
// last 100 samples, and the five motor currents. The sample rings and
// their counter live for the whole run, so a reopened window goes on
// averaging over the samples of its earlier openings.

inline constexpr int kPowerRingSize = 100;

// The sample rings (volts) and the count of samples taken since start.
struct PowerRings {
    float supply[kPowerRingSize];
    float interpolator[kPowerRingSize];
    float encoder[kPowerRingSize];
    int32_t samples;
    // The raw values last read, which a failing read leaves in place.
    uint16_t raw_supply;
    uint16_t raw_interpolator;
    uint16_t raw_encoder;
};

extern PowerRings g_power_rings;

// The motor currents (amperes) of X, Y, Z, Q and Zoom; the window holds
// them only while it is open.
struct MotorCurrents {
    float amps[kAxisCount] = {};
    uint16_t raw[kAxisCount] = {};  // last read; a failing read keeps it
};

struct PowerReadings {
    float supply_mean;
    float interpolator_mean;
    float encoder_mean;
};

// One tick of the window: reads the three voltages into the rings (the
// run's first sample fills every slot) and the five currents, and answers
// the means of the rings. The caller skips it without a board.
PowerReadings PowerTick(MotorCurrents& currents);

// "%.3f"
std::string PowerText(float value);

// The rings empty and the sample count 0, as at program start.
void InitPowerRings();
