/*
 * Runs a step test on one axis and turns the recorded samples into figures for each move. Start
 * checks the request and launches the first move; after that the caller drives everything through
 * OnSample, which records a reading, decides whether the move is over, stores the run with its
 * figures and launches the next move or finishes. Positions are kept in board counts between moves
 * and converted to display units in the samples. Times come from the caller, so Start and OnSample
 * must be given the same clock. Every way a test ends goes through Finish, which puts the axis
 * velocity back.
 */
#include "diag/step_response.h"

#include <cmath>

#include "controller/axes.h"
#include "controller/board_connection.h"
#include "controller/goto_events.h"
#include "controller/motion_primitives.h"
#include "controller/param_mirror.h"
#include "controller/qbc140.h"
#include "diag/scope_trace.h"
#include "motion/goto_memory.h"

namespace {

constexpr int kTargetWindowParam = 60;  // + 40 x axis, counts

// The linear crossing time of `level` between two samples.
double Crossing(const StepSample& a, const StepSample& b, double level) {
    const double span = b.position - a.position;
    // Equal positions would divide by zero; the later sample's time is taken instead.
    if (span == 0) return b.t_ms;
    // With 0.4 at 10 ms and 0.6 at 20 ms, level 0.5 is crossed at 15 ms.
    return a.t_ms + (level - a.position) / span * (b.t_ms - a.t_ms);
}

// The first time the response reaches `share` of the step. The move
// starts at rest at its start position, so a first sample taken late still
// crosses from there.
std::optional<double> FirstReach(std::span<const StepSample> s, double step, double share) {
    const double level = share * step;
    StepSample previous;  // t 0, at the start position
    for (const StepSample& sample : s) {
        // Multiplying both sides by the step makes one comparison serve both directions. For step
        // -2 and share 0.1 the level is -0.2, and a position of -0.3 passes because 0.6 >= 0.4.
        if (sample.position * step >= level * step) return Crossing(previous, sample, level);
        previous = sample;
    }
    return std::nullopt;
}

// Whether a condition has held for `hold_ms`, tracking since when it holds.
bool HeldFor(bool holds, int64_t& since_ms, int64_t now_ms, int64_t hold_ms) {
    // One failing sample resets the clock to -1, the mark for "not holding", so the condition must
    // hold at every sample in between. With a hold of 200 ms, true at 1000, 1100 and 1200 succeeds
    // at 1200.
    if (!holds) {
        since_ms = -1;
        return false;
    }
    if (since_ms < 0) since_ms = now_ms;
    return now_ms - since_ms >= hold_ms;
}

}  // namespace

StepFigures ComputeStepFigures(std::span<const StepSample> samples, double step, double window) {
    StepFigures figures;
    // The code below divides by the step and reads the last sample, so neither may be missing.
    if (samples.empty() || step == 0) return figures;
    const std::optional<double> at10 = FirstReach(samples, step, 0.1);
    const std::optional<double> at90 = FirstReach(samples, step, 0.9);
    if (at10 && at90) figures.rise_ms = *at90 - *at10;

    double beyond = 0;
    size_t move_end = samples.size();
    // The in-position bit may still be set from before the move, so it counts only after a sample
    // has shown it clear. If none does, the in-position time stays empty and the move spans all
    // samples.
    bool was_out = false;
    for (size_t i = 0; i < samples.size(); ++i) {
        const StepSample& s = samples[i];
        // Measured along the direction of the step and never below zero. A step of -2 that reaches
        // -2.1 is 0.1 beyond, an overshoot of 5 %; a move that falls short gives 0.
        beyond = std::fmax(beyond, (s.position - step) * (step > 0 ? 1 : -1));
        const bool in_position = s.status & QBC_AXIS_IN_POSITION;
        if (!in_position) was_out = true;
        if (in_position && was_out && !figures.in_position_ms && s.t_ms > 0) {
            figures.in_position_ms = s.t_ms;
            move_end = i + 1;
        }
    }
    figures.overshoot_percent = beyond / std::fabs(step) * 100.0;

    // Settled from the first sample after which every sample stays inside.
    const double tolerance = std::fabs(window);
    if (std::fabs(samples.back().position - step) <= tolerance) {
        // Walks back from the last sample while the neighbour is still inside. For in, out, in, in
        // the result is the third sample, so an early pass through the window does not count as
        // settled.
        size_t first_inside = samples.size() - 1;
        while (first_inside > 0 &&
               std::fabs(samples[first_inside - 1].position - step) <= tolerance) {
            --first_inside;
        }
        figures.settling_ms = samples[first_inside].t_ms;
    }

    double sum_squares = 0;
    // Stops at the in-position sample, so the standstill recorded afterwards does not dilute the
    // RMS value. move_end is at least 1 here, which keeps the division valid.
    for (size_t i = 0; i < move_end; ++i) {
        figures.peak_error = std::fmax(figures.peak_error, std::fabs(samples[i].lag));
        sum_squares += samples[i].lag * samples[i].lag;
    }
    figures.rms_error = std::sqrt(sum_squares / static_cast<double>(move_end));
    // Taken from the last sample of the whole run and signed: positive when the axis stopped below
    // the target.
    figures.final_error = step - samples.back().position;
    return figures;
}

const char* StepRefusalText(StepRefusal refusal) {
    switch (refusal) {
        case StepRefusal::None: return "";
        case StepRefusal::Running: return "A step test is running.";
        case StepRefusal::NoBoard: return "No board is attached.";
        case StepRefusal::Inactive: return "The axis is not active: no step test.";
        case StepRefusal::NoResolution: return "The axis has no resolution (P058): no step test.";
        case StepRefusal::Fence: return "The step would cross a software fence: no step test.";
        case StepRefusal::BadStep: return "The step is not a move the axis can make.";
    }
    // Reached only by a value that names no enumerator.
    return "";
}

// All refusals come before the first member is written, so a refused start leaves the stored runs
// and settings untouched.
StepRefusal StepTest::Start(const StepTestSettings& settings, int64_t now_ms) {
    if (running_) return StepRefusal::Running;
    if (g_board_installed == 0) return StepRefusal::NoBoard;
    const int axis = settings.axis;
    // Must precede the calls and table lookups below, which use the axis as an index.
    if (!IsAxis(axis)) return StepRefusal::BadStep;
    uint8_t status = 0;
    uint8_t error = 0;
    QBC_GetAxisStatus(0, axis, &status, &error);
    if (!(status & QBC_AXIS_ACTIVE) || AxisMotorType(axis) == 0) return StepRefusal::Inactive;
    const double per_count = LengthPerCount(axis);
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(per_count > 0)) return StepRefusal::NoResolution;
    const double counts = std::round(settings.step / per_count);
    // A step under half a count rounds to 0 and is no move. The 1e9 limit keeps the later cast to
    // int32_t in range.
    if (!std::isfinite(counts) || counts == 0 || std::fabs(counts) > 1e9)
        return StepRefusal::BadStep;
    const int32_t here = ReadAxisCounts(axis);
    // Added as doubles, so a large step cannot overflow before the fence comparison. A target
    // exactly on a fence is allowed.
    const double target = static_cast<double>(here) + counts;
    const double plus = g_params[AxisParam(kParamFencePlus, axis)];
    const double minus = g_params[AxisParam(kParamFenceMinus, axis)];
    if (target > plus || target < minus) return StepRefusal::Fence;

    settings_ = settings;
    settings_.repeats = std::max(settings.repeats, 1);
    home_counts_ = here;
    step_counts_ = static_cast<int32_t>(counts);
    // Each repeat is two moves, so 3 repeats give 6.
    moves_left_ = 2 * settings_.repeats;
    outward_ = true;
    // Has to be saved before StartMove sets the test's own velocity.
    saved_percent_ = g_last_vel_percent[axis];
    running_ = true;
    StartMove(now_ms);
    return StepRefusal::None;
}

void StepTest::StartMove(int64_t now_ms) {
    const int axis = settings_.axis;
    // Both ends come from the stored home and step, not from where the axis actually stopped, so
    // errors do not add up over repeats. With home 5000 and step 200 the moves run 5000 to 5200,
    // then 5200 to 5000 with a negative step.
    move_from_counts_ = outward_ ? home_counts_ : home_counts_ + step_counts_;
    const int32_t to = outward_ ? home_counts_ + step_counts_ : home_counts_;
    current_ = StepRun{};
    // The counter runs on across tests, so removing or clearing runs never causes a number to be
    // reused.
    current_.number = next_number_++;
    current_.axis = axis;
    current_.step = (to - move_from_counts_) * LengthPerCount(axis);
    current_.velocity_percent = settings_.velocity_percent;
    current_.gains = GainsOfAxis(axis);
    current_.units = QuantityUnitText(ScopeQuantity::Position);
    move_start_ms_ = now_ms;
    // Both hold clocks restart, or the standstill that ended the previous move would count towards
    // this one.
    in_position_since_ms_ = -1;
    at_rest_since_ms_ = -1;
    SetAxisVelocityPercent(axis, static_cast<uint32_t>(settings_.velocity_percent));
    GotoTarget(axis, to);
    NotifyGotoStart(GotoKind::StepTest, AxisBit(axis));
}

// The flags must match those OnSample passes to ReadAxis, or the reported number of driver calls
// is wrong.
int StepTest::CallsPerSample() { return CallCount(kReadPosition | kReadLag | kReadStatus); }

bool StepTest::OnSample(int64_t now_ms) {
    if (!running_) return false;
    const int axis = settings_.axis;
    const AxisReading reading = ReadAxis(axis, kReadPosition | kReadLag | kReadStatus);
    const double per_count = LengthPerCount(axis);
    StepSample sample;
    sample.t_ms = static_cast<double>(now_ms - move_start_ms_);
    // The start is stored in board counts while the reading is relative, so the start goes through
    // RelativeCounts before the two are subtracted.
    sample.position = (reading.position - RelativeCounts(axis, move_from_counts_)) * per_count;
    sample.lag = reading.lag * per_count;
    sample.status = reading.status;
    current_.samples.push_back(sample);

    // The sample is already stored, so the faulted run includes it; the remaining moves are
    // dropped.
    if (reading.error != 0) {
        current_.faulted = true;
        EndMove();
        Finish();
        return true;
    }
    // The move ends held in position, or at rest outside the window (a
    // standing error), or when it never comes to either.
    const bool at_rest = !(reading.status & QBC_AXIS_MOVE_RUNNING);
    const bool in_position = at_rest && (reading.status & QBC_AXIS_IN_POSITION);
    // While the first test fails the second still runs, so the rest clock advances for an axis
    // standing outside its window. In position ends the move after 200 ms, mere rest after 1000
    // ms.
    const bool held = HeldFor(in_position, in_position_since_ms_, now_ms, kHoldMs) ||
                      HeldFor(at_rest, at_rest_since_ms_, now_ms, kRestMs);
    if (!held && now_ms - move_start_ms_ < kMoveTimeoutMs) return false;
    EndMove();
    // With one repeat the count goes from 2 to 1, which starts the move back, then to 0, which
    // finishes.
    if (--moves_left_ <= 0) {
        Finish();
    } else {
        outward_ = !outward_;
        StartMove(now_ms);
    }
    return true;
}

void StepTest::EndMove() {
    const double window =
        std::fabs(static_cast<double>(g_params[AxisParam(kTargetWindowParam, current_.axis)])) *
        LengthPerCount(current_.axis);
    // The figures need the samples, so they are computed before the run is moved into runs_. The
    // window parameter is in counts: 20 counts at 0.001 per count give 0.02.
    current_.figures = ComputeStepFigures(current_.samples, current_.step, window);
    runs_.push_back(std::move(current_));
    current_ = StepRun{};
}

// The interrupted move does not pass through EndMove, so it adds no run.
void StepTest::Halt() {
    if (!running_) return;
    QBC_StopAxis(0, settings_.axis);
    Finish();
}

// Back to the velocity the axis had: the last percentage given, or, when
// none was (the board runs at its own default), the panel's nominal one.
void StepTest::Finish() {
    if (!running_) return;
    running_ = false;
    uint32_t percent = saved_percent_;
    if (percent == 0) {
        const float nominal = g_vel_percent[settings_.axis];
        // A fraction is cut off, 62.5 becoming 62; a nominal value outside 1 to 100, or NaN, gives
        // 100.
        percent = nominal >= 1 && nominal <= 100 ? static_cast<uint32_t>(nominal) : 100;
    }
    SetAxisVelocityPercent(settings_.axis, percent);
}

void StepTest::RemoveRun(size_t index) {
    // An index past the end is ignored. Later runs move down one place but keep their numbers.
    if (index < runs_.size()) runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(index));
}

ScopeCapture CaptureOfRun(const StepRun& run, const std::string& program_version,
                          const std::string& board_serial, int sample_period_ms) {
    ScopeCapture capture;
    capture.title = "Run " + std::to_string(run.number);
    capture.context = {program_version, board_serial,     run.axis,
                       run.units,       sample_period_ms, run.gains};
    const std::string axis = kAxisNames[run.axis];
    capture.names = {axis + " Position " + run.units, axis + " Following Error " + run.units};
    // Two series in the order of the names; every sample adds one entry to each and one time, so
    // all three stay equally long. 250 ms becomes 0.25 s.
    capture.values.resize(2);
    for (const StepSample& s : run.samples) {
        capture.times_s.push_back(s.t_ms / 1000.0);
        capture.values[0].push_back(static_cast<float>(s.position));
        capture.values[1].push_back(static_cast<float>(s.lag));
    }
    return capture;
}
