#pragma once

#include <cstdint>

// Goto diagnostics: the per-axis readout history and the lag log.

inline constexpr int kHistoryLength = 20;

struct HistorySample {
    int32_t position = 0;  // relative position in counts
    int32_t target = 0;    // step target in relative counts
    int32_t lag = 0;       // following error in counts
    uint8_t status = 0;    // axis status byte
    uint8_t error = 0;     // axis error byte
    uint64_t time = 0;     // tick count (ms) when taken
};

// Records a sample of axis X..Q as the newest, dropping the oldest.
void AddHistorySample(int axis, int32_t lag, int32_t position, int32_t target, uint8_t status,
                      uint8_t error);
// Logs the axis' 20 samples, oldest first.
void DumpHistory(int axis);
// Sample i of the axis, 0 = newest.
const HistorySample& HistoryAt(int axis, int index);

// Starts a new lag log when "CreateZoomLogThread" is set.
void StartLagLog();
// Logs one line per axis X, Y, Z under UFC_LOCK while the lag log is on.
void WriteLagLog();
void StopLagLog();
// Logs one line of axis X, Y or Z with the present start time and line
// counter, without the lock and without advancing the counter (the main
// window's own lag line).
void WriteLagLogLine(int axis);
// Sets the lag log's start time to now (the zoom service does this when the
// zoom axis leaves its home switch); the flag and the counter stay as they are.
void RestartLagLogTime();

bool IsLagLogOn();
uint64_t LagLogStartTime();  // 0 until a lag log was started
int LagLogLineCounter();

// Test initialiser: empty history, lag log off with start time and counter 0.
void ResetGotoDiagnostics();
