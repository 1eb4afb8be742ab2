/*
 * Decides when a capture starts and when it is complete. A goto start or a level crossing turns
 * Armed into Filling and fixes the span; OnSample hands that span out once a sample time reaches
 * its end, then stops or arms again.
 */
#include "diag/scope_trigger.h"

#include <algorithm>
#include <cmath>

void ScopeTrigger::Configure(const TriggerSettings& settings) {
    settings_ = settings;
    settings_.pre_share = std::clamp(settings.pre_share, 0.0, 1.0);
    Arm();
}

void ScopeTrigger::Arm() {
    state_ = settings_.mode == TriggerMode::Free ? TriggerState::Free : TriggerState::Armed;
    // The first sample after arming only sets the reference, so a jump across the gap is no
    // crossing.
    last_level_value_.reset();
}

void ScopeTrigger::Trigger(int64_t at_ms) {
    const auto before = static_cast<int64_t>(
        std::llround(static_cast<double>(settings_.window_ms) * settings_.pre_share));
    // With a 10000 ms window, share 0.1 and a trigger at 50000, the span is 49000 to 59000.
    span_ = {at_ms - before, at_ms, at_ms - before + settings_.window_ms};
    state_ = TriggerState::Filling;
}

void ScopeTrigger::OnGotoStart(uint8_t axis_mask, int64_t now_ms) {
    if (state_ != TriggerState::Armed || settings_.mode != TriggerMode::GotoStart) return;
    if (axis_mask & (1u << settings_.axis)) Trigger(now_ms);
}

std::optional<CaptureSpan> ScopeTrigger::OnSample(int64_t time_ms, std::span<const float> values) {
    const bool level_mode =
        settings_.mode == TriggerMode::LevelRising || settings_.mode == TriggerMode::LevelFalling;
    if (state_ == TriggerState::Armed && level_mode && settings_.trace >= 0 &&
        static_cast<size_t>(settings_.trace) < values.size()) {
        const float value = values[static_cast<size_t>(settings_.trace)];
        if (last_level_value_) {
            const float last = *last_level_value_;
            // Reaching the level counts, leaving it does not: at level 5, 4 to 5 triggers, 5 to 6
            // does not.
            const bool rising = last < settings_.level && value >= settings_.level;
            const bool falling = last > settings_.level && value <= settings_.level;
            if (settings_.mode == TriggerMode::LevelRising ? rising : falling) Trigger(time_ms);
        }
        last_level_value_ = value;
    }
    if (state_ != TriggerState::Filling || time_ms < span_.to_ms) return std::nullopt;
    if (settings_.single) {
        state_ = TriggerState::Stopped;
    } else {
        Arm();
    }
    return span_;
}
