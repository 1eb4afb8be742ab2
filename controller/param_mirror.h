#pragma once

#include <cstdint>

#include "controller/axes.h"

// The parameter mirror: the board's 512 numbered parameters P000..P511, and
// where each axis' parameters sit among them. The board code keeps it
// current, so it lives beside the board connection.

inline constexpr int kParamCount = 512;
inline constexpr int kAxisBlockStride = 40;

// Index = parameter number.
extern int32_t g_params[kParamCount];

// The number of a per-axis parameter: its X number plus 40 x axis
// (AxisParam(58, 1) is P098, Y's encoder resolution).
constexpr int AxisParam(int x_number, int axis) { return x_number + kAxisBlockStride * axis; }

constexpr bool IsParamNumber(int number) { return number >= 0 && number < kParamCount; }

// X-block numbers of the parameters the core reads by meaning.
inline constexpr int kParamControlCycle = 49;  // P049, global (unsigned)
inline constexpr int kParamCountsPerMm = 58;   // P058 + 40 x axis (unsigned)
inline constexpr int kParamMotorType = 64;     // P064 + 40 x axis, low three bits
                                               // (AxisMotorType, controller/)
inline constexpr int kParamFencePlus = 68;     // P068 + 40 x axis
inline constexpr int kParamFenceMinus = 69;    // P069 + 40 x axis

// Encoder counts per millimetre of the axis, the parameter read as unsigned.
uint32_t CountsPerMm(int axis);

// Reads all 512 parameters from the board into g_params, P000 upward.
// A parameter the board does not answer keeps its mirror value.
void ReadAllParams();

// Sets g_params[number] and writes it to the board only when the board's
// value differs. No lock, no log. Numbers outside 0..511 are ignored.
void StoreParam(int number, int32_t value);

// StoreParam that says whether the board holds the value afterwards: false
// when the board did not answer the read or refused the write (the mirror
// holds the value either way).
bool StoreParamChecked(int number, int32_t value);

// Writes one parameter to the board: the one door of parameter writes, which
// records each change in the board history. The first form reads the
// board's old value for the history (only while it records); the second is
// given it. False when the board refused the write.
bool WriteBoardParam(int number, int32_t value);
bool WriteBoardParam(int number, int32_t old_value, int32_t value);

// When the board's value differs from the mirror's, writes the mirror's and
// logs "Setting param<n> to <value>\n" (the write of "Apply").
void WriteChangedParam(int number);

// For P000..P511 in ascending order: writes every mirror value that differs
// from the board's, logging "Setting param<n> to <value>\n". No lock.
void WriteChangedParams();

// Every mirror value back to 0.
void ClearParamMirror();
