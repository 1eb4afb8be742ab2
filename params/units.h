#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "controller/axes.h"

// Display units, encoder resolution, the stepper scale and the ten
// conversion kinds between stored parameter integers and shown values.

enum class DisplayUnits : uint8_t { AsStored = 0, Inch = 1, Millimetre = 2 };

// The main window's unit choice. Starts at AsStored.
extern DisplayUnits g_units;

// Millimetres per count per axis (X, Y, Z, Q, Zoom); 0 when P058 of the axis is 0.
extern float g_resolution[kAxisCount];

// Stepper scale per axis. X..Q are derived from the user data block by
// LoadGotoMemory and may be set by the stepper calculator; the Zoom entry is
// never derived and keeps the neutral scale (12800, 200, 64), invalid.
extern float g_leadscrew_lead[kAxisCount];  // mm of travel per motor revolution
extern float g_steps_per_rev[kAxisCount];   // full steps per revolution
extern float g_microsteps[kAxisCount];      // micro steps per full step
extern bool g_calc_valid[kAxisCount];

inline constexpr float kNeutralLead = 12800.0f;
inline constexpr float kNeutralStepsPerRev = 200.0f;
inline constexpr float kNeutralMicrosteps = 64.0f;

// True when a lead (mm per revolution) lies in 0.001..30.0 inclusive.
bool IsValidLead(float lead);

// Sets the stepper scale of axis 0..3: valid leads are taken as given;
// otherwise g_calc_valid is cleared and the neutral scale is used, which
// shows stepper counts unchanged (12800 / (200 x 64) = 1).
void SetStepperScale(int axis, float lead, float steps_per_rev, float microsteps);

enum class UnitKind : uint8_t {
    None = 0,             // shown as stored
    CountsAsInch = 1,     // encoder counts shown in inches
    CountsAsMm = 2,       // encoder counts shown in millimetres
    MmAsInch = 3,         // a millimetre-based unit shown in inches
    StepRateAsInch = 4,   // micro-steps/s shown in in/s
    StepRateAsMm = 5,     // micro-steps/s shown in mm/s
    StepAccelAsInch = 6,  // micro-steps/s per cycle shown in in/s/s
    StepAccelAsMm = 7,    // micro-steps/s per cycle shown in mm/s/s
    VelocityAsInch = 8,   // board velocity shown in in/s
    VelocityAsMm = 9,     // board velocity shown in mm/s
};

// Stored value -> shown value. Kinds outside 1..9, and axes outside 0..4,
// return the value unchanged.
float RawToDisplay(int32_t stored, int axis, UnitKind kind);

// Shown value -> stored value. Results beyond the int32 range are clamped;
// a value that is not a number stores 0.
int32_t DisplayToRaw(int axis, UnitKind kind, float value);
// The same conversion, but nothing when the stored value would not fit the
// int32 range (or the value is not a number) instead of a clamped value.
std::optional<int32_t> DisplayToRawChecked(int axis, UnitKind kind, float value);

// The nearer of floor and ceiling; on a tie the ceiling (2.5 -> 3,
// -2.5 -> -2). Clamped to the int32 range; NaN gives 0.
int32_t RoundToNearest(float value);

// g_resolution[a] := 1 / P058-block value of each axis, or 0 when it is 0.
void RecomputeResolution();

// The readout text of an axis: "freq error", "sig error", or the position
// relative to its zeros in mm ("%.4f") or inches ("%.5f").
std::string FormatAxisPosition(int axis);

// printf "%.<decimals>f" of a readout value (decimals 0 to 9). Readouts
// mostly show the value of the tick before, so recent values keep their
// text and are not formatted again.
std::string FormatReadoutNumber(double value, int decimals);
