#pragma once

// Reference-mark logging, switched per axis by the encoder dialog's "Enable
// Ref Mark Logging" box: while an axis's flag is set, every reference mark
// the board captures on it (latch 2) is logged as one "Ref Mark," line.
//
//   Ref Mark,<count>,<last mark>,<previous mark>,<last - previous>
//
// A capture within 990 counts of the last accepted mark is not a new mark.

// The logging flag of an axis X..Zoom (all clear at program start).
bool RefMarkLogging(int axis);

// The flag follows the box. When it changed, the mark latch of the axis
// (X..Q) is set up again, capturing while the flag is set, and its mark
// state starts afresh (the latch's present content as the last mark,
// nothing counted).
void SetRefMarkLogging(int axis, bool on);

// The logging poll: for each axis X..Q whose flag is set, reads a new
// capture (under "UFC_LOCK") and logs the "Ref Mark," line when the count
// of accepted marks changed.
void LogRefMarkCaptures();

// Every flag clear, every mark state empty.
void InitRefMarkLogging();
