#pragma once

#include <cstdint>
#include <string>

// The stepper calculator: per axis the drive geometry of a stepper axis
// (stage travel per motor revolution, full steps per revolution, microsteps
// per step), which sets the stepper scale of the unit conversions and is
// kept in the user data block, and the proposals for "P V(nominal)" and
// "Torque" that the user types into the parameter panel. For servo axes it
// proposes "P V(nominal)" from the motor voltage at the target velocity.

// What the page shows for a motor type code (P064 + 40a, bits 0..2).
struct CalcLayout {
    const char* title;    // the title cell, "Motor: ..."
    bool servo;           // first field asks for the motor voltage
    bool first_field;     // lead (stepper) or voltage (servo)
    bool stepper_fields;  // steps per revolution and microsteps
    bool calc;            // "Calc" and the two results
};
CalcLayout CalcLayoutFor(int motor_type_code);

// First field's label on stepper and servo axes.
inline constexpr const char* kLeadLabel =
    "Distance Stage moves for one revolution of motor(mm/rev)";
inline constexpr const char* kVoltageLabel = "Motor Voltage At Target Velocity (V)";

struct StepperGeometry {
    float lead = 0;        // mm of stage travel per motor revolution
    float steps = 0;       // full steps per revolution
    float microsteps = 0;  // microsteps per full step
};

// The axis's working values (g_leadscrew_lead, g_steps_per_rev, g_microsteps).
StepperGeometry AxisGeometry(int axis);

// A value that is exactly 0 takes its default: lead 6.35 (2.54 on Z),
// 200 steps, 64 microsteps.
StepperGeometry WithZeroDefaults(int axis, StepperGeometry geometry);

// Takes the geometry (zero defaults applied) as the axis's working values
// and writes the user data fields distance_per_rev, steps_per_rev_div4 and
// microsteps_div2 (each held in its byte: a quotient past 255 is 255, one
// below 0 is 0). g_calc_valid is left as it is. X..Q only: the zoom axis
// keeps its neutral scale. Returns the geometry taken.
StepperGeometry StoreGeometry(int axis, StepperGeometry geometry);

// "OK": the geometry (zero defaults applied) becomes the axis's stepper
// scale: a lead within 0.001..30 mm is valid, any other invalidates the
// scale (12800, 200, 64). The user data fields follow the working values.
void AcceptGeometry(int axis, StepperGeometry geometry);

// What "Calc" shows: a number, or a text that names the parameter whose 0
// leaves the figure undefined ("P058 is 0").
struct CalcResult {
    std::string pv_nominal;
    std::string torque;  // empty: "Torque" is left as it is
};

// Servo axes: P V = 3840000000 / P049 / P058 / P061 x volts. The voltage is
// kept as the axis's lead value (X..Q).
CalcResult CalcServo(int axis, float volts);

// Stepper axes: the figures for the geometry (already stored), by the
// firmware version's rules.
CalcResult CalcStepper(int axis, StepperGeometry geometry, uint32_t firmware);
