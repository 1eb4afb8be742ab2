#pragma once

#include <cstdint>

#include "controller/axes.h"

// The goto toggle memory, g_last_target (params/shell_state.h): the main
// window's Goto and the Multi Axis Goto dialog's gotos share it. A goto whose
// targets equal the last ones goes back to zero and forgets them; otherwise
// it goes to the targets and remembers them, so repeated gotos alternate
// between the targets and zero.

// Trace markers written while the auto-home trace is on: the main window's
// Continuous Goto start, Goto button and later Continuous Goto steps.
inline constexpr const char* kMarkerContinuousGotoStart = "X1:SAPA(0,";
inline constexpr const char* kMarkerGotoButton = "X2:SAPA(0,";
inline constexpr const char* kMarkerContinuousGotoStep = "X3:SAPA(0,";

// The relative counts a goto sends for a target in millimetres: millimetres
// / g_resolution truncated toward zero (0 while the resolution is 0),
// saturated at the int32 range.
int32_t GotoStepCounts(int axis, float mm);

// One toggle over g_target_mm: when the target of every axis in
// `compare_mask` equals its last goto target, the last goto targets of the
// axes in `take_mask` become 0 and so do their step targets; otherwise they
// take the targets, and the step targets are their counts. Step targets of
// axes outside `take_mask` are 0. True when going to the targets.
bool ToggleGotoTargets(uint8_t compare_mask, uint8_t take_mask, int32_t step[kAxisCount]);

// The main window's Goto toggle of axis a: compares a's target, takes every
// axis, moves a; writes "<marker><a>)\n" while the auto-home trace is on;
// clears g_max_lag[a].
void GotoToggle(int axis, const char* marker);

// "<marker><axis>)\n" while the auto-home trace is on (null writes nothing).
void LogGotoMarker(const char* marker, int axis);
