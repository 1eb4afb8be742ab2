/*
 * Decides from one snapshot of board status whether a move is done or has failed. CncGetMoveStatus
 * reads the snapshot under the board lock, releases the lock, then applies the fault rule and, if
 * no fault is found, the completion rule. IsTPRetracting then reads the probe afresh and can still
 * hold back completion. The software-limit setting is kept from its first use until
 * InitMoveStatus, while the other settings are read again at each call.
 */
#include "controller/move_status.h"

#include <optional>

#include "controller/board_connection.h"
#include "controller/homing_state.h"
#include "controller/qbc140.h"
#include "controller/status_bits.h"
#include "infra/clock.h"
#include "infra/log_channel.h"
#include "infra/process_state.h"
#include "infra/setting_keys.h"
#include "infra/settings.h"

namespace {

// The zoom axis has no touch probe to retract.
constexpr uint32_t kZoomAxisFaults = kAxisErrorFaults & ~uint32_t{QBC_AXIS_ERROR_PROBE_RETRACT};

constexpr uint32_t kFwReportsProbe = 0x0002040C;

std::optional<bool> g_check_software_limits;  // read at the first call only

bool CheckSoftwareLimits() {
    if (!g_check_software_limits) {
        g_check_software_limits = ReadSettingInt(setting::kCheckSoftwareLimitErrors) == 1;
    }
    return *g_check_software_limits;
}

bool InMask(uint8_t mask, int axis) { return (mask >> axis) & 1; }

bool AnyStageAxisHas(const MoveStatus& s, uint32_t bits) {
    for (int axis = 0; axis < kStageAxisCount; ++axis) {
        if (s.axisStatus[axis] & bits) return true;
    }
    return false;
}

}  // namespace

// Axes outside the mask and inactive axes do not hold up completion. With mask 0x05, X and Z
// count: status 0x0C (active, moving) blocks, 0x05 (active, in position) passes.
bool MoveStatusIsComplete(const MoveStatus& s, uint8_t mask) {
    for (int axis = 0; axis < kAxisCount; ++axis) {
        const uint32_t st = s.axisStatus[axis];
        if (InMask(mask, axis) && (st & QBC_AXIS_ACTIVE) && !(st & QBC_AXIS_IN_POSITION)) {
            return false;
        }
    }
    return !(s.probeStatus & QBC_PROBE_RETRACTING);
}

namespace {

void LogSystemFaults(uint32_t system_status, const char* caller) {
    for (const StatusBitName& fault : kSystemFaultNames) {
        if (system_status & fault.bit) g_log << "**SS " << caller << " " << fault.name << "\n";
    }
}

struct ReadCodes {
    int axis_status[kAxisCount] = {};
    int counter_status[kAxisCount] = {};
    int system_status = 0;
    int probe_status = 0;
    int timer = 0;
    uint32_t timer_value = 0;
};

// The thirteen board reads, under the lock the caller holds.
void ReadStatusValues(MoveStatus& status, ReadCodes& codes) {
    codes.timer = QBC_GetTimer(0, &codes.timer_value);
    for (int axis = 0; axis < kAxisCount; ++axis) {
        // Fresh zeros for each axis: the driver leaves outputs untouched on failure, so an
        // unanswered read gives 0 rather than the previous axis' value.
        uint8_t axis_status = 0, axis_error = 0;
        uint16_t counter_status = 0;
        codes.axis_status[axis] = QBC_GetAxisStatus(0, axis, &axis_status, &axis_error);
        codes.counter_status[axis] = QBC_GetCounterStatus(0, axis, &counter_status);
        status.axisStatus[axis] = axis_status;
        status.axisError[axis] = axis_error;
        status.counterStatus[axis] = counter_status;
    }
    uint32_t system_status = 0;
    uint8_t probe_status = 0;
    codes.system_status = QBC_GetSystemStatus(0, &system_status);
    codes.probe_status = QBC_GetTouchProbeStatus(0, &probe_status);
    status.systemStatus = system_status;
    status.probeStatus = probe_status;
}

void LogTimings(const uint64_t (&t)[6], const ReadCodes& codes) {
    auto ms = [](uint64_t from, uint64_t to) { return static_cast<unsigned long>(to - from); };
    // dt0 is the wait for the lock, dt1 the board reads, dt2 the fault rule, dt3 the completion
    // rule, and dt4 the second probe check with any fault logging.
    g_log << "CncGetMoveStatus"
          << " dt0 = " << ms(t[0], t[1]) << " dt1 = " << ms(t[1], t[2])
          << " dt2 = " << ms(t[2], t[3]) << " dt3 = " << ms(t[3], t[4])
          << " dt4 = " << ms(t[4], t[5]) << " s3 = " << codes.system_status
          << " s4 = " << codes.probe_status << " timerRet = " << codes.timer
          << " timer = " << static_cast<unsigned int>(codes.timer_value & 0xFFFF) << "\n";
    for (int axis = 0; axis < kAxisCount; ++axis) {
        g_log << "CncGetMoveStatus"
              << " s1[" << axis << "] = " << codes.axis_status[axis] << " s2[" << axis
              << "] = " << codes.counter_status[axis] << "\n";
    }
}

}  // namespace

bool MoveStatusHasFault(const MoveStatus& s, uint8_t mask) {
    // Both switches are taken at every call, whichever rule decides: the
    // software-limit switch is thereby fixed by the very first call.
    const bool hardware_limits_count = ReadSettingInt(setting::kSetupSequencerActive) != 1;
    const bool software_limits_count = CheckSoftwareLimits();

    if (s.systemStatus & kSystemFaults) return true;
    for (int axis = 0; axis < kStageAxisCount; ++axis) {
        if (!InMask(mask, axis) || !(s.axisStatus[axis] & QBC_AXIS_ACTIVE)) continue;
        // A homing scan runs into its lag on purpose.
        const uint32_t faults = g_homing_status[axis] != 0
                                    ? kAxisErrorFaults & ~uint32_t{QBC_AXIS_ERROR_FOLLOWING}
                                    : kAxisErrorFaults;
        if (s.axisError[axis] & faults) return true;
    }
    // Zoom is tested apart from the loop: it has its own fault mask and no homing stage to excuse
    // a following error.
    if (InMask(mask, kZoomAxis) && (s.axisStatus[kZoomAxis] & QBC_AXIS_ACTIVE) &&
        (s.axisError[kZoomAxis] & kZoomAxisFaults)) {
        return true;
    }
    // Limits ignore the axis mask and the active bit: with only X in the mask, Y on a limit switch
    // still makes this a fault.
    if (hardware_limits_count && AnyStageAxisHas(s, kAxisHardLimits)) return true;
    return software_limits_count && AnyStageAxisHas(s, kAxisSoftLimits);
}

bool CncGetMoveStatus(bool logAlways, bool& moveDone, bool& fault, MoveStatus& status,
                      uint8_t axisMask, const char* callerName) {
    uint64_t t[6] = {TickCount64()};
    if (!AcquireBoardLock()) {
        g_log << "CncGetMoveStatus Error: lock failure\n";
        // Both outputs false look like a move still under way, so only the return value tells the
        // caller that nothing was read.
        moveDone = false;
        fault = false;
        return false;
    }
    t[1] = TickCount64();
    ReadCodes codes;
    ReadStatusValues(status, codes);
    ReleaseBoardLock();
    t[2] = TickCount64();

    fault = MoveStatusHasFault(status, axisMask);
    t[3] = TickCount64();
    // A fault rules out completion, so both outputs are never true together.
    moveDone = !fault && MoveStatusIsComplete(status, axisMask);
    t[4] = TickCount64();
    // Called after the lock is released, since it takes the lock itself. It is stricter than the
    // completion rule: an active probe also holds the move back, not just a retracting one.
    if (IsTPRetracting()) moveDone = false;

    // Polls of a move still running log no system faults unless logAlways is set.
    if (fault || moveDone || logAlways) {
        LogSystemFaults(status.systemStatus, callerName ? callerName : "");
    }
    if (ReadSettingInt(setting::kDromoDebugging) != 0) {
        t[5] = TickCount64();
        LogTimings(t, codes);
    }
    return true;
}

bool IsTPRetracting() {
    BoardLockGuard lock;
    if (!lock) return false;
    if (!IsQBCBoardLoaded(true)) {
        g_total_fwversion = 0;
        return false;
    }
    // Older firmware gives false without a probe read; 0x2000A, for example, is below the limit.
    if (g_total_fwversion < kFwReportsProbe) return false;

    // A failed read leaves this 0, which counts as not retracting.
    uint8_t probe = 0;
    QBC_GetTouchProbeStatus(0, &probe);
    // The board is no longer needed, so the lock is not held while the log is written.
    lock.Release();
    if (probe & QBC_PROBE_RETRACTING) {
        g_log << "IsTPRetracting is true: status bit 3 (value 4) is set\n";
        return true;
    }
    if (probe & QBC_PROBE_ACTIVE) {
        g_log << "IsTPRetracting is true: status bit 2 (value 2) is set\n";
        return true;
    }
    return false;
}

void InitMoveStatus() { g_check_software_limits.reset(); }

REGISTER_PROCESS_STATE(InitMoveStatus);
