#pragma once

#include <cstdint>

#include "controller/axes.h"

// Homing stage of each axis X, Y, Z, Q; a value other than 0 means the axis
// is being homed (its following error then does not count as a fault).
enum HomingStage : int8_t {
    HOMING_STAGE_INACTIVE = 0,
    HOMING_STAGE_SEEKING_HOME_LIMIT_IGNORE = 1,
    HOME_STAGE_SEEKING_HOME_FOUND_NONE = 2,
    HOME_STAGE_SEEKING_HOME_FOUND_ONE = 3,
    HOME_STAGE_SEEKING_END_FOUND_NONE = 4,
    HOME_STAGE_SEEKING_END_FOUND_ONE = 5,
    HOME_STAGE_Z_WAITING = 6,
    HOME_STAGE_RETURNING = 7,
    HOME_STAGE_IRRECOVERABLE_ERROR = 8,
    HOME_STAGE_CANCEL = 9,
};

extern int8_t g_homing_status[kStageAxisCount];
// Set when an axis X..Zoom has been homed; cleared when an auto-home starts.
extern bool g_axis_homed[kAxisCount];

// "LogAutoHomeStates" as the last auto-home start read it: while it is on,
// the goto commands write their trace markers ("X1:SAPA(0," ...). Off
// until an auto-home has started.
extern bool g_auto_home_trace;

// The Q position relative to zero that the lamp Z tracking last asked for;
// kNoZTrackPos when none was asked for. A Q homed by its limit then goes
// there instead of back to its start. Written through SetZTrackPos only.
inline constexpr int32_t kNoZTrackPos = 2147483647;
extern int32_t g_ztrack_pos;
void SetZTrackPos(int32_t counts);

// Every axis inactive and not homed, the trace off, no Z tracking position.
void InitHomingState();
