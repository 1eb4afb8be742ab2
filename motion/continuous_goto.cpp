/*
 * Runs the stage axes through a series of linear moves, driven by readout ticks.
 * StartContinuousGoto sends the first move; after that a tick calls CheckAxisFaults,
 * CheckSystemStatus and then AdvanceContinuousGoto, so that a stop or a retry is known before the
 * next step is considered. They share g_goto_engine and g_goto_running, and a fault stops the run
 * by clearing that flag. Step targets stay in the engine after they are sent, which lets a retry
 * send the same ones again.
 */
#include "motion/continuous_goto.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "controller/board_connection.h"
#include "controller/goto_events.h"
#include "controller/motion_primitives.h"
#include "controller/move_status.h"
#include "controller/qbc140.h"
#include "controller/saturate.h"
#include "infra/clock.h"
#include "infra/log_channel.h"
#include "infra/process_state.h"
#include "motion/goto_diagnostics.h"
#include "motion/goto_memory.h"
#include "motion/goto_toggle.h"
#include "params/params.h"
#include "params/shell_state.h"

bool g_goto_running = false;
GotoEngine g_goto_engine;

namespace {

constexpr int kFollowingErrorLimitParam = 66;  // P066 of X: the limit of all four axes
// Both bits are tested but only the in-position bit may be set, so a running move keeps the axis
// waiting.
constexpr uint8_t kReadyMaskWaitForMove = QBC_AXIS_IN_POSITION | QBC_AXIS_MOVE_RUNNING;
constexpr double kDrawScale = 1.0 / 1073741824.0;  // 2^-30
constexpr int kRandomRange = 32768;

// The generator's state (the standard linear congruential sequence).
uint32_t g_random_state = 1;

// Widened first, because the magnitude of -2147483648 does not fit 32 bits.
int64_t Magnitude(int32_t value) { return std::llabs(int64_t{value}); }

double CountsToMm(int axis, int32_t counts) {
    return static_cast<double>(static_cast<float>(counts) * g_resolution[axis]);
}

void IssueLinearMove(uint16_t velocity) {
    const int32_t* step = g_goto_engine.step_targets;
    QBC_SetAxisPosLin(0, BoardTarget(kXAxis, step[0]), BoardTarget(kYAxis, step[1]),
                      BoardTarget(kZAxis, step[2]), BoardTarget(kQAxis, step[3]), velocity);
    NotifyGotoStart(GotoKind::ContinuousGoto, kStageAxesMask);
}

void DrawRandomStepTargets() {
    for (int axis = 0; axis < kGotoAxes; ++axis) {
        // Separate statements fix the order of the two 15-bit draws; together they form a 30-bit
        // number, at most 32767 x 32768 + 32767 = 2^30 - 1.
        const auto first = static_cast<uint32_t>(NextGotoRandom());
        const auto second = static_cast<uint32_t>(NextGotoRandom());
        g_goto_engine.step_targets[axis] =
            RandomStepTarget(g_target_mm[axis], first * kRandomRange + second, CountsPerMm(axis));
    }
}

void LogFollowingError(const char* kind, int axis, const GotoAxisReading& reading,
                       uint32_t system_status) {
    g_log.Printf(
        "%s following error:axis,%d,pos,%d,target,%d,status,%02X,error,%02X,lag,%d,"
        "sytem_status,%02X\n",
        kind, axis, reading.position, g_goto_engine.step_targets[axis],
        static_cast<unsigned>(reading.status), static_cast<unsigned>(reading.error), reading.lag,
        system_status);
}

// Sends the unchanged step targets again, after dumping the history that led to the error. The
// raised retry count turns a further error in this step into a stop.
void RetryStep(int axis, const GotoAxisReading& reading) {
    uint32_t system_status = 0;
    QBC_GetSystemStatus(0, &system_status);
    DumpHistory(axis);
    LogFollowingError("reported", axis, reading, system_status);
    g_log << "retry goto on axis " << axis << "\n";
    ++g_goto_engine.retry_count;
    g_goto_engine.retry_sent = true;
    IssueLinearMove(static_cast<uint16_t>(100u * g_vel_scale));
}

void MarkOverLimitAxes(const GotoAxisReading (&axes)[kGotoAxes]) {
    const int32_t limit = g_params[kFollowingErrorLimitParam];
    for (int axis = 0; axis < kGotoAxes; ++axis) {
        const GotoAxisReading& r = axes[axis];
        AddHistorySample(axis, r.lag, r.position, g_goto_engine.step_targets[axis], r.status,
                         r.error);
        // The mark is renewed each tick, while the count keeps growing, over ticks that need not
        // be consecutive, until the next step clears it. Testing for equality dumps the history
        // once per step, on the fifth such tick, with the current sample already in it.
        g_goto_engine.over_limit_marks[axis] = false;
        if (!IsOverLimit(r.status, r.error, r.lag, limit)) continue;
        g_goto_engine.over_limit_marks[axis] = true;
        if (++g_goto_engine.over_limit_counts[axis] == kOverLimitDumpTicks) DumpHistory(axis);
    }
}

bool AllAxesReady(const GotoAxisReading (&axes)[kGotoAxes]) {
    const uint8_t mask = InPositionMask(g_goto_engine.wait_for_move_complete);
    for (int axis = 0; axis < kGotoAxes; ++axis) {
        if (!IsAxisReady(axes[axis].status, mask, g_goto_engine.over_limit_marks[axis])) {
            return false;
        }
    }
    return true;
}

void IssueStep(const GotoAxisReading (&axes)[kGotoAxes]) {
    GotoEngine& e = g_goto_engine;
    uint8_t probe = 0;
    QBC_GetTouchProbeStatus(0, &probe);
    IssueLinearMove(StepVelocity());
    const int32_t x = RelativeCounts(kXAxis, ReadAxisCounts(kXAxis));
    const int32_t step = g_cycle_count;
    // Added as unsigned so that the counter wraps past 2147483647 instead of overflowing as a
    // signed value.
    g_cycle_count = static_cast<int32_t>(static_cast<uint32_t>(g_cycle_count) + 1u);
    const uint64_t now = TickCount64();
    g_log.Printf(
        "%d,time,%d,%d,target,%.4f,%.4f,%.4f,status,0x%02X,0x%02X,0x%02X,probe,0x%02X,"
        "xpos,%.4f\n",
        step, static_cast<int32_t>(now - e.step_time), static_cast<int32_t>(now - e.start_time),
        CountsToMm(kXAxis, e.step_targets[0]), CountsToMm(kYAxis, e.step_targets[1]),
        CountsToMm(kZAxis, e.step_targets[2]), static_cast<unsigned>(axes[0].status),
        static_cast<unsigned>(axes[1].status), static_cast<unsigned>(axes[2].status),
        static_cast<unsigned>(probe), CountsToMm(kXAxis, x));
    e.step_time = now;
    std::fill(g_max_lag, g_max_lag + kGotoAxes, 0);
}

}  // namespace

uint8_t InPositionMask(bool wait_for_move_complete) {
    return wait_for_move_complete ? kReadyMaskWaitForMove
                                  : static_cast<uint8_t>(QBC_AXIS_IN_POSITION);
}

bool IsAxisReady(uint8_t status, uint8_t mask, bool over_limit) {
    // With status 9 (in position, still running) mask 1 gives 1 and the axis is ready, while mask
    // 9 gives 9 and it waits. The over-limit clause keeps an axis that lags without reporting it
    // from holding up the run.
    return (status & mask) == QBC_AXIS_IN_POSITION || !(status & QBC_AXIS_ACTIVE) || over_limit;
}

AxisFaultAction DecideAxisFault(uint8_t status, uint8_t error, GotoMode mode, int retry_count) {
    if (!(status & QBC_AXIS_ACTIVE) || error == 0) return AxisFaultAction::None;
    if (mode == GotoMode::Random && error == QBC_AXIS_ERROR_FOLLOWING && retry_count == 0) {
        return AxisFaultAction::Retry;
    }
    return AxisFaultAction::Stop;
}

bool IsOverLimit(uint8_t status, uint8_t error, int32_t lag, int32_t limit) {
    return (status & QBC_AXIS_ACTIVE) && !(error & QBC_AXIS_ERROR_FOLLOWING) &&
           Magnitude(lag) > int64_t{limit};
}

int32_t RandomStepTarget(float target_mm, uint32_t draw, uint32_t counts_per_mm) {
    // u runs from 0 to just below 1: a target of 5 mm with draw 536870912 (u = 0.5) and 1000
    // counts per mm gives 2500.
    const double u = static_cast<double>(draw) * kDrawScale;
    return SaturateToInt32(static_cast<double>(target_mm) * u * static_cast<double>(counts_per_mm));
}

void SeedGotoRandom(uint32_t seed) { g_random_state = seed; }

int NextGotoRandom() {
    // The sequence relies on the unsigned product wrapping modulo 2^32. From seed 1 the state
    // becomes 2745024, whose bits 16 to 30 give 41.
    g_random_state = g_random_state * 214013u + 2531011u;
    return static_cast<int>((g_random_state >> 16) & 0x7FFFu);
}

void ChooseNextStepTargets(GotoMode mode) {
    GotoEngine& e = g_goto_engine;
    e.retry_count = 0;
    if (mode == GotoMode::Fixed) {
        int32_t step[kAxisCount] = {};
        ToggleGotoTargets(kStageAxesMask, kStageAxesMask, step);
        std::copy(step, step + kGotoAxes, e.step_targets);
        return;
    }
    // Starting from phase 1, the steps chosen here go zero, random, zero, random; phase 0 stays 0
    // and leaves each step random.
    if (e.back_to_zero_phase == 1) {
        e.back_to_zero_phase = 2;
        std::fill(e.step_targets, e.step_targets + kGotoAxes, 0);
        return;
    }
    if (e.back_to_zero_phase == 2) e.back_to_zero_phase = 1;
    DrawRandomStepTargets();
}

uint16_t StepVelocity() {
    const float velocity = static_cast<float>(g_vel_scale) * g_vel_percent[kXAxis];
    // Clamped before the cast, which would otherwise wrap: 70000 would become 4464.
    return static_cast<uint16_t>(std::clamp(RoundToNearest(velocity), 0, 0xFFFF));
}

void StartContinuousGoto(GotoMode mode) {
    GotoEngine& e = g_goto_engine;
    g_cycle_count = 0;
    e.retry_count = 0;
    e.retry_sent = false;
    e.start_time = e.step_time = TickCount64();
    int32_t step[kAxisCount] = {};
    // Runs in random mode too; there the draws below replace the step targets it filled in.
    ToggleGotoTargets(AxisBit(kXAxis), kStageAxesMask, step);
    std::copy(step, step + kGotoAxes, e.step_targets);
    if (mode == GotoMode::Random) {
        SeedGotoRandom(static_cast<uint32_t>(TickCount64()));
        DrawRandomStepTargets();
    }
    IssueLinearMove(StepVelocity());
    g_goto_running = true;
}

void CheckAxisFaults(GotoMode mode, const GotoAxisReading (&axes)[kGotoAxes]) {
    // The retry count is read anew for each axis: if X and Y both report a following error in one
    // tick, X uses up the retry and Y then stops the run.
    for (int axis = 0; axis < kGotoAxes && g_goto_running; ++axis) {
        const GotoAxisReading& r = axes[axis];
        const AxisFaultAction action =
            DecideAxisFault(r.status, r.error, mode, g_goto_engine.retry_count);
        if (action == AxisFaultAction::None) continue;
        g_log.Printf("Goto Stopped because axis %d has error %X\n", axis,
                     static_cast<unsigned>(r.error));
        if (action == AxisFaultAction::Retry) {
            RetryStep(axis, r);
        } else {
            g_goto_running = false;
        }
    }
}

void CheckSystemStatus(uint32_t system_status) {
    if (system_status == 0 || !g_goto_running) return;
    g_log.Printf("Goto Stopped because of system error error %X\n", system_status);
    g_goto_running = false;
}

void AdvanceContinuousGoto(GotoMode mode, const GotoAxisReading (&axes)[kGotoAxes],
                           uint32_t system_status) {
    // Done even when no run is active, so the history keeps filling. It also has to come before
    // AllAxesReady, which reads the marks.
    MarkOverLimitAxes(axes);
    // Cleared before the early return, so the flag holds back just one call.
    const bool retry_sent = std::exchange(g_goto_engine.retry_sent, false);
    if (!g_goto_running || retry_sent || !AllAxesReady(axes) || IsTPRetracting()) return;
    // Logged before new targets are chosen, because the line prints the targets of the step now
    // ending.
    for (int axis = 0; axis < kGotoAxes; ++axis) {
        if ((axes[axis].status & QBC_AXIS_ACTIVE) && g_goto_engine.over_limit_marks[axis]) {
            LogFollowingError("Unreported", axis, axes[axis], system_status);
        }
    }
    std::fill(g_goto_engine.over_limit_counts, g_goto_engine.over_limit_counts + kGotoAxes, 0);
    ChooseNextStepTargets(mode);
    IssueStep(axes);
}

void InitContinuousGoto() {
    g_goto_running = false;
    g_goto_engine = GotoEngine{};
    g_random_state = 1;
}

REGISTER_PROCESS_STATE(InitContinuousGoto);
