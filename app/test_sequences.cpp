/*
 * Runs two endless motion tests as state machines that the caller's ticks advance, so nothing here
 * waits. Continuous Goto alternates between moving and dwelling, with one GotoToggle per step.
 * Continuous Home sends the zoom axis towards its minus limit, then to its stored target, and logs
 * a line as each new cycle starts. Deadlines are absolute times on the same millisecond clock as
 * `now`.
 */
#include "app/test_sequences.h"

#include <cstdio>

#include "app/readouts.h"
#include "controller/axes.h"
#include "controller/motion_primitives.h"
#include "controller/qbc140.h"
#include "controller/saturate.h"
#include "homing/auto_home.h"
#include "infra/log_channel.h"
#include "motion/goto_memory.h"
#include "params/params.h"
#include "params/shell_state.h"

namespace {
uint32_t Low32(uint64_t ms) { return static_cast<uint32_t>(ms); }
}  // namespace

void ContinuousGoto::Start(int axis) {
    GotoToggle(axis, kMarkerContinuousGotoStart);
    state_ = ContinuousGotoState::Moving;
}

void ContinuousGoto::Tick(int axis, uint8_t status, uint8_t error, uint64_t now) {
    // An error byte other than zero keeps the test in Moving, even in position. Arrival at 5000
    // sets the deadline to 6000, and the first tick from then on toggles again; status and error
    // are not looked at during the dwell.
    if ((status & QBC_AXIS_IN_POSITION) && error == 0 && state_ == ContinuousGotoState::Moving) {
        state_ = ContinuousGotoState::Dwelling;
        dwell_deadline_ = now + kContinuousGotoDwellMs;
    }
    if (state_ == ContinuousGotoState::Dwelling && DeadlinePassed(now, dwell_deadline_)) {
        GotoToggle(axis, kMarkerContinuousGotoStep);
        state_ = ContinuousGotoState::Moving;
    }
}

void ContinuousHome::Toggle(ZoomControl& zoom, ContinuousGoto& goto_test, uint64_t now) {
    g_cycle_count = 0;
    if (state_ != ContinuousHomeState::Off) {
        state_ = ContinuousHomeState::Off;
        goto_test.Stop();
        zoom.SetState(0);
        return;
    }
    state_ = ContinuousHomeState::Seeking;
    deadline_ = now + kContinuousHomeTimeoutMs;
    zoom.Home();
}

void ContinuousHome::Tick(ZoomControl& zoom, int axis, uint8_t status, uint8_t error,
                          uint64_t now) {
    if (state_ == ContinuousHomeState::Off) return;
    // Checked before the zoom state and the error, so a test held up by either still times out.
    // The tick then goes on with the state that TimeOut left.
    if (DeadlinePassed(now, deadline_)) TimeOut(zoom, axis, now);
    if (zoom.State() != 0 || error != 0) return;
    // The limit ends a move only while Seeking; on the way back it may still be set, and then the
    // in-position bit decides.
    if ((status & QBC_AXIS_HARD_LIMIT_MINUS) && state_ == ContinuousHomeState::Seeking) {
        // Millimetres times counts per mm: 20 mm at 100 counts per mm gives 2000. Products beyond
        // the 32-bit range are clamped.
        const int32_t target =
            SaturateToInt32(g_target_mm[kZoomAxis] * static_cast<float>(CountsPerMm(kZoomAxis)));
        GotoTarget(kZoomAxis, BoardTarget(kZoomAxis, target));
        g_max_lag[axis] = 0;
        state_ = ContinuousHomeState::Returning;
        deadline_ = now + kContinuousHomeTimeoutMs;
    } else if (status & QBC_AXIS_IN_POSITION) {
        StartCycle(zoom, axis, now);
    }
}

// Logs where the selected axis stands, then starts a new home search with a fresh deadline. state_
// is kept, so the test goes on in the phase it was in.
void ContinuousHome::TimeOut(ZoomControl& zoom, int axis, uint64_t now) {
    const int32_t position = RelativeCounts(axis, ReadAxisCounts(axis));
    int32_t lag = 0;
    QBC_GetAxisLag(0, axis, &lag);
    g_log << "***Timed out waiting for goto to complete,pos,"
          << static_cast<double>(static_cast<float>(position) * g_resolution[axis]) << ",lag,"
          << static_cast<double>(static_cast<float>(lag) * g_resolution[axis]) << "\n";
    zoom.SetState(0);
    deadline_ = now + kContinuousHomeTimeoutMs;
    zoom.Home();
}

void ContinuousHome::StartCycle(ZoomControl& zoom, int axis, uint64_t now) {
    // Unsigned subtraction stays right when the low 32 bits wrap: from 4294967000 to 704 is 1000
    // ms.
    const uint32_t cycle_time = Low32(now) - previous_cycle_;
    previous_cycle_ = Low32(now);
    GotoTarget(kZoomAxis, kContinuousHomeSeekTarget);
    state_ = ContinuousHomeState::Seeking;
    // A state other than 0 makes Tick hold off further steps until it reads 0 again.
    zoom.SetState(1);
    deadline_ = now + kContinuousHomeTimeoutMs;
    g_max_lag[axis] = 0;
    const int32_t q = RelativeCounts(kQAxis, ReadAxisCounts(kQAxis));
    const int32_t zoom_position = RelativeCounts(kZoomAxis, ReadAxisCounts(kZoomAxis));
    g_log.Printf("%d,Q,%d,V,%d,Delta,%d,time,%d\n", g_cycle_count, q, zoom_position,
                 SaturateToInt32(int64_t{q} - zoom_position), static_cast<int32_t>(cycle_time));
    // Added as unsigned, because signed overflow would be undefined; the count wraps to negative
    // after 2147483647.
    g_cycle_count = static_cast<int32_t>(static_cast<uint32_t>(g_cycle_count) + 1u);
}
