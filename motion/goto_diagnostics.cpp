/*
 * Keeps two goto records: a rolling history of recent samples per stage axis, written out by
 * DumpHistory, and a lag log of loop data for three axes. StartLagLog switches the lag log on and
 * StopLagLog off; in between, WriteLagLog writes one round under the board lock. Start time and
 * counter live in g_lag_log, which WriteLagLogLine reads whether the log is on or not.
 */
#include "motion/goto_diagnostics.h"

#include "controller/axes.h"
#include "controller/board_connection.h"
#include "controller/qbc140.h"
#include "infra/clock.h"
#include "infra/log_channel.h"
#include "infra/process_state.h"
#include "infra/setting_keys.h"
#include "infra/settings.h"

namespace {

constexpr int kHistoryAxes = kStageAxisCount;
constexpr int kLagLogAxes = 3;  // X, Y, Z
constexpr const char* kLagLogPrefixes[kLagLogAxes] = {"XGACV", "YGACV", "ZGACV"};

// Newest first.
HistorySample g_history[kHistoryAxes][kHistoryLength];

struct LagLogState {
    bool on = false;
    uint64_t start_time = 0;
    int line_counter = 0;
};
LagLogState g_lag_log;

bool IsHistoryAxis(int axis) { return axis >= 0 && axis < kHistoryAxes; }

}  // namespace

void WriteLagLogLine(int axis) {
    if (axis < 0 || axis >= kLagLogAxes) return;
    int32_t data[QBC_LOOP_DATA_COUNT] = {};
    QBC_GetAxisLoopData(0, axis, data);
    const auto elapsed = static_cast<uint32_t>(TickCount64() - g_lag_log.start_time);
    g_log.Printf("%s,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,0x%06X,0x%04X,%d\n",
                 kLagLogPrefixes[axis], static_cast<int>(elapsed), data[0], data[1], data[2],
                 data[3], data[4], data[5], data[6], data[7], data[8], data[9], data[10], data[11],
                 data[12], static_cast<unsigned>(data[13]), static_cast<unsigned>(data[14]),
                 g_lag_log.line_counter);
}

void AddHistorySample(int axis, int32_t lag, int32_t position, int32_t target, uint8_t status,
                      uint8_t error) {
    if (!IsHistoryAxis(axis)) return;
    HistorySample* samples = g_history[axis];
    // Runs from the oldest end so that each sample is copied before it is overwritten; the oldest
    // drops out.
    for (int i = kHistoryLength - 1; i > 0; --i) samples[i] = samples[i - 1];
    samples[0] = HistorySample{position, target, lag, status, error, TickCount64()};
}

void DumpHistory(int axis) {
    if (!IsHistoryAxis(axis)) return;
    g_log << "Logging past " << kHistoryLength << " lag values and pos values and target values\n";
    // Slots not yet filled are written as zeros, so 20 lines appear even early on.
    for (int i = kHistoryLength - 1; i >= 0; --i) {
        const HistorySample& s = g_history[axis][i];
        g_log.Printf("lag,%d,pos,%d,target,%d,status,%u,error,%u,time,%u\n", s.lag, s.position,
                     s.target, static_cast<unsigned>(s.status), static_cast<unsigned>(s.error),
                     static_cast<uint32_t>(s.time));
    }
}

const HistorySample& HistoryAt(int axis, int index) {
    // Static, since a reference is returned. A reference to a real slot shows whatever sample the
    // next AddHistorySample moves into it.
    static const HistorySample kEmpty;
    if (!IsHistoryAxis(axis) || index < 0 || index >= kHistoryLength) return kEmpty;
    return g_history[axis][index];
}

void StartLagLog() {
    // With the setting at 0 the state is left alone, so a log already on stays on.
    if (ReadSettingInt(setting::kCreateZoomLogThread) == 0) return;
    g_lag_log.start_time = TickCount64();
    g_lag_log.line_counter = 0;
    g_lag_log.on = true;
    g_log << "Time,Target,Actual,Nominal,Lag,V-Soll,V-Ist,Part-V,Part-P,Part-I,Part-D,Base,PID,"
             "R-Cnt,Flags,Status,Cnt\n";
}

void WriteLagLog() {
    if (!g_lag_log.on) return;
    BoardLockGuard lock;
    // Without the lock the round is skipped and the counter stays, so the three lines of a round
    // share one number and a skipped round leaves no gap.
    if (!lock) return;
    for (int axis = 0; axis < kLagLogAxes; ++axis) WriteLagLogLine(axis);
    ++g_lag_log.line_counter;
}

void StopLagLog() { g_lag_log.on = false; }

void RestartLagLogTime() { g_lag_log.start_time = TickCount64(); }

bool IsLagLogOn() { return g_lag_log.on; }
uint64_t LagLogStartTime() { return g_lag_log.start_time; }
int LagLogLineCounter() { return g_lag_log.line_counter; }

void ResetGotoDiagnostics() {
    for (auto& samples : g_history) {
        for (HistorySample& sample : samples) sample = HistorySample{};
    }
    g_lag_log = LagLogState{};
}

REGISTER_PROCESS_STATE(ResetGotoDiagnostics);
