// One tick of the "Multi Axis Goto" dialog during a continuous goto against
// the simulated board, offscreen: lag log, the readouts of X to Q, the stop
// rules and a step whenever the axes are ready (every tick here: the moves
// take less than the dialog's second).
//
// A real board runs its servo loop by itself. The simulated board computes
// the servo second between two ticks at the first driver call after it; the
// tick benchmarks let it do that outside the timing, so they time the
// dialog's own work. TickWithServoSecond times both together.
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QLineEdit>

#include "app/startup.h"
#include "controller/board_connection.h"
#include "controller/motion_primitives.h"
#include "controller/qbc140.h"
#include "infra/clock.h"
#include "motion/multi_axis_goto_dialog.h"
#include "params/shell_state.h"
#include "sim/board_control.h"

namespace {

bool OpenBoardAsTheProgramDoes() {
    UseManualClock();
    sim::Board::FactoryRestart();
    BoardVersionTexts versions;
    if (!OpenBoardAndReadState(versions)) return false;
    ApplyStartupDefaults();
    return IsQBCBoardLoaded(true);
}

// The board's servo loop up to the present time.
void LetTheBoardCatchUp() {
    uint32_t ticks = 0;
    QBC_GetTimer(0, &ticks);
}

void RunContinuousGoto(benchmark::State& state, const char* mode, bool time_the_servo) {
    if (!OpenBoardAsTheProgramDoes()) {
        state.SkipWithError("no board");
        return;
    }
    MultiAxisGotoDialog dialog;
    const char* targets[] = {"20", "-10", "5", "0"};
    const char* fields[] = {"editTargetX", "editTargetY", "editTargetZ", "editTargetQ"};
    for (int axis = 0; axis < 4; ++axis) {
        dialog.findChild<QLineEdit*>(fields[axis])->setText(targets[axis]);
    }
    dialog.findChild<QAbstractButton*>(mode)->setChecked(true);
    dialog.OnContinuousGoto();
    if (!g_goto_running) state.SkipWithError("the run did not start");
    const int32_t first_step = g_cycle_count;
    for (auto _ : state) {
        if (!time_the_servo) state.PauseTiming();
        AdvanceClock(kMultiAxisGotoTimerMs);
        if (!time_the_servo) {
            LetTheBoardCatchUp();
            state.ResumeTiming();
        }
        dialog.OnTimer();
    }
    if (!g_goto_running) state.SkipWithError("the run stopped");
    state.counters["steps"] = g_cycle_count - first_step;
    dialog.OnStop();
}

void TickDuringFixedGoto(benchmark::State& state) { RunContinuousGoto(state, "radioFixed", false); }
BENCHMARK(TickDuringFixedGoto)->Unit(benchmark::kMicrosecond);

void TickDuringRandomGoto(benchmark::State& state) {
    RunContinuousGoto(state, "radioRandom", false);
}
BENCHMARK(TickDuringRandomGoto)->Unit(benchmark::kMicrosecond);

void TickWithServoSecond(benchmark::State& state) { RunContinuousGoto(state, "radioFixed", true); }
BENCHMARK(TickWithServoSecond)->Unit(benchmark::kMicrosecond);

}  // namespace
