#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "diag/scope_buffer.h"
#include "diag/scope_trace.h"
#include "diag/scope_trigger.h"
#include "diag/step_response.h"

// The "Scope" window's logic: sampling on its own period, the rolling
// buffer, the trigger and its captures, the step test and the overlays.
// The window's timer calls OnTimer(); the window only draws.

inline constexpr int kScopeMinPeriodMs = 1;
inline constexpr int kScopeMaxPeriodMs = 1000;
inline constexpr int kScopeDefaultPeriodMs = 10;
inline constexpr int64_t kScopeMinWindowMs = 1000;
inline constexpr int64_t kScopeMaxWindowMs = 600000;
// What a driver call costs a real board over its link.
inline constexpr int kBoardCallCostMs = 1;

struct ScopeTraceStyle {
    TraceChoice trace;
    bool visible = true;
    bool own_axis = false;  // its own y axis, else the shared one
};

class ScopeSession {
public:
    ScopeSession();
    ~ScopeSession();
    ScopeSession(const ScopeSession&) = delete;
    ScopeSession& operator=(const ScopeSession&) = delete;

    void SetProgramVersion(std::string version) { program_version_ = std::move(version); }

    // Replaces the traces (at most eight) and empties the buffer.
    void SetTraces(const std::vector<TraceChoice>& traces);
    const std::vector<TraceChoice>& Traces() const { return sampler_.Traces(); }
    std::vector<std::string> TraceNames() const;  // with their units

    // False (nothing changes) outside 1..1000 ms.
    bool SetPeriodMs(int period_ms);
    int PeriodMs() const { return period_ms_; }
    // False outside 1 s..10 min.
    bool SetWindowMs(int64_t window_ms);
    int64_t WindowMs() const { return window_ms_; }

    void SetPaused(bool paused) { paused_ = paused; }
    bool Paused() const { return paused_; }

    void SetTrigger(TriggerSettings settings);
    const ScopeTrigger& Trigger() const { return trigger_; }
    void ArmTrigger() { trigger_.Arm(); }

    // The sampler's tick: takes a sample when one is due.
    void OnTimer(int64_t now_ms);
    void OnGotoStart(uint8_t axis_mask, int64_t now_ms) { trigger_.OnGotoStart(axis_mask, now_ms); }

    int CallsPerSample() const;
    // Empty, or why the period cannot be kept.
    std::string PeriodWarning() const;
    int64_t LateSamples() const { return late_samples_; }

    const ScopeBuffer& Buffer() const { return buffer_; }
    int64_t LastSampleMs() const { return last_sample_ms_; }
    const std::optional<ScopeCapture>& LastCapture() const { return capture_; }
    int CaptureCount() const { return capture_count_; }
    // What "Export CSV" writes: the last capture, or the window's samples.
    ScopeCapture CurrentCapture() const;
    CaptureContext Context(int axis) const;

    StepRefusal StartStepTest(const StepTestSettings& settings, int64_t now_ms);
    StepTest& Steps() { return steps_; }
    const StepTest& Steps() const { return steps_; }
    ScopeCapture RunCapture(size_t run) const;

    std::vector<ScopeCapture>& Overlays() { return overlays_; }
    const std::vector<ScopeCapture>& Overlays() const { return overlays_; }

private:
    void ResetBuffer();
    void TakeSample(int64_t now_ms);

    std::string program_version_;
    ScopeSampler sampler_;
    ScopeBuffer buffer_;
    ScopeTrigger trigger_;
    StepTest steps_;
    int period_ms_ = kScopeDefaultPeriodMs;
    int64_t window_ms_ = 10000;
    bool paused_ = false;
    int64_t last_sample_ms_ = -1;
    int64_t late_samples_ = 0;
    int64_t last_late_ms_ = -1;
    std::optional<ScopeCapture> capture_;
    int capture_count_ = 0;
    std::vector<ScopeCapture> overlays_;
    std::vector<float> values_;
};
