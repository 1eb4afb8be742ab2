#pragma once

#include <cstdint>

#include "controller/axes.h"

// The continuous goto of the Multi Axis Goto dialog: the four stage axes
// shuttle between their targets and zero ("Fixed") or to random points
// between zero and their targets ("Random"), one step whenever every axis is
// ready at a readout tick. Axis errors and system faults stop the run; a
// following error alone is retried once per step in random mode. Every step
// is logged. The step count is the cycle counter g_cycle_count
// (params/shell_state.h), which the main window's Continuous Home shares.

inline constexpr int kGotoAxes = kStageAxisCount;  // X, Y, Z, Q
// Ticks above the following-error limit after which an axis' history is dumped.
inline constexpr int kOverLimitDumpTicks = 5;

enum class GotoMode : uint8_t { Fixed, Random };

// A continuous goto is running.
extern bool g_goto_running;

struct GotoEngine {
    bool wait_for_move_complete = false;  // "WaitForMoveCompleteBeforeNextGoto"
    // 0 off; 1: the next random step returns to zero; 2: the next is random
    // again ("GotoBackToZero" gives the start value).
    uint8_t back_to_zero_phase = 0;
    int retry_count = 0;  // retries made in the current step
    // A retry was sent in this tick: the readings predate it, so no step
    // follows before a later tick reads the retry's end without an error.
    bool retry_sent = false;
    uint64_t start_time = 0;
    uint64_t step_time = 0;
    int32_t step_targets[kGotoAxes] = {};    // relative counts
    int over_limit_counts[kGotoAxes] = {};   // ticks above the limit since the last step
    bool over_limit_marks[kGotoAxes] = {};   // above the limit in this tick
    int32_t last_positions[kGotoAxes] = {};  // relative counts, for the velocity readout
    uint64_t last_tick = 0;
};
extern GotoEngine g_goto_engine;

// What one readout tick read of an axis.
struct GotoAxisReading {
    int32_t position = 0;  // relative counts
    int32_t lag = 0;
    uint8_t status = 0;
    uint8_t error = 0;
};

// ---- Decisions --------------------------------------------------------------

// The in-position mask of the ready rule: 9 (in position, move done) with
// "WaitForMoveCompleteBeforeNextGoto", else 1 (in position).
uint8_t InPositionMask(bool wait_for_move_complete);
// An axis is ready for the next step when (status AND mask) is 1, when it is
// not active, or when its following error is above the limit unreported.
bool IsAxisReady(uint8_t status, uint8_t mask, bool over_limit);

enum class AxisFaultAction : uint8_t { None, Retry, Stop };
// An active axis with an error byte stops the run, unless it is a following
// error alone in random mode and no retry was made in this step.
AxisFaultAction DecideAxisFault(uint8_t status, uint8_t error, GotoMode mode, int retry_count);

// Active, no following error reported and |lag| above the limit (P066 of X).
bool IsOverLimit(uint8_t status, uint8_t error, int32_t lag, int32_t limit);

// A random step target: target (mm) x draw x 2^-30 x counts per millimetre,
// truncated toward zero; draw = first x 32768 + second value of the
// generator, so the target lies between zero and the typed target.
int32_t RandomStepTarget(float target_mm, uint32_t draw, uint32_t counts_per_mm);

// The standard pseudo-random generator's sequence: values 0..32767.
void SeedGotoRandom(uint32_t seed);
int NextGotoRandom();

// Chooses the next step's targets into g_goto_engine: back to zero, random
// (both random mode), or the fixed toggle between the targets and zero.
void ChooseNextStepTargets(GotoMode mode);

// ---- The run ----------------------------------------------------------------

// Starts a run from g_target_mm and the X velocity percent (the fields are
// taken already): cycle counter 0, the toggle over X (all four axes go to
// zero when X's target equals its last goto target), random first targets
// in random mode, the linear move, g_goto_running set.
void StartContinuousGoto(GotoMode mode);

// Tick step 5 for the four axes: logs and stops the run on an axis error,
// or retries once at 100 % velocity.
void CheckAxisFaults(GotoMode mode, const GotoAxisReading (&axes)[kGotoAxes]);
// Tick step 7: a system status other than 0 stops the run.
void CheckSystemStatus(uint32_t system_status);
// Tick steps 8 to 11: history samples and over-limit marks, then, when every
// axis is ready, the run goes on, no retry was sent in this tick and the
// probe is not retracting, the next step with its log line.
void AdvanceContinuousGoto(GotoMode mode, const GotoAxisReading (&axes)[kGotoAxes],
                           uint32_t system_status);

// The velocity word of a step: velocity scale x X's nominal percent, rounded
// to the nearest integer and kept within 16 bits.
uint16_t StepVelocity();

// Program-start state: not running, every engine value 0, generator seed 1.
void InitContinuousGoto();
