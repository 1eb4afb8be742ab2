#pragma once

#include <cstdint>

// The fault and limit count that the main window's "Status" button shows.

// The number of set bits among: bits 4..7 of the axis status and bits 0..3
// of the axis error; for axes 0..3 also bits 3 and 4 of the counter status;
// and bits 0..15 of the system status except bit 7.
uint8_t CountStatusBits(int axis, uint8_t axis_status, uint8_t axis_error, uint16_t counter_status,
                        uint32_t system_status);

// Reads the selected axis' status, its counter status (axes 0..3) and the
// system status from the board and counts as CountStatusBits does.
uint8_t CountStatusFlags(int axis);
