#pragma once

#include <string>

#include "controller/axes.h"

// The goto memory: per-axis targets, nominal velocity percents and joystick
// enable flags kept in "zoom.ini" in the program's folder.

// Per axis X, Y, Z, Q, Zoom.
extern float g_target_mm[kAxisCount];        // goto target in millimetres
extern float g_vel_percent[kAxisCount];      // nominal velocity percent
extern bool g_joystick_enabled[kAxisCount];  // joystick enable flag

// Sets the joystick enable flag of `axis` (kept by the next SaveGotoMemory).
void SetJoystickEnabled(int axis, bool enabled);

// The full name of "zoom.ini" in the program's folder (the bare name when
// the folder is unknown).
std::string GotoMemoryPath();

// Reads the goto memory (missing keys take their defaults: 5.0 mm, 100.0 %,
// enabled) and derives the stepper scale of X..Q from the user data block.
// A target whose counts would not fit 32 bits, or a velocity percent that
// would wrap the board's 16-bit velocity word, takes its default as well.
// Call after the parameters, the resolutions and the user data block were read.
void LoadGotoMemory();

// Writes all three keys of every axis back; a failed write is silent.
void SaveGotoMemory();

// Test initialiser: the defaults, as if "zoom.ini" were empty.
void ResetGotoMemory();
