#pragma once

#include <cstdint>

#include "controller/axes.h"

// Small board operations shared by the goto, homing, zoom and lamp code.
// Coordinates: displayed position = board counts - machine_zero_offset -
// g_offset; a target sent to the board adds both back.

// Readout zero of each axis X, Y, Z, Q, Zoom in counts (the readout-zero
// buttons and homing set it).
extern int32_t g_offset[kAxisCount];
// The last velocity percentage given to SetAxisVelocityPercent, per axis.
extern uint32_t g_last_vel_percent[kAxisCount];

inline constexpr int32_t kFenceOpenPlus = 1000000000;
inline constexpr int32_t kFenceOpenMinus = -1000000000;
inline constexpr int kMotorTypeOpenLoopStepper = 4;

// Motor type of an axis: low three bits of P064 + 40 x axis.
int AxisMotorType(int axis);

// The axis' live position in counts: the axis position value for open-loop
// steppers and the zoom axis, latch 0 otherwise. Also stored in `counts`.
int32_t ReadAxisCounts(int axis, int32_t& counts);
int32_t ReadAxisCounts(int axis);

// The axis' readout zero in board counts: machine_zero_offset + g_offset.
int64_t AxisZero(int axis);
// Board counts relative to the axis' zeros, and a relative position back
// in board counts; both saturate at the int32 range.
int32_t RelativeCounts(int axis, int32_t counts);
int32_t BoardTarget(int axis, int32_t relative);

// Logs "    goto target<n>" and starts the move of one axis to an absolute
// board target; returns the driver's result.
int GotoTarget(int axis, int32_t target);

// Remembers the percentage and sends (low 16 bits of percent) x g_vel_scale,
// cut to 16 bits.
void SetAxisVelocityPercent(int axis, uint32_t percent);
// The 16-bit board velocity SetAxisVelocityPercent sends for a percentage.
uint16_t BoardVelocity(uint32_t percent);

// Opens the fence parameters of X..Q to +-1000000000.
void DisableSoftwareFences();
// Closes the fences of homed X, Y, Z whose fence is enabled; opens the rest.
void EnableSoftwareFences();

// Start-up parameter defaults, latch 0 of X..Q in mode 1, I/O option 10.
void ApplyStartupDefaults();

// Back to the program-start state: zero readout offsets and percentages.
void InitMotionPrimitives();
