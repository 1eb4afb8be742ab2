#pragma once

#include <cstdint>

// The zoom service every dialog and the main window use: the zoom state, the
// home flag and the tick that advances whatever is in progress.

enum ZoomState : int32_t {
    BRV_STATE_ZOOM_INACTIVE = 0,
    BRV_STATE_ZOOM_SEEKING_HOME = 1,
    BRV_STATE_ZOOM_COMING_OFF_HOME = 2,
    BRV_STATE_ZOOM_GOING_TO_ZOOM_START = 4,
    BRV_STATE_ZOOM_SEEKING_HOME2 = 5,
    BRV_STATE_ZOOM_MOVING = 7,
    BRV_STATE_ZOOM_BACKLASHING = 8,
};

// What the zoom is doing (a ZoomState value; 3 and 6 are unused).
extern int32_t g_zoom_state;
// A zoom home sequence has completed.
extern bool g_zoom_homed;

// One step of the zoom service, called on every tick of the periodic
// window timers. It starts with the board-presence probe, which also learns
// the firmware version and re-initialises after the board returns.
void ZoomTimer();

// Back to the program-start state.
void InitZoomService();
