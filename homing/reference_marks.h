#pragma once

#include <cstdint>

#include "controller/axes.h"

// Reference marks of the stage axes X, Y, Z, Q: latch 2 of an axis
// captures the encoder position at which a mark passes. The marks an axis
// passes are collected here, a mark seen twice is rejected, and one or two
// marks become the axis's readout zero g_offset.

// A capture within this many counts of the last mark (either side,
// inclusive) is the same mark seen again.
inline constexpr int32_t kMarkRejectionCounts = 990;

// "Enable Ref Mark Logging" of the encoder dialog, per axis X..Zoom: each
// new mark of a flagged stage axis is logged by LogReferenceMarks.
extern bool g_ref_mark_logging[kAxisCount];
// Sets the flag of axis 0..4.
void SetRefMarkLogging(int axis, bool on);

struct ReferenceMarks {
    int32_t count = 0;  // marks accepted since the latch was last set up
    int32_t last = 0;
    int32_t previous = 0;
};

// Sets latch 2 of axis 0..3 to capture marks (mode 7) or not (mode 0),
// re-arms the latches of all four stage axes and forgets the axis's marks.
void updateReferenceMarkTypeAndEnable(int axis, bool enable);

// Takes a new capture of the axis into its marks (unless it is the last
// mark again) and re-arms its latch; returns the marks so far.
ReferenceMarks PollReferenceMark(int axis);

// The logging poll of the main window's and the encoder dialog's ticks: one
// "Ref Mark," line for each new mark of a flagged axis.
void LogReferenceMarks();

// Sets the axis's readout zero from one mark (count 1: the mark is the
// zero) or two distance-coded marks (count 2). False when two marks give
// no zero; g_offset is then left as it was.
bool EvaluateHome(int axis, int32_t last, int32_t previous, int32_t count);

// g_offset[axis] = value, logged.
void SetOffset(int axis, int32_t value);

// Every axis's marks forgotten and logging off, as at program start.
void InitReferenceMarks();
