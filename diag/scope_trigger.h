#pragma once

#include <cstdint>
#include <optional>
#include <span>

// When the scope takes a capture: free running (never), at the start of a
// goto that drives the watched axis, or when a trace crosses a level. The
// capture spans the window around the trigger, the pre-trigger share of
// it before; single stops after one capture, repeat arms again.

enum class TriggerMode : uint8_t { Free, GotoStart, LevelRising, LevelFalling };

struct TriggerSettings {
    TriggerMode mode = TriggerMode::Free;
    int axis = 0;   // GotoStart: the axis whose moves trigger
    int trace = 0;  // Level: the trace that crosses
    float level = 0;
    double pre_share = 0.1;  // 0..1 of the window before the trigger
    bool single = true;
    int64_t window_ms = 10000;
};

struct CaptureSpan {
    int64_t from_ms;
    int64_t trigger_ms;
    int64_t to_ms;
};

enum class TriggerState : uint8_t { Free, Armed, Filling, Stopped };

class ScopeTrigger {
public:
    void Configure(const TriggerSettings& settings);
    const TriggerSettings& Settings() const { return settings_; }
    TriggerState State() const { return state_; }
    // The capture being filled or last filled.
    const CaptureSpan& Span() const { return span_; }
    // Waits for the next trigger (after a single capture, or a change).
    void Arm();

    void OnGotoStart(uint8_t axis_mask, int64_t now_ms);
    // After each sample is stored: the span of a capture that is complete
    // with this sample.
    std::optional<CaptureSpan> OnSample(int64_t time_ms, std::span<const float> values);

private:
    void Trigger(int64_t at_ms);

    TriggerSettings settings_;
    TriggerState state_ = TriggerState::Free;
    std::optional<float> last_level_value_;
    CaptureSpan span_{};
};
