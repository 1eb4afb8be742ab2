// One tick of the main window (readouts, status, test sequences) against the
// simulated board, offscreen. Each iteration advances the clock by the timer
// period, so the board also simulates 10 ms of servo time per tick.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QLineEdit>
#include <filesystem>
#include <string>

#include "app/main_window.h"
#include "infra/clock.h"
#include "sim/board_control.h"
#include "tests/support/test_env.h"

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

int main(int argc, char** argv) {
    testenv::SetUpProcessEnvironment();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    testenv::TearDownProcessEnvironment();
    return 0;
}
