/*
 * Keeps one Q position, with kNoZTrackPos standing for none.
 */
#include "controller/lamp_tracking.h"

#include "infra/process_state.h"

int32_t g_ztrack_pos = kNoZTrackPos;

void InitLampTracking() { g_ztrack_pos = kNoZTrackPos; }

REGISTER_PROCESS_STATE(InitLampTracking);
