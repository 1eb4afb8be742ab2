/*
 * Holds homing state that other controller code reads directly: a non-zero stage makes
 * MoveStatusHasFault ignore following errors, and an unset homed flag makes EnableSoftwareFences
 * leave that axis' fence open.
 */
#include "controller/homing_state.h"

#include <algorithm>
#include <iterator>

#include "infra/process_state.h"

int8_t g_homing_status[kStageAxisCount] = {};
bool g_axis_homed[kAxisCount] = {};
bool g_auto_home_trace = false;
int32_t g_ztrack_pos = kNoZTrackPos;

void SetZTrackPos(int32_t counts) { g_ztrack_pos = counts; }

void InitHomingState() {
    std::fill(std::begin(g_homing_status), std::end(g_homing_status), HOMING_STAGE_INACTIVE);
    std::fill(std::begin(g_axis_homed), std::end(g_axis_homed), false);
    g_auto_home_trace = false;
    g_ztrack_pos = kNoZTrackPos;
}

REGISTER_PROCESS_STATE(InitHomingState);
