#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "diag/scope_buffer.h"

// The step-response test: the axis moves by a step and back, as often as
// asked, and each move is measured.

struct StepSample {
    double t_ms = 0;      // from the start of the move
    double position = 0;  // from the start position, display units
    double lag = 0;       // following error, display units
    uint8_t status = 0;   // axis status byte
};

// The figures of one move; nothing where the response never gets there.
struct StepFigures {
    std::optional<double> rise_ms;      // 10 % to 90 % of the step
    double overshoot_percent = 0;       // of the step, beyond it
    std::optional<double> settling_ms;  // into the target window for good
    std::optional<double> in_position_ms;
    double peak_error = 0;   // largest following error during the move
    double rms_error = 0;    // during the move
    double final_error = 0;  // target - last position
};

// `step` signed, `window` the axis' target window, both in display units.
// The move lasts until the axis is in position (or the whole run).
StepFigures ComputeStepFigures(std::span<const StepSample> samples, double step, double window);

struct StepTestSettings {
    int axis = 0;
    double step = 1;  // display units
    int velocity_percent = 100;
    int repeats = 1;  // each repeat is a move out and one back
};

enum class StepRefusal : uint8_t { None, Running, NoBoard, Inactive, NoResolution, Fence, BadStep };

// The message box text of a refusal.
const char* StepRefusalText(StepRefusal refusal);

struct StepRun {
    int number = 0;
    int axis = 0;
    double step = 0;  // signed, display units
    int velocity_percent = 0;
    AxisGains gains;
    std::string units;
    StepFigures figures;
    std::vector<StepSample> samples;
    bool faulted = false;  // the axis reported an error during the move
};

// The test runs on the scope's sampling: each sample reads the axis'
// position, following error and status and moves the test on.
class StepTest {
public:
    static constexpr int64_t kHoldMs = 200;           // kept in position after a move
    static constexpr int64_t kRestMs = 1000;          // at rest, but out of position
    static constexpr int64_t kMoveTimeoutMs = 10000;  // a move that never settles

    StepRefusal Start(const StepTestSettings& settings, int64_t now_ms);
    // Stops the test and the axis where it is.
    void Halt();
    bool Running() const { return running_; }
    // Returns true when a run has just ended (the last of Runs()).
    bool OnSample(int64_t now_ms);
    // The driver calls one sample of the test takes.
    static int CallsPerSample();

    const std::vector<StepRun>& Runs() const { return runs_; }
    void RemoveRun(size_t index);
    void ClearRuns() { runs_.clear(); }

private:
    void StartMove(int64_t now_ms);
    void EndMove();
    void Finish();

    StepTestSettings settings_;
    bool running_ = false;
    int moves_left_ = 0;
    int next_number_ = 1;
    int32_t home_counts_ = 0;  // board counts where the test started
    int32_t step_counts_ = 0;
    bool outward_ = true;
    int64_t move_start_ms_ = 0;
    int64_t in_position_since_ms_ = -1;
    int64_t at_rest_since_ms_ = -1;
    int32_t move_from_counts_ = 0;
    uint32_t saved_percent_ = 0;
    StepRun current_;
    std::vector<StepRun> runs_;
};

// The capture of a run, for the plot and the CSV file: position and
// following error from the start of the move.
ScopeCapture CaptureOfRun(const StepRun& run, const std::string& program_version,
                          const std::string& board_serial, int sample_period_ms);
