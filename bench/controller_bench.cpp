// Cost of one move-status poll against the simulated board: thirteen board
// reads under one hold of "UFC_LOCK", the fault rule with its settings
// reads, and the touch-probe check.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "controller/board_connection.h"
#include "controller/move_status.h"
#include "controller/qbc140.h"

namespace {

void PrepareEnvironment() {
    const auto root = std::filesystem::temp_directory_path() /
                      ("stagetune-controller-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "run");
    std::filesystem::create_directories(root / "docs");
    ::setenv("BRV_RUNTIME_DIR", (root / "run").c_str(), 0);
    ::setenv("BRV_SETTINGS", (root / "docs").c_str(), 0);
    ::setenv("QBCSIM_BOARD_FILE", (root / "board0.flash").c_str(), 0);
}

void BM_CncGetMoveStatus(benchmark::State& state, uint8_t mask) {
    MoveStatus status;
    bool done = false, fault = false;
    for (auto _ : state) {
        status = MoveStatus{};
        benchmark::DoNotOptimize(CncGetMoveStatus(false, done, fault, status, mask, "AutoHomeTimer"));
        benchmark::DoNotOptimize(done);
        benchmark::DoNotOptimize(fault);
    }
}

void BM_IsQBCBoardLoadedCached(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(IsQBCBoardLoaded(true));
}

}  // namespace

BENCHMARK_CAPTURE(BM_CncGetMoveStatus, zoom_axis, uint8_t{0x10});
BENCHMARK_CAPTURE(BM_CncGetMoveStatus, stage_axes, uint8_t{0x0F});
BENCHMARK(BM_IsQBCBoardLoadedCached);

int main(int argc, char** argv) {
    PrepareEnvironment();
    QBC_OpenDrv();
    IsQBCBoardLoaded(true);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QBC_CloseDrv();
    return 0;
}
