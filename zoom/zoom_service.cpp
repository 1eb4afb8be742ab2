/*
 * Moves the zoom to numbered positions and homes it, by a state machine for the board's zoom axis
 * or by handing the request to an external device. A request sends the first move and sets the
 * state; ZoomTimer then has to be called regularly, and its ticks read the axis status and take
 * one step when the awaited bit appears. ZoomTimer holds ZOOM_LOCK for the tick, and UFC_LOCK is
 * taken inside it around the step. A time-out halts the ticks until the next request.
 */
#include "zoom/zoom_service.h"

#include "controller/axes.h"
#include "controller/board_connection.h"
#include "controller/motion_primitives.h"
#include "controller/move_status.h"
#include "controller/qbc140.h"
#include "controller/saturate.h"
#include "controller/user_data.h"
#include "infra/clock.h"
#include "infra/log_channel.h"
#include "infra/named_lock.h"
#include "infra/process_state.h"
#include "infra/setting_keys.h"
#include "motion/goto_diagnostics.h"
#include "params/params.h"
#include "zoom/zoom_devices.h"

int32_t g_zoom_state = BRV_STATE_ZOOM_INACTIVE;
int g_zoom_type = kZoomTypeBoardAxis;
// The position asked for last. ZoomHome sets -1, which tells the end of homing that no position is
// waiting.
int8_t g_zoom_target = -1;
bool g_zoom_homed = false;
// Set by a time-out and cleared by the next home or position request; while it is set ZoomTimer
// returns at once.
bool g_zoom_halted = false;
int g_zoom_verbose = 0;
// -1 is no state, so the first tick counts as a change.
int8_t g_zoom_state_logged = -1;

namespace {

constexpr uint8_t kZoomAxisMask = 1u << kZoomAxis;
constexpr uint32_t kFullVelocityPercent = 100;
constexpr int kHomeModeParam = AxisParam(73, kZoomAxis);      // P233
constexpr int kHomePositionParam = AxisParam(72, kZoomAxis);  // P232
constexpr int32_t kBoardHomeMode = 3;
// ZOOM_LOCK is held by other programs for one tick at a time; a wait longer
// than this means the holder hangs, and the tick is skipped rather than the
// window frozen.
constexpr uint32_t kZoomLockWaitMs = 1000;

ZoomStepHook g_step_hook = nullptr;
bool g_zoom_lock_failed = false;  // the last tick could not take ZOOM_LOCK

NamedLock& ZoomLock() {
    // Created at the first call, so it does not depend on the order in which other static objects
    // are set up.
    static NamedLock lock;
    return lock;
}

struct StateName {
    int32_t state;
    const char* name;
};

// clang-format off
constexpr StateName kStateNames[] = {
    {BRV_STATE_ZOOM_INACTIVE,            "BRV_STATE_ZOOM_INACTIVE"},
    {BRV_STATE_ZOOM_SEEKING_HOME,        "BRV_STATE_ZOOM_SEEKING_HOME"},
    {BRV_STATE_ZOOM_COMING_OFF_HOME,     "BRV_STATE_ZOOM_COMING_OFF_HOME"},
    {BRV_STATE_ZOOM_GOING_TO_ZOOM_START, "BRV_STATE_ZOOM_GOING_TO_ZOOM_START"},
    {BRV_STATE_ZOOM_SEEKING_HOME2,       "BRV_STATE_ZOOM_SEEKING_HOME2"},
    {BRV_STATE_ZOOM_MOVING,              "BRV_STATE_ZOOM_MOVING"},
    {BRV_STATE_ZOOM_BACKLASHING,         "BRV_STATE_ZOOM_BACKLASHING"},
};
// clang-format on

bool Verbose() { return g_zoom_verbose > 0; }

// "Moving from <old> to <new>\n", and the state change itself.
void MoveTo(int32_t next, bool log) {
    // The line has to be written before the assignment, as the old name is looked up from
    // g_zoom_state.
    if (log) {
        g_log << "Moving from " << ZoomStateName(g_zoom_state) << " to " << ZoomStateName(next)
              << "\n";
    }
    g_zoom_state = next;
}

float CountsPerMmZoom() { return static_cast<float>(CountsPerMm(kZoomAxis)); }

// The park distance beyond the home switch, in counts.
int32_t ParkCounts() { return RoundToNearest(CountsPerMmZoom() * brv_user_box_data.zoom_park); }

int32_t ZoomPosition() {
    int32_t position = 0;
    QBC_GetAxisPosValue(0, kZoomAxis, &position);
    return position;
}

// The sum is formed in 64 bits and then limited, so a target beyond the range stops at the end of
// it and does not wrap to the other side: 2147483647 + 1000 stays 2147483647.
int32_t Offset(int32_t position, int64_t distance) { return SaturateToInt32(position + distance); }

void LogParkTarget(int32_t position) {
    g_log << "Current pos " << position << " Going to " << Offset(position, ParkCounts()) << "\n";
}

void ComeOffHome(int32_t position) {
    GotoTarget(kZoomAxis, Offset(position, kZoomComeOffHomeDistance));
}

// ---- The state machine's steps; each runs with UFC_LOCK held. ----------------

void SeekingHome(uint8_t status) {
    // Homing step 1: the seek has come to rest. The axis is now sent back by
    // kZoomComeOffHomeDistance, and the next step watches for the switch to open.
    if (!(status & QBC_AXIS_IN_POSITION)) return;
    SetAxisVelocityPercent(kZoomAxis, kFullVelocityPercent);
    const int32_t position = ZoomPosition();
    ComeOffHome(position);
    if (Verbose()) LogParkTarget(position);
    MoveTo(BRV_STATE_ZOOM_COMING_OFF_HOME, Verbose());
}

void ComingOffHome(uint8_t status) {
    // Homing step 2 waits for the switch and not for the end of the move: once the minus limit bit
    // clears, the come-off move is replaced by a stop or by the park move.
    if (status & QBC_AXIS_HARD_LIMIT_MINUS) return;
    RestartLagLogTime();
    if (brv_user_box_data.zoom_park == 0.0f) {
        QBC_StopAxis(0, kZoomAxis);
    } else {
        SetAxisVelocityPercent(kZoomAxis, kFullVelocityPercent);
        // The position is read anew, so the park distance counts from where the switch opened and
        // not from where the move began.
        GotoTarget(kZoomAxis, Offset(ZoomPosition(), ParkCounts()));
    }
    MoveTo(BRV_STATE_ZOOM_GOING_TO_ZOOM_START, Verbose());
}

void GoingToZoomStart(uint8_t status) {
    // Homing step 3 needs both: the axis at rest and clear of the switch. Otherwise the board's
    // own homing would start from a wrong place.
    if (!(status & QBC_AXIS_IN_POSITION) || (status & QBC_AXIS_HARD_LIMIT_MINUS)) return;
    // Mode and position are stored before QBC_HomeAxis so that they are in place when the board's
    // homing starts.
    StoreParam(kHomeModeParam, kBoardHomeMode);
    StoreParam(kHomePositionParam, 0);
    const int percent = ReadSettingInt(setting::kSlowHomePercent);
    g_log << "SlowHomePercent:" << percent << "\n";
    // The slow percentage is for this homing only; SeekingHome2 puts the velocity back to full.
    SetAxisVelocityPercent(kZoomAxis, static_cast<uint32_t>(percent));
    QBC_HomeAxis(0, kZoomAxis);
    MoveTo(BRV_STATE_ZOOM_SEEKING_HOME2, Verbose());
}

void SeekingHome2(uint8_t status) {
    if (!(status & QBC_AXIS_HOME_FINISHED)) return;
    SetAxisVelocityPercent(kZoomAxis, kFullVelocityPercent);
    g_offset[kZoomAxis] = 0;
    g_zoom_homed = true;
    // A position was requested while homing ran. ZoomGotoOnce only remembered it, and it is served
    // now.
    if (g_zoom_target > 0) {
        // The state must be inactive before the request is repeated; in a homing state
        // ZoomGotoOnce would merely remember the position again and nothing would move.
        MoveTo(BRV_STATE_ZOOM_INACTIVE, false);
        if (Verbose())
            g_log << "Moving from BRV_STATE_ZOOM_SEEKING_HOME2 to BRV_STATE_ZOOM_MOVING\n";
        // Repeats the request without restarting its clock, so the move shares the time limit with
        // the homing before it. ZoomGotoOnce takes UFC_LOCK while this step already holds it, so
        // the lock has to allow its holder to take it again.
        ZoomGotoAgain(g_zoom_target);
    } else {
        // With no position waiting the axis goes to its machine zero offset. The state turns
        // inactive at once, so this last move is neither followed nor timed.
        GotoTarget(kZoomAxis, brv_user_box_data.machine_zero_offset[kZoomAxis]);
        MoveTo(BRV_STATE_ZOOM_INACTIVE, Verbose());
    }
}

void Moving(uint8_t status) {
    if (!(status & QBC_AXIS_IN_POSITION)) return;
    // The line is written once, and once more while the trace is on.
    if (Verbose()) g_log << "Moving from BRV_STATE_ZOOM_MOVING to BRV_STATE_ZOOM_INACTIVE\n";
    MoveTo(BRV_STATE_ZOOM_INACTIVE, true);
}

void Backlashing(uint8_t status) {
    if (!(status & QBC_AXIS_IN_POSITION)) return;
    // The overshoot is done and the axis turns back to the real target. That is computed again
    // from g_zoom_target, which must therefore be set before ZoomMoveTo is called.
    GotoTarget(kZoomAxis, ZoomTargetCounts(g_zoom_target));
    MoveTo(BRV_STATE_ZOOM_MOVING, Verbose());
}

void Step(uint8_t status) {
    switch (g_zoom_state) {
        case BRV_STATE_ZOOM_SEEKING_HOME: SeekingHome(status); break;
        case BRV_STATE_ZOOM_COMING_OFF_HOME: ComingOffHome(status); break;
        case BRV_STATE_ZOOM_GOING_TO_ZOOM_START: GoingToZoomStart(status); break;
        case BRV_STATE_ZOOM_SEEKING_HOME2: SeekingHome2(status); break;
        case BRV_STATE_ZOOM_MOVING: Moving(status); break;
        case BRV_STATE_ZOOM_BACKLASHING: Backlashing(status); break;
        default: break;  // 3 and 6 are not used
    }
}

// ---- ZoomTimer of the zoom axis -----------------------------------------------

void ReportMoveStatus(bool log_always) {
    bool done = false;
    bool fault = false;
    MoveStatus status;
    CncGetMoveStatus(log_always, done, fault, status, kZoomAxisMask, "ZoomTimer");
}

void BoardZoomTick() {
    if (g_zoom_state != BRV_STATE_ZOOM_INACTIVE) ReportMoveStatus(false);
    const int timeout = ReadSettingInt(setting::kZoomTimeoutMs);
    // An inactive state never times out, however old the last request is.
    if (g_zoom_state != BRV_STATE_ZOOM_INACTIVE &&
        ZoomMoveTimedOut(timeout, "(GetTickCount()-g_start_time)")) {
        // The state is left as it is; the next ZoomHome or ZoomGoto resumes.
        g_zoom_halted = true;
        ReportMoveStatus(true);
        return;
    }
    ZoomTimerFunc();
}

bool ZoomGotoOnce(int8_t index) {
    // Cleared before the lock is tried, so ticks resume even when this request fails.
    g_zoom_halted = false;
    BoardLockGuard lock;
    if (!lock) {
        g_log << "Failed to get UFC_LOCK\n";
        return false;
    }
    g_zoom_type = ReadSettingInt(setting::kZoomType) & 0xFF;
    // With type 0 and no board the request falls through to the device branch, where
    // StartZoomDeviceMove does nothing for that kind.
    if (g_zoom_type == kZoomTypeBoardAxis && IsQBCBoardLoaded(false)) {
        // Positions above 10 do not exist.
        if (index > kZoomPositionCount) return true;
        // While a home sequence runs (states 1 to 6) the request is only
        // remembered; the end of homing serves it.
        g_zoom_target = index;
        // A running move may be redirected: in the moving and backlash states the new target is
        // sent at once and replaces the old one.
        if (g_zoom_state == BRV_STATE_ZOOM_INACTIVE || g_zoom_state >= BRV_STATE_ZOOM_MOVING) {
            SetAxisVelocityPercent(kZoomAxis, kFullVelocityPercent);
            ZoomMoveTo(ZoomTargetCounts(index));
        }
        return true;
    }
    // An external device (or no board): the board connection is set up
    // afresh at the next presence probe.
    ForgetBoardPresence();
    g_zoom_homed = false;
    StartZoomDeviceMove(g_zoom_type, index);
    return true;
}

}  // namespace

const char* ZoomStateName(int32_t state) {
    for (const StateName& entry : kStateNames) {
        if (entry.state == state) return entry.name;
    }
    return "?";
}

// Adds the stored millimetres, as counts, to the axis zero: at 1000 counts per mm a position of
// 2.5 lies 2500 counts above it. An index outside 1 to 10 gives the axis zero itself.
int32_t ZoomTargetCounts(int index) {
    int64_t counts = AxisZero(kZoomAxis);
    if (index >= 1 && index <= kZoomPositionCount) {
        counts += SaturateToInt32(CountsPerMmZoom() * brv_user_box_data.zoom_position[index]);
    }
    return SaturateToInt32(counts);
}

bool ZoomHome() {
    g_zoom_halted = false;
    if (!IsQBCBoardLoaded(false)) return false;
    g_log << "ZoomHome called\n";
    StartZoomRequestClock();
    uint8_t status = 0;
    uint8_t error = 0;
    QBC_GetAxisStatus(0, kZoomAxis, &status, &error);
    // Drops a position requested earlier, so that it is not served when this homing ends.
    g_zoom_target = -1;
    SetAxisVelocityPercent(kZoomAxis, kFullVelocityPercent);
    // The axis already stands on the switch: seeking is skipped and the sequence starts with
    // coming off it.
    if (status & QBC_AXIS_HARD_LIMIT_MINUS) {
        const int32_t position = ZoomPosition();
        ComeOffHome(position);
        if (Verbose()) {
            LogParkTarget(position);
            g_log.Printf("Distance %.12g counts per mm %u\n",
                         static_cast<double>(brv_user_box_data.zoom_park), CountsPerMm(kZoomAxis));
        }
        g_zoom_state = BRV_STATE_ZOOM_COMING_OFF_HOME;
    } else {
        GotoTarget(kZoomAxis, kZoomSeekHomeTarget);
        g_zoom_state = BRV_STATE_ZOOM_SEEKING_HOME;
    }
    return true;
}

bool ZoomGoto(int8_t index) {
    StartZoomRequestClock();
    return ZoomGotoOnce(index);
}

bool ZoomGotoAgain(int8_t index) { return ZoomGotoOnce(index); }

// Makes the last approach come from the same side. The overshoot is added only when the move runs
// in the direction of the backlash sign. With +0.5 mm at 1000 counts per mm, a move from 0 to 5000
// goes to 5500 first and then back; a move from 9000 to 5000 is direct. A target equal to the
// position counts as a negative move, so a negative backlash still makes the detour.
void ZoomMoveTo(int32_t target) {
    const int32_t position = ZoomPosition();
    const float backlash = brv_user_box_data.zoom_backlash;
    const bool positive_move = target > position;
    if (backlash == 0.0f || positive_move != (backlash > 0.0f)) {
        GotoTarget(kZoomAxis, target);
        g_zoom_state = BRV_STATE_ZOOM_MOVING;
        return;
    }
    GotoTarget(kZoomAxis, Offset(target, SaturateToInt32(CountsPerMmZoom() * backlash)));
    g_zoom_state = BRV_STATE_ZOOM_BACKLASHING;
}

void ZoomTimer() {
    if (g_zoom_halted) return;
    NamedLock& lock = ZoomLock();
    if (!lock.Acquire(kZoomLockName, kZoomLockWaitMs)) {
        // Logged once per run of failures; at one tick every 10 ms the log would otherwise fill
        // up.
        if (!g_zoom_lock_failed) g_log << "ZoomTimer failed to get ZOOM_LOCK\n";
        g_zoom_lock_failed = true;
        return;
    }
    g_zoom_lock_failed = false;
    // The kind is the one stored by the last position request, so a changed setting takes effect
    // here only after the next request.
    if (g_zoom_type == kZoomTypeBoardAxis) {
        BoardZoomTick();
    } else {
        ZoomDeviceTick(g_zoom_type, &ZoomGotoAgain);
    }
    // Released by hand, so nothing between Acquire and this line may return early.
    lock.Release();
}

void ZoomTimerFunc() {
    if (!IsQBCBoardLoaded(true)) return;
    if (g_zoom_state != g_zoom_state_logged) {
        // Recorded even while the trace is off, so switching it on later does not report an old
        // change as new.
        g_zoom_state_logged = static_cast<int8_t>(g_zoom_state);
        if (Verbose()) g_log << "just changed to zoom state:" << g_zoom_state << "\n";
    }
    // Runs on each tick that finds a board, also when inactive, and before UFC_LOCK is taken. The
    // state is tested after it, so a state set by the hook is acted on in the same tick.
    if (g_step_hook) g_step_hook();
    if (g_zoom_state == BRV_STATE_ZOOM_INACTIVE) return;
    BoardLockGuard lock;
    // Without the lock the state stays as it is and the next tick tries again.
    if (!lock) return;
    uint8_t status = 0;
    uint8_t error = 0;
    QBC_GetAxisStatus(0, kZoomAxis, &status, &error);
    Step(status);
}

void SetZoomState(int32_t state) {
    g_zoom_state = state;
    // A state set from outside gets a full time limit of its own; going inactive needs no clock.
    if (state != BRV_STATE_ZOOM_INACTIVE) StartZoomRequestClock();
}

void SetZoomStepHook(ZoomStepHook hook) { g_step_hook = hook; }

// The request's start time is not reset here; InitZoomRequest does that.
void InitZoomService() {
    g_zoom_state = BRV_STATE_ZOOM_INACTIVE;
    g_zoom_type = kZoomTypeBoardAxis;
    g_zoom_target = -1;
    g_zoom_homed = false;
    g_zoom_halted = false;
    g_zoom_verbose = 0;
    g_zoom_state_logged = -1;
    g_zoom_lock_failed = false;
}

REGISTER_PROCESS_STATE(InitZoomService);
