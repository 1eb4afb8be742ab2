#pragma once

#include <cstdint>
#include <string>

#include "controller/axes.h"
#include "controller/homing_state.h"

// The auto-home sequencer: every stage axis enabled for it scans toward a
// reference mark or a limit switch, the captured marks (or the limit
// position) give its readout zero, and it returns to where it started. All
// axes scan at once; Z, once it has its zero, waits where it stopped until
// X, Y and Q are done and returns last. The main window's tick advances the
// run (AutoHomeTimer); the progress dialog only watches it.

inline constexpr int32_t kScanTargetPlus = 1000000000;
inline constexpr int32_t kScanTargetMinus = -1000000000;

// "Zeroing Method" of the user data.
enum ZeroingMethod : uint8_t {
    kZeroingNone = 0,
    kZeroingSingleMark = 1,
    kZeroingCodedMarks = 2,
    kZeroingManual = 3,
    kZeroingLimit = 4,
};

// Whether the board is there and a fitted stage axis has "Homing Enabled";
// `mask` gets bit i for each such axis.
bool IsAutoHomeEnabled(uint8_t& mask);

// Starts a run: every fitted stage axis of `axes` with "Homing Enabled" and
// a zeroing method starts its first scan. False when nothing was started.
bool AutoHome(uint8_t axes = kStageAxesMask);

// One step of the run (every main-window tick).
void AutoHomeTimer();

// The name of a homing stage as the log writes it ("HOME_STAGE_RETURNING"),
// "Unknown" for a value that is none.
const char* HomingStageName(int stage);

// Stores an axis's homing stage and logs it by name.
void SetHomingStage(int axis, int stage);

// A homing scan has ended when the axis stands in position at its target or
// a following error stopped it (a hard stop on the way).
bool HomingScanEnded(uint8_t status, uint8_t error);

// Ends an axis's scan: back to its start position ("ReturnToHomePos" 1)
// or stopped where it is.
void ReturnToHomePosition(int axis);

// Every axis in the run has ended (stage 0 or 8); also when there is no run.
bool HomingFinished();
// X, Y and Q have each ended in stage 0 or are not in the run.
bool OthersFinished();

// The progress dialog's Cancel: every stage axis leaves the run (stage 0)
// and is stopped; the completion step does not run.
void CancelAutoHome();

// The run stood still on a fault (CncGetMoveStatus) or on the board going
// away; it stays so until the next AutoHome.
bool AutoHomeFaulted();
// The run has failed: it faulted, or an axis in it ended without a zero
// (stage 8, or marks that gave no zero).
bool AutoHomeFailed();

// The trace switch ("LogAutoHomeStates" when the last run started): trace
// markers of the moves go to the log while it is on.
bool AutoHomeTraceOn();

bool IsAxisInAutoHomeRun(int axis);

// "Homing X,Z Axes": the letters of the stage axes in the run with "Homing
// Enabled", for the progress dialog.
std::string AutoHomeAxesText();

// No run, trace off, no tracking position, as at program start.
void InitAutoHome();
