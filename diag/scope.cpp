/*
 * Runs a sampling session: OnTimer decides when a sample is due, advances the step test, and then
 * reads the traces into the buffer and offers them to the trigger. When the trigger reports a
 * finished span, that stretch of the buffer is copied out as a capture. Traces, period and window
 * together determine the buffer's shape, so changing one of them goes through ResetBuffer and
 * discards the samples held.
 */
#include "diag/scope.h"

#include <algorithm>

#include "controller/board_connection.h"
#include "controller/goto_events.h"
#include "controller/qbc140.h"
#include "infra/clock.h"

namespace {

constexpr int64_t kWarningHoldMs = 2000;  // a late sample is reported this long

// Empty when no board is attached or the driver call does not answer 1.
std::string BoardSerialText() {
    uint32_t serial = 0;
    if (g_board_installed == 0 || QBC_GetSerialNumber(0, &serial) != 1) return "";
    return std::to_string(serial);
}

}  // namespace

ScopeSession::ScopeSession() {
    // The listener captures this, so the session must stay at one address; the deleted copy
    // operations ensure it. Goto starts are stamped with TickCount64, so the times given to
    // OnTimer must come from the same clock to be comparable in the trigger.
    SetGotoStartListener(
        [this](GotoKind, uint8_t mask) { OnGotoStart(mask, static_cast<int64_t>(TickCount64())); });
    SetTraces({{0, ScopeQuantity::Position}, {0, ScopeQuantity::FollowingError}});
}

ScopeSession::~ScopeSession() {
    steps_.Halt();
    // Otherwise a later goto would call into the destroyed session.
    SetGotoStartListener(nullptr);
}

void ScopeSession::SetTraces(const std::vector<TraceChoice>& traces) {
    // Choices beyond kMaxScopeTraces are dropped from the end. The sampler must have the new list
    // before ResetBuffer, which takes its channel count from Traces().
    std::vector<TraceChoice> kept(
        traces.begin(), traces.begin() + std::min<size_t>(traces.size(), kMaxScopeTraces));
    sampler_.SetTraces(std::move(kept));
    ResetBuffer();
}

std::vector<std::string> ScopeSession::TraceNames() const {
    std::vector<std::string> names;
    for (const TraceChoice& trace : Traces()) {
        names.push_back(TraceName(trace) + " " + QuantityUnitText(trace.quantity));
    }
    return names;
}

bool ScopeSession::SetPeriodMs(int period_ms) {
    if (period_ms < kScopeMinPeriodMs || period_ms > kScopeMaxPeriodMs) return false;
    period_ms_ = period_ms;
    ResetBuffer();
    return true;
}

bool ScopeSession::SetWindowMs(int64_t window_ms) {
    if (window_ms < kScopeMinWindowMs || window_ms > kScopeMaxWindowMs) return false;
    window_ms_ = window_ms;
    // The trigger holds its own copy of the window length, so its other settings are read back and
    // only this field is replaced.
    TriggerSettings settings = trigger_.Settings();
    settings.window_ms = window_ms;
    trigger_.Configure(settings);
    ResetBuffer();
    return true;
}

void ScopeSession::SetTrigger(TriggerSettings settings) {
    // The session's window length overrides whatever the caller put in the settings, keeping the
    // two copies equal.
    settings.window_ms = window_ms_;
    trigger_.Configure(settings);
}

void ScopeSession::ResetBuffer() {
    // The window and the pre-trigger stretch before it.
    const auto capacity = static_cast<size_t>(2 * window_ms_ / period_ms_ + 2);
    // With the defaults of 10000 ms and 10 ms the capacity is 2 * 10000 / 10 + 2 = 2002 samples.
    buffer_.Reset(static_cast<int>(Traces().size()), capacity);
    values_.assign(Traces().size(), 0.0f);
    // Makes the next tick sample at once, without counting the gap as late.
    last_sample_ms_ = -1;
}

void ScopeSession::OnTimer(int64_t now_ms) {
    // With a 10 ms period a tick 9 ms after the last sample is skipped, one after 14 ms samples
    // normally, and one after 20 ms or more samples and counts as late.
    if (last_sample_ms_ >= 0 && now_ms - last_sample_ms_ < period_ms_) return;
    if (last_sample_ms_ >= 0 && now_ms - last_sample_ms_ >= 2 * period_ms_) {
        ++late_samples_;
        last_late_ms_ = now_ms;
    }
    // Set to the actual time, not the last time plus a period, so a delay is not followed by a
    // burst of catch-up samples.
    last_sample_ms_ = now_ms;
    if (g_board_installed == 0) return;
    // Runs before the pause check, so a step test goes on while the display is paused.
    steps_.OnSample(now_ms);
    if (!paused_) TakeSample(now_ms);
}

void ScopeSession::TakeSample(int64_t now_ms) {
    sampler_.Read(values_);
    buffer_.Append(now_ms, values_);
    // Asked only after the append, so the sample that completes a span is already in the buffer
    // when CaptureOf copies it.
    const std::optional<CaptureSpan> span = trigger_.OnSample(now_ms, values_);
    if (!span) return;
    capture_ = CaptureOf(buffer_, span->from_ms, span->to_ms, span->trigger_ms, TraceNames());
    capture_->title = "Capture " + std::to_string(++capture_count_);
    capture_->context = Context(Traces().empty() ? 0 : Traces().front().axis);
}

int ScopeSession::CallsPerSample() const {
    return sampler_.CallsPerSample() + (steps_.Running() ? StepTest::CallsPerSample() : 0);
}

std::string ScopeSession::PeriodWarning() const {
    if (g_board_installed == 0) return "No board is attached: nothing is sampled.";
    const int cost = CallsPerSample() * kBoardCallCostMs;
    // Twelve calls at 1 ms each exceed a 10 ms period and give the warning; exactly ten calls do
    // not.
    if (cost > period_ms_) {
        return "A real board needs about " + std::to_string(cost) + " ms for " +
               std::to_string(CallsPerSample()) + " calls: the period of " +
               std::to_string(period_ms_) + " ms cannot be kept.";
    }
    // The hold is measured in sample time: a late sample at 5000 ms is reported until a sample at
    // 7000 ms or later.
    if (last_late_ms_ >= 0 && last_sample_ms_ - last_late_ms_ < kWarningHoldMs) {
        return "Samples come late: the period of " + std::to_string(period_ms_) +
               " ms is not kept.";
    }
    return "";
}

CaptureContext ScopeSession::Context(int axis) const {
    CaptureContext context;
    context.program_version = program_version_;
    context.board_serial = BoardSerialText();
    context.axis = axis;
    context.units = QuantityUnitText(ScopeQuantity::Position);
    context.sample_period_ms = period_ms_;
    context.gains = GainsOfAxis(axis);
    return context;
}

ScopeCapture ScopeSession::CurrentCapture() const {
    // A finished capture takes precedence over the live window, and ResetBuffer does not clear it.
    if (capture_) return *capture_;
    const int64_t end = last_sample_ms_;
    // With no trigger event to mark, the window's end also serves as the trigger time.
    ScopeCapture capture = CaptureOf(buffer_, end - window_ms_, end, end, TraceNames());
    capture.title = "Window";
    capture.context = Context(Traces().empty() ? 0 : Traces().front().axis);
    return capture;
}

StepRefusal ScopeSession::StartStepTest(const StepTestSettings& settings, int64_t now_ms) {
    // This only begins the test; the following samples in OnTimer carry it forward.
    return steps_.Start(settings, now_ms);
}

ScopeCapture ScopeSession::RunCapture(size_t run) const {
    const StepRun& r = steps_.Runs().at(run);
    return CaptureOfRun(r, program_version_, BoardSerialText(), period_ms_);
}
