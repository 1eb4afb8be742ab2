#pragma once

#include <cstdint>

// The zoom request in progress, as the zoom service and the external
// devices it drives share it: when it started, its time-out, and how a
// device's tick asks the service for its next step.

inline constexpr uint64_t kTurretTimeoutMs = 5000;
// "g_zoom_start_time" before any request has started a move.
inline constexpr uint64_t kNoZoomStartTime = UINT64_MAX;

// When the present request arrived from outside the service (kNoZoomStartTime
// before any): the time-outs count from here.
extern uint64_t g_zoom_start_time;

// A request starts now: the time-outs count from the present tick.
void StartZoomRequestClock();

// The time-out of a move: true, with "ZoomTimer ERROR: Timeout\n" and the
// elapsed-time line (`start_name`, elapsed, "=", now, "-", start) in the
// log, when more than `limit_ms` passed since g_zoom_start_time; never
// before a start time was recorded.
bool ZoomMoveTimedOut(int64_t limit_ms, const char* start_name);

// How a device's tick asks for its next step: the service passes its
// ZoomGotoAgain, which repeats the request without restarting its clock.
using ZoomGotoAgainFn = bool (*)(int8_t index);

// Back to the program-start state: no request yet.
void InitZoomRequest();
