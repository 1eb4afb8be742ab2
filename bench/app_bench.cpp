// One tick of the main window (readouts, status, test sequences) against the
// simulated board, offscreen. Each iteration advances the clock by the timer
// period, so the board also simulates 10 ms of servo time per tick.
#include <benchmark/benchmark.h>

#include <QLineEdit>
#include <filesystem>
#include <string>

#include "app/main_window.h"
#include "infra/clock.h"
#include "sim/board_control.h"

namespace {

void TickIdle(benchmark::State& state) {
    UseManualClock();
    sim::Board::FactoryRestart();
    MainWindow window;
    window.KillTimer();
    for (auto _ : state) {
        AdvanceClock(10);
        window.OnTimer();
    }
}
BENCHMARK(TickIdle)->Unit(benchmark::kMicrosecond);

void TickDuringContinuousGoto(benchmark::State& state) {
    UseManualClock();
    sim::Board::FactoryRestart();
    MainWindow window;
    window.KillTimer();
    window.findChild<QLineEdit*>("editTarget")->setText("20");
    window.OnContinuousGoto();
    for (auto _ : state) {
        AdvanceClock(10);
        window.OnTimer();
    }
    window.OnStop();
}
BENCHMARK(TickDuringContinuousGoto)->Unit(benchmark::kMicrosecond);

}  // namespace
