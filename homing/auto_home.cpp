/*
 * Finds the zero of each stage axis, either at its limit or from one or two reference marks, and
 * then sends the axis back or stops it. AutoHome starts the run and returns at once; AutoHomeTimer
 * must then be called again and again, and each call moves every axis on by one step according to
 * its stage in g_homing_status. A scan that finds no zero is repeated in the other direction
 * before the axis is given up. Z waits after its zero until the other axes are done. g_run holds
 * what the steps share.
 */
#include "homing/auto_home.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "controller/board_connection.h"
#include "controller/homing_state.h"
#include "controller/motion_primitives.h"
#include "controller/move_status.h"
#include "controller/qbc140.h"
#include "controller/saturate.h"
#include "controller/user_data.h"
#include "homing/reference_marks.h"
#include "infra/clock.h"
#include "infra/log_channel.h"
#include "infra/process_state.h"
#include "infra/setting_keys.h"
#include "infra/settings.h"

namespace {

// clang-format off
constexpr const char* kStageNames[] = {
    "HOMING_STAGE_INACTIVE",
    "HOMING_STAGE_SEEKING_HOME_LIMIT_IGNORE",
    "HOME_STAGE_SEEKING_HOME_FOUND_NONE",
    "HOME_STAGE_SEEKING_HOME_FOUND_ONE",
    "HOME_STAGE_SEEKING_END_FOUND_NONE",
    "HOME_STAGE_SEEKING_END_FOUND_ONE",
    "HOME_STAGE_Z_WAITING",
    "HOME_STAGE_RETURNING",
    "HOME_STAGE_IRRECOVERABLE_ERROR",
    "HOME_STAGE_CANCEL",
};
// clang-format on
constexpr const char* kStageAxisLetters[kStageAxisCount] = {"X", "Y", "Z", "Q"};
constexpr const char* kUnknown = "Unknown";

constexpr int kMarkLatch = 2;
constexpr uint32_t kFullVelocityPercent = 100;

// Where the run stands. Only the main window's tick and the progress
// dialog touch it, both on the user-interface thread.
struct AutoHomeRun {
    // Set for axes that are enabled, fitted and asked for. It stays set after an axis has ended,
    // so the stage, not this flag, tells whether the axis is still busy.
    bool in_run[kStageAxisCount] = {};
    // Read before any axis moves; ReturnToHomePosition uses it as the goal.
    int32_t start_position[kStageAxisCount] = {};
    // Its sign also records the direction of the current scan: zero or above means plus.
    int32_t scan_target[kStageAxisCount] = {};
    bool no_zero[kStageAxisCount] = {};  // the axis ended without a zero
    // Stops the whole run, unlike no_zero, which concerns one axis while the others go on.
    bool fault = false;
    bool trace = false;
    uint64_t status_second = 0;  // of the last "g_homing_status=" line
};

AutoHomeRun g_run;

const BrvUserBoxData& Config() { return brv_user_box_data; }
uint8_t Method(int axis) { return Config().zeroing_method[axis]; }
// Motor type 0 stands for an axis that is not there.
bool IsFitted(int axis) { return AxisMotorType(axis) != 0; }

// ---- Trace markers ----------------------------------------------------------

// "<marker><axis>,<value>)\n", for a marker ending in "SAPA(0,".
void TraceMove(const char* marker, int axis, int32_t value) {
    // Only logs; the caller has already made the move. Marker "1:SAPA(0," with axis 2 and value
    // 500 gives "1:SAPA(0,2,500)".
    if (g_run.trace) g_log << marker << axis << "," << value << ")\n";
}

// A complete marker line ending in "SAPS(0,2)\n".
void TraceStop(const char* marker) {
    if (g_run.trace) g_log << marker;
}

// ---- Start ------------------------------------------------------------------

// "Auto Home Velocity %" as the integer percentage of the scan: 0 means
// 100. A value no percentage can be (not finite, negative: a damaged
// block) counts as unset rather than reaching the conversion.
uint32_t ScanVelocityPercent(float percent) {
    if (!std::isfinite(percent) || !(percent > 0.0f)) return kFullVelocityPercent;
    // The limit is applied in double because a float cannot hold 4294967295 and would round it up
    // to a value outside uint32_t. The fraction is cut off, so 37.9 becomes 37.
    return static_cast<uint32_t>(std::min(static_cast<double>(percent), 4294967295.0));
}

// Built from the configuration and not from g_run.in_run, so it can include an enabled axis that
// was not asked for in this run.
uint8_t HomingEnabledMask() {
    uint8_t mask = 0;
    for (int axis = 0; axis < kAxisCount; ++axis) {
        if (Config().homing_enabled[axis]) mask |= AxisBit(axis);
    }
    return mask;
}

// AutoHome calls this while holding its own guard, so the board lock is taken a second time here.
// Nothing is returned: when the lock or the board is missing, the inversions stay as they were and
// the caller goes on.
void ConfigureAnalogReferenceMarks() {
    BoardLockGuard lock;
    if (!lock) {
        g_log << "Failed to get UFC_LOCK "
              << "BRV_ConfigureQBCAnalogReferenceMarks"
              << " " << __FILE__ << "\n";
        return;
    }
    g_log << "ConfigureAnalogReferenceMarks called\n";
    if (!IsQBCBoardLoaded(false)) return;
    for (int axis = 0; axis < kStageAxisCount; ++axis) {
        SetRefMarkInverted(axis, Config().analog_ref_mark_inverted[axis]);
    }
}

void StartScan(int axis, int32_t target, const char* marker) {
    // Stored with every scan, because ReverseScan and the log lines later work out the direction
    // from it.
    g_run.scan_target[axis] = target;
    GotoTarget(axis, target);
    TraceMove(marker, axis, target);
}

// Chooses between seeking the limit first and looking for marks at once, then sets the velocity
// before the move begins.
void StartFirstScan(int axis) {
    const uint8_t method = Method(axis);
    const bool marks = method == kZeroingSingleMark || method == kZeroingCodedMarks;
    int stage = HOME_STAGE_SEEKING_HOME_FOUND_NONE;
    // The mark latch stays disabled on this path, as AutoHome left it, so marks passed on the way
    // to the limit are not taken. SeekLimit enables it once the limit is reached.
    if (method == kZeroingLimit || (marks && Config().homing_find_start_limit[axis])) {
        stage = HOMING_STAGE_SEEKING_HOME_LIMIT_IGNORE;
    } else {
        // Enabled before the axis moves, so that a mark close to the start is not passed unseen.
        updateReferenceMarkTypeAndEnable(axis, true);
    }
    SetHomingStage(axis, stage);
    SetAxisVelocityPercent(axis, ScanVelocityPercent(Config().auto_home_velocity_percent[axis]));
    // True selects the minus direction.
    const bool minus = Config().homing_scan_direction[axis];
    StartScan(axis, minus ? kScanTargetMinus : kScanTargetPlus, "1:SAPA(0,");
}

// ---- Transitions ------------------------------------------------------------

// The markers of one "zero found" row: Z's, and the other axes'.
struct FoundMarkers {
    const char* z;
    const char* other;
};

// The zero is found: Z stops and waits for the others, any other axis
// returns (or stops).
void ZeroFound(int axis, const FoundMarkers& markers, int32_t marker_value) {
    if (axis == kZAxis) {
        // Z is stopped but not yet sent back. The waiting stage does not count as ended, so the
        // run stays open until StepAxis returns Z.
        QBC_StopAxis(0, axis);
        TraceStop(markers.z);
        SetHomingStage(axis, HOME_STAGE_Z_WAITING);
    } else {
        ReturnToHomePosition(axis);
        TraceMove(markers.other, axis, marker_value);
    }
}

// The axis is homed only when its marks gave it a zero; marks that gave
// none leave it unhomed and fail the run.
void TakeZero(int axis, bool evaluated) {
    g_axis_homed[axis] = evaluated;
    if (!evaluated) g_run.no_zero[axis] = true;
}

// The scan ended without a zero (the caller has set the mark latch up
// afresh): the second scan runs the other way.
void ReverseScan(int axis, const char* marker) {
    SetHomingStage(axis, HOME_STAGE_SEEKING_END_FOUND_NONE);
    // A scan toward plus is followed by one toward minus, and the reverse. StartScan stores the
    // new target, so the sign is right for the log lines after it.
    StartScan(axis, g_run.scan_target[axis] >= 0 ? kScanTargetMinus : kScanTargetPlus, marker);
}

// Stage 1, method "Limit": the limit position is the zero.
void TakeLimitZero(int axis) {
    // Read before the axis is stopped or sent back, since this position is the zero itself.
    int32_t position = 0;
    QBC_GetAxisPosValue(0, axis, &position);
    // Only Q can be tracking, and only when g_ztrack_pos is below its "none" value. In that case
    // the return to the start position is left out and Q is handled at the end.
    const bool tracking = axis == kQAxis && g_ztrack_pos < kNoZTrackPos;
    if (axis == kZAxis) {
        QBC_StopAxis(0, axis);
        TraceStop("9:SAPS(0,2)\n");
        SetHomingStage(axis, HOME_STAGE_Z_WAITING);
    } else if (!tracking) {
        if (axis == kQAxis) g_log << "g_ztrack_pos " << g_ztrack_pos << "\n";
        ReturnToHomePosition(axis);
        TraceMove("10:SAPA(0,", axis, g_run.start_position[axis]);
    }
    g_offset[axis] = position;
    // No marks are involved, so the same position is passed as both last and previous, with a
    // count of one.
    TakeZero(axis, EvaluateHome(axis, position, position, 1));
    // The target for Q is worked out only now because it is built on the offset stored above. The
    // sum is made in 64 bits and then limited, so large values cannot wrap to the other end of the
    // travel.
    if (!tracking) return;
    // Q goes on to where the lamp Z tracking last asked for.
    const int32_t target = SaturateToInt32(int64_t{g_offset[kQAxis]} +
                                           Config().machine_zero_offset[kQAxis] + g_ztrack_pos);
    // Q moves to the target only when returning is switched on; otherwise it stops where it is and
    // the target appears in the trace alone.
    if (ReadSettingInt(setting::kReturnToHomePos) == 1) {
        SetHomingStage(kQAxis, HOME_STAGE_RETURNING);
        QBC_SetAxisPos(0, kQAxis, target);
    } else {
        SetAxisVelocityPercent(kQAxis, kFullVelocityPercent);
        QBC_StopAxis(0, kQAxis);
        SetHomingStage(kQAxis, HOMING_STAGE_INACTIVE);
    }
    TraceMove("16:SAPA(0,", kQAxis, target);
}

void SeekLimit(int axis, bool scan_ended) {
    // The limit is either the zero itself or just the starting point for a scan for marks,
    // depending on the method.
    if (Method(axis) == kZeroingLimit) {
        uint8_t status = 0, error = 0;
        QBC_GetAxisStatus(0, axis, &status, &error);
        // Asks for the in-position bit alone; a following error, which ends the other scans, is
        // not taken as the limit here.
        if (status & QBC_AXIS_IN_POSITION) TakeLimitZero(axis);
        return;
    }
    if (!scan_ended) return;
    // The latch must be enabled before the axis turns round. The scan that follows is already the
    // reverse stage, so finding no zero in it ends the axis with an error.
    updateReferenceMarkTypeAndEnable(axis, true);
    ReverseScan(axis, g_run.scan_target[axis] >= 0 ? "8.5:SAPA(0," : "8.6:SAPA(0,");
}

void SeekFirstScan(int axis, bool scan_ended) {
    // Polled before the end of the scan is looked at, so a mark reported on the same tick as the
    // limit still counts.
    const ReferenceMarks marks = PollReferenceMark(axis);
    const uint8_t method = Method(axis);
    if (marks.count > 0) {
        if (method == kZeroingCodedMarks) {
            // A coded zero needs two marks. With only one the code falls through, and the scan
            // goes on until a second mark or its end.
            if (marks.count >= 2) {
                ZeroFound(axis, {"2:SAPS(0,2)\n", "3:SAPA(0,"}, g_run.scan_target[axis]);
                g_log << "Stop Axis " << axis << "\n";
                g_log << "Found second reference mark for axis " << axis << "\n";
                TakeZero(axis, EvaluateHome(axis, marks.last, marks.previous, 2));
                return;
            }
        } else if (method == kZeroingSingleMark) {
            ZeroFound(axis, {"4:SAPS(0,2)\n", "5:SAPA(0,"}, g_run.scan_target[axis]);
            g_log << "Found reference mark for axis " << axis << "\n";
            TakeZero(axis, EvaluateHome(axis, marks.last, marks.previous, 1));
            return;
        } else {
            g_log << "*** Error Impossible Homing State \n";
        }
    }
    // Nothing more to do while the axis is still scanning; past this line the scan ended without a
    // zero.
    if (marks.count >= 2 || !scan_ended) return;
    const int32_t target = g_run.scan_target[axis];
    // Both branches set up the latch again and reverse the scan. They differ in the log text and
    // in the latch mode, which is read here only to be logged.
    if (target >= 0) {
        int mode = 0;
        QBC_GetLatchMode(0, axis, kMarkLatch, &mode);
        g_log << "enabling current mode is " << mode << "\n";
        updateReferenceMarkTypeAndEnable(axis, true);
        g_log << "Just hit positive limit on axis " << axis << "\n";
        ReverseScan(axis, "6:SAPA(0,");
    } else {
        updateReferenceMarkTypeAndEnable(axis, true);
        g_log << "Just hit negative limit on axis " << axis << " target was " << target << "\n";
        ReverseScan(axis, "6.5:SAPA(0,");
    }
}

// The last attempt for an axis: success works as in the first scan, but the trace shows the start
// position instead of the scan target.
void SeekReverseScan(int axis, bool scan_ended) {
    const ReferenceMarks marks = PollReferenceMark(axis);
    const uint8_t method = Method(axis);
    const int32_t start = g_run.start_position[axis];
    // A zero found ends the scan; only a scan that ended without one is
    // the irrecoverable error.
    if (marks.count >= 2 && method == kZeroingCodedMarks) {
        ZeroFound(axis, {"11:SAPS(0,2)\n", "12:SAPA(0,"}, start);
        g_log << "Found second reference mark for axis " << axis << "\n";
        TakeZero(axis, EvaluateHome(axis, marks.last, marks.previous, 2));
        return;
    }
    if (marks.count >= 1 && method == kZeroingSingleMark) {
        ZeroFound(axis, {"13:SAPS(0,2)\n", "14:SAPA(0,"}, start);
        g_log << "Found First and only reference mark for axis " << axis << "\n";
        TakeZero(axis, EvaluateHome(axis, marks.last, marks.previous, 1));
        return;
    }
    if (!scan_ended) return;
    // This stage counts as ended in HomingFinished, so one failed axis does not keep the run open.
    SetHomingStage(axis, HOME_STAGE_IRRECOVERABLE_ERROR);
    // Without a zero the axis is not homed: its fences are not closed
    // around a zero it never found.
    g_run.no_zero[axis] = true;
    g_log << (g_run.scan_target[axis] >= 0 ? "+" : "-")
          << "error we just hit both limits or we got 2 following errors\n";
}

// Reads the status once and passes on whether the scan ended, so each axis takes at most one stage
// handler per tick.
void StepAxis(int axis) {
    uint8_t status = 0, error = 0;
    QBC_GetAxisStatus(0, axis, &status, &error);
    const bool scan_ended = HomingScanEnded(status, error);
    switch (g_homing_status[axis]) {
        case HOMING_STAGE_SEEKING_HOME_LIMIT_IGNORE: SeekLimit(axis, scan_ended); break;
        case HOME_STAGE_SEEKING_HOME_FOUND_NONE: SeekFirstScan(axis, scan_ended); break;
        case HOME_STAGE_SEEKING_END_FOUND_NONE: SeekReverseScan(axis, scan_ended); break;
        case HOME_STAGE_Z_WAITING:
            if (OthersFinished()) {
                ReturnToHomePosition(axis);
                TraceMove("15:SAPA(0,", axis, g_run.start_position[axis]);
            }
            break;
        case HOME_STAGE_RETURNING:
            // The velocity set for the scan goes back to 100 percent only on arrival. Without this
            // step later moves would keep the homing speed.
            if (status & QBC_AXIS_IN_POSITION) {
                g_log << "Setting velocity\n";
                SetAxisVelocityPercent(axis, kFullVelocityPercent);
                SetHomingStage(axis, HOMING_STAGE_INACTIVE);
            }
            break;
        // Inactive and failed axes come here on every tick until the run ends, and nothing is done
        // for them.
        default: break;
    }
}

void LogStagesOncePerSecond() {
    const uint64_t second = TickCount64() / 1000;
    // Ticks from 5000 to 5999 ms all give second 5, so only the first of them writes the line.
    if (second <= g_run.status_second) return;
    g_run.status_second = second;
    g_log << "g_homing_status={" << g_homing_status[0] << "," << g_homing_status[1] << ","
          << g_homing_status[2] << "," << g_homing_status[3] << "}\n";
}

bool Ended(int axis) {
    return g_homing_status[axis] == HOMING_STAGE_INACTIVE ||
           g_homing_status[axis] == HOME_STAGE_IRRECOVERABLE_ERROR;
}

}  // namespace

bool IsAutoHomeEnabled(uint8_t& mask) {
    // Cleared first, so a missing board returns false with an empty mask and not with the caller's
    // old value.
    mask = 0;
    if (!IsQBCBoardLoaded(true)) return false;
    for (int axis = 0; axis < kStageAxisCount; ++axis) {
        if (Config().homing_enabled[axis] && IsFitted(axis)) mask |= AxisBit(axis);
    }
    g_log << "IsAutoHomeEnabled returning" << (mask != 0 ? 1 : 0) << "\n";
    return mask != 0;
}

// True means that a run was started, not that any axis is homed. False means that no scan was
// started.
bool AutoHome(uint8_t axes) {
    BoardLockGuard lock;
    if (!lock) {
        g_log << "Failed to get UFC lock 0\n";
        return false;
    }
    // Only the low byte of the setting counts: 1 switches the trace on, 256 leaves it off.
    g_run.trace = (ReadSettingInt(setting::kLogAutoHomeStates) & 0xFF) != 0;
    g_auto_home_trace = g_run.trace;  // the goto markers follow it too
    g_log << "AutoHome called\n";
    ConfigureAnalogReferenceMarks();
    if (!IsQBCBoardLoaded(false)) {
        lock.Release();
        g_log << "IsQBCBoardLoaded returned 0\n";
        return false;
    }
    DisableSoftwareFences();

    bool any = false;
    for (int axis = 0; axis < kAxisCount; ++axis) {
        const bool enabled = Config().homing_enabled[axis];
        // Every axis loses its homed state, including those outside the requested mask. The arrays
        // for stages and the run cover only the stage axes, hence the check that follows.
        g_axis_homed[axis] = false;
        if (IsStageAxis(axis)) {
            g_homing_status[axis] = HOMING_STAGE_INACTIVE;
            g_run.in_run[axis] = false;
        }
        any |= enabled && IsFitted(axis) && (axes & AxisBit(axis));
        g_log << "axis " << axis << " auto home enabled is " << (enabled ? 1 : 0) << "\n";
    }
    if (!any) {
        g_log << "No axes to auto home\n";
        return false;
    }

    g_run.fault = false;
    // A loop of its own, so that all start positions are read before the next loop sets the first
    // axis moving.
    for (int axis = 0; axis < kStageAxisCount; ++axis) {
        g_run.no_zero[axis] = false;
        // An axis that is not fitted is never moved.
        if (!Config().homing_enabled[axis] || !IsFitted(axis) || !(axes & AxisBit(axis))) continue;
        g_run.in_run[axis] = true;
        QBC_GetAxisPosValue(0, axis, &g_run.start_position[axis]);
    }
    for (int axis = 0; axis < kStageAxisCount; ++axis) {
        // Disabled for every stage axis, in the run or not; StartFirstScan enables it again where
        // marks are wanted from the start.
        updateReferenceMarkTypeAndEnable(axis, false);
        const uint8_t method = Method(axis);
        // An axis with the method None or Manual stays in the run but is inactive at once, so it
        // already counts as ended.
        if (g_run.in_run[axis] && method != kZeroingNone && method != kZeroingManual) {
            StartFirstScan(axis);
        } else {
            g_homing_status[axis] = HOMING_STAGE_INACTIVE;
        }
    }
    return true;
}

// Does one step of the run per call. If the lock is busy the tick is skipped, and the stages wait
// unchanged for the next one.
void AutoHomeTimer() {
    BoardLockGuard lock;
    if (!lock) return;
    if (!IsQBCBoardLoaded(false)) {
        // A board gone in the middle of a run ends it as failed: nothing
        // it reported since can be trusted to be a zero.
        if (!HomingFinished() && !g_run.fault) {
            g_run.fault = true;
            g_log << "AutoHomeTimer: board not present, auto home failed\n";
        }
        return;
    }
    if (HomingFinished() || g_run.fault) return;

    MoveStatus status{};
    bool done = false;
    bool fault = false;
    CncGetMoveStatus(false, done, fault, status, HomingEnabledMask(), "AutoHomeTimer");
    // After a move fault no axis is stepped again; the check above returns early on later ticks,
    // and AutoHomeFailed reports true.
    if (fault) {
        g_run.fault = true;
        return;
    }
    LogStagesOncePerSecond();
    for (int axis = 0; axis < kStageAxisCount; ++axis) {
        if (g_run.in_run[axis]) StepAxis(axis);
    }
    // Tested after the axes were stepped, so it is reached on the tick that ends the last axis.
    // Later ticks return early, which keeps this block to one pass per run.
    if (HomingFinished()) {
        status = MoveStatus{};
        CncGetMoveStatus(true, done, fault, status, HomingEnabledMask(), "AutoHomeTimer");
        EnableSoftwareFences();
    }
}

const char* HomingStageName(int stage) {
    // The names are indexed by the stage value, so the table must stay in the order of the stage
    // constants. Anything outside it, negative values included, gives "Unknown".
    const bool named = stage >= 0 && stage < static_cast<int>(std::size(kStageNames));
    return named ? kStageNames[stage] : kUnknown;
}

// Stage changes made through here are logged. An axis outside the stage axes is logged as
// "Unknown" and stores nothing.
void SetHomingStage(int axis, int stage) {
    const char* letter = IsStageAxis(axis) ? kStageAxisLetters[axis] : kUnknown;
    if (IsStageAxis(axis)) g_homing_status[axis] = static_cast<int8_t>(stage);
    g_log << "Homing Status " << letter << " = " << HomingStageName(stage) << "\n";
}

void ReturnToHomePosition(int axis) {
    if (!IsStageAxis(axis)) return;
    // With the setting at 1 the axis is busy until StepAxis sees it in position. With any other
    // value it stops here and ends at once, so its velocity is put back here as well.
    if (ReadSettingInt(setting::kReturnToHomePos) == 1) {
        SetHomingStage(axis, HOME_STAGE_RETURNING);
        GotoTarget(axis, g_run.start_position[axis]);
    } else {
        SetAxisVelocityPercent(axis, kFullVelocityPercent);
        QBC_StopAxis(0, axis);
        SetHomingStage(axis, HOMING_STAGE_INACTIVE);
    }
}

// True as well when no axis is in the run, which is the state before the first AutoHome and after
// CancelAutoHome.
bool HomingFinished() {
    for (int axis = 0; axis < kStageAxisCount; ++axis) {
        if (g_run.in_run[axis] && !Ended(axis)) return false;
    }
    return true;
}

bool OthersFinished() {
    // Z is left out because it is the axis that waits; an axis outside the run does not hold it
    // back.
    for (int axis : {kXAxis, kYAxis, kQAxis}) {
        if (g_run.in_run[axis] && g_homing_status[axis] != HOMING_STAGE_INACTIVE) return false;
    }
    return true;
}

void CancelAutoHome() {
    for (int axis = 0; axis < kStageAxisCount; ++axis) {
        SetHomingStage(axis, HOMING_STAGE_INACTIVE);
        // Taking the axis out of the run makes HomingFinished true, so the timer takes no further
        // steps. The fault and no_zero flags keep their values.
        g_run.in_run[axis] = false;
        QBC_StopAxis(0, axis);
    }
}

bool AutoHomeFaulted() { return g_run.fault; }

bool AutoHomeFailed() {
    // Covers both kinds of failure: the whole run broken off, or single axes that ended without a
    // zero.
    return g_run.fault || std::any_of(std::begin(g_run.no_zero), std::end(g_run.no_zero),
                                      [](bool failed) { return failed; });
}

bool AutoHomeTraceOn() { return g_run.trace; }

// The range check comes first and protects the array index.
bool IsAxisInAutoHomeRun(int axis) { return IsStageAxis(axis) && g_run.in_run[axis]; }

// X and Y give "Homing X,Y Axes", Z alone gives "Homing Z Axis". The count decides both the comma
// and the plural.
std::string AutoHomeAxesText() {
    std::string letters;
    int count = 0;
    for (int axis = 0; axis < kStageAxisCount; ++axis) {
        if (!g_run.in_run[axis] || !Config().homing_enabled[axis]) continue;
        if (count++ > 0) letters += ",";
        letters += kStageAxisLetters[axis];
    }
    return "Homing " + letters + (count >= 2 ? " Axes" : " Axis");
}

// Assigning a fresh object restores the defaults written at the members, so a new field needs only
// its initializer there.
void InitAutoHome() { g_run = AutoHomeRun{}; }

REGISTER_PROCESS_STATE(InitAutoHome);

bool HomingScanEnded(uint8_t status, uint8_t error) {
    // A scan is over when the axis has reached its target or can no longer follow the commanded
    // position. Either one is enough, and neither says whether a mark was found.
    return (status & QBC_AXIS_IN_POSITION) != 0 || (error & QBC_AXIS_ERROR_FOLLOWING) != 0;
}
