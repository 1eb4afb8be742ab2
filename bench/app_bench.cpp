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

// A private scratch folder for the board's flash, the settings and the
// runtime objects, so the bench never touches a user's files.
std::string MakeScratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "app-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return {};
    setenv("BRV_RUNTIME_DIR", (pattern + "/run").c_str(), 1);
    setenv("BRV_SETTINGS", (pattern + "/docs").c_str(), 1);
    setenv("BRV_PROGRAM_DIR", pattern.c_str(), 1);
    setenv("QBCSIM_BOARD_FILE", (pattern + "/board0.flash").c_str(), 1);
    return pattern;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string scratch = MakeScratch();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    if (!scratch.empty()) std::filesystem::remove_all(scratch, ignored);
    return 0;
}
