#pragma once

#include <cstdint>

#include "controller/axes.h"

// The raw status values of one CncGetMoveStatus call, index = axis.
struct MoveStatus {
    uint32_t systemStatus = 0;
    uint32_t axisStatus[kAxisCount] = {};
    uint32_t axisError[kAxisCount] = {};
    uint32_t counterStatus[kAxisCount] = {};
    uint32_t probeStatus = 0;
};

// Reads every axis status, the system and the touch-probe status in one hold
// of "UFC_LOCK", decides fault and completion for the axes in `axisMask`
// and logs present system faults under `callerName`. False only when the
// lock could not be taken: then both outputs are false and `status` is kept.
bool CncGetMoveStatus(bool logAlways, bool& moveDone, bool& fault, MoveStatus& status,
                      uint8_t axisMask, const char* callerName);

// The fault rule alone, over the values of a MoveStatus; reads the homing
// stages and the two limit settings.
bool MoveStatusHasFault(const MoveStatus& status, uint8_t axisMask);

// Completion alone (the caller checks the fault first): no axis of the mask
// is active and not yet in position, and the probe is not retracting.
bool MoveStatusIsComplete(const MoveStatus& status, uint8_t axisMask);

// True while the touch probe is active or retracting on firmware that
// reports it (0x2040C and later).
bool IsTPRetracting();

// Forgets the kept "CheckSoftwareLimitErrors" value, as at program start.
void InitMoveStatus();
