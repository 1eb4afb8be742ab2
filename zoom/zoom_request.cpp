/*
 * Keeps the start time from which the zoom service measures its time-outs; a repeated step leaves
 * it alone, so all steps of a request share one limit.
 */
#include "zoom/zoom_request.h"

#include "infra/clock.h"
#include "infra/log_channel.h"
#include "infra/process_state.h"

uint64_t g_zoom_start_time = kNoZoomStartTime;

void StartZoomRequestClock() { g_zoom_start_time = TickCount64(); }

bool ZoomMoveTimedOut(int64_t limit_ms, const char* start_name) {
    if (g_zoom_start_time == kNoZoomStartTime) return false;
    const uint64_t now = TickCount64();
    const uint64_t elapsed = now - g_zoom_start_time;
    // Exactly the limit still passes: with 5000 ms, 5000 is in time and 5001 is not.
    if (static_cast<int64_t>(elapsed) <= limit_ms) return false;
    g_log << "ZoomTimer ERROR: Timeout\n";
    g_log << start_name << static_cast<unsigned long>(elapsed) << "="
          << static_cast<unsigned long>(now) << "-" << static_cast<unsigned long>(g_zoom_start_time)
          << "\n";
    return true;
}

void InitZoomRequest() { g_zoom_start_time = kNoZoomStartTime; }

REGISTER_PROCESS_STATE(InitZoomRequest);
