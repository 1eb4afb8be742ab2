#pragma once

#include <cstdint>

#include "zoom/zoom_devices.h"
#include "zoom/zoom_request.h"

// The zoom service every dialog and the main window use. The board's fifth
// axis is a motorised zoom lens: ZoomHome runs its home sequence, ZoomGoto
// moves it to one of ten stored positions (zoom_position[1..10] of the user
// data block), and ZoomTimer, called on every tick of the periodic window
// timers, advances whatever is in progress. Instead of the zoom axis the
// setting "ZoomType" may name an external turret or revolver
// (zoom_devices.h); ZoomGoto and ZoomTimer then drive that device.

enum ZoomState : int32_t {
    BRV_STATE_ZOOM_INACTIVE = 0,
    BRV_STATE_ZOOM_SEEKING_HOME = 1,
    BRV_STATE_ZOOM_COMING_OFF_HOME = 2,
    BRV_STATE_ZOOM_GOING_TO_ZOOM_START = 4,
    BRV_STATE_ZOOM_SEEKING_HOME2 = 5,
    BRV_STATE_ZOOM_MOVING = 7,
    BRV_STATE_ZOOM_BACKLASHING = 8,
};

inline constexpr const char* kZoomLockName = "ZOOM_LOCK";
inline constexpr int kZoomPositionCount = 10;
inline constexpr int32_t kZoomSeekHomeTarget = -100000;
inline constexpr int32_t kZoomComeOffHomeDistance = 100000;

// What the zoom is doing (a ZoomState value; a tick in 3 or 6 does nothing).
extern int32_t g_zoom_state;
// The device kind read from "ZoomType" at the last ZoomGoto (low 8 bits).
extern int g_zoom_type;
// The requested position: 1..10 a stored one, 0 or less the zero position;
// -1 after ZoomHome.
extern int8_t g_zoom_target;
// A home sequence has completed (cleared by ZoomGoto for external devices).
extern bool g_zoom_homed;
// Set by a time-out: ZoomTimer does nothing until the next ZoomHome or ZoomGoto.
extern bool g_zoom_halted;
// The zoom trace: above 0, every state change and transition is logged.
extern int g_zoom_verbose;
// The state seen at the previous ZoomTimerFunc, for the state-change line.
extern int8_t g_zoom_state_logged;

// The symbolic name of a state ("BRV_STATE_ZOOM_MOVING"); "?" for 3, 6 and
// values out of the table.
const char* ZoomStateName(int32_t state);

// Board counts of position `index`: 1..10 trunc(P218 x zoom_position[index])
// + the zoom's zeros; 0 or less the zeros alone.
int32_t ZoomTargetCounts(int index);

// Starts the home sequence of the zoom axis: false when the board is absent.
bool ZoomHome();
// Requests position `index` (at most 10): moves the zoom axis, remembers the
// request while a home sequence runs, or starts the external device's move.
// False when the board lock could not be taken.
bool ZoomGoto(int8_t index);
// ZoomGoto as the service itself repeats a request (the state machine after
// homing, a turret's next step): the move's start time stays as it was.
bool ZoomGotoAgain(int8_t index);
// The move to a target in board counts, approached against the sign of
// zoom_backlash (state 7, or 8 with the overshoot first).
void ZoomMoveTo(int32_t target);
// One tick under "ZOOM_LOCK": the zoom axis' state machine with its
// time-out, or the external device's tick.
void ZoomTimer();
// One step of the zoom axis' state machine (no time-out, no ZOOM_LOCK).
void ZoomTimerFunc();

// g_zoom_state set from outside the service (Continuous Home, the zoom
// dialog's reset). A move state also starts the time-out anew.
void SetZoomState(int32_t state);

// Called on every ZoomTimerFunc step before the state is acted on: the
// joystick calibration's sampling registers itself here. Null by default.
using ZoomStepHook = void (*)();
void SetZoomStepHook(ZoomStepHook hook);

// Back to the program-start state.
void InitZoomService();
