#pragma once

#include <cstdint>
#include <functional>

// Where a move starts, for those who watch moves (the scope's trigger).
// The goto code reports each start; one listener may hear them.

enum class GotoKind : uint8_t { Goto, ContinuousGoto, MultiAxisGoto, CircularGoto, StepTest };

// `axis_mask`: bit 0 for X, the axes the move drives.
using GotoStartListener = std::function<void(GotoKind kind, uint8_t axis_mask)>;

void SetGotoStartListener(GotoStartListener listener);
void NotifyGotoStart(GotoKind kind, uint8_t axis_mask);
