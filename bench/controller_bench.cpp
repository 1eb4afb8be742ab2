// Cost of one move-status poll against the simulated board: thirteen board
// reads under one hold of "UFC_LOCK", the fault rule with its settings
// reads, and the touch-probe check.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/support/bench_main.h"
#include "controller/board_connection.h"
#include "controller/move_status.h"
#include "controller/qbc140.h"
#include "infra/settings.h"

namespace {

void BM_CncGetMoveStatus(benchmark::State& state, uint8_t mask) {
    MoveStatus status;
    bool done = false, fault = false;
    if (!CncGetMoveStatus(false, done, fault, status, mask, "AutoHomeTimer")) {
        state.SkipWithError("board lock not available");
    }
    for (auto _ : state) {
        status = MoveStatus{};
        benchmark::DoNotOptimize(
            CncGetMoveStatus(false, done, fault, status, mask, "AutoHomeTimer"));
        benchmark::DoNotOptimize(done);
        benchmark::DoNotOptimize(fault);
    }
}

// The usual case on a machine: a settings file that the two per-call keys
// are looked up in.
void BM_CncGetMoveStatusWithSettingsFile(benchmark::State& state) {
    const std::string path = GetSettingsPath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    {
        std::ofstream ini(path);
        ini << "[stagetune]\nBrevantTester=0\nLogAutoHomeStates=0\nDontKillLamps=1\n"
               "[CNC]\nSetupSequencerActive=0\nCheckSoftwareLimitErrors=1\n"
               "[Options]\nDromoDebugging=0\n";
        for (int i = 0; i < 40; ++i) ini << "Key" << i << "=" << i << "\n";
    }
    BM_CncGetMoveStatus(state, 0x0F);
    std::filesystem::remove(path);
}

void BM_IsQBCBoardLoadedCached(benchmark::State& state) {
    if (!IsQBCBoardLoaded(true)) state.SkipWithError("no board");
    for (auto _ : state) benchmark::DoNotOptimize(IsQBCBoardLoaded(true));
}

}  // namespace

BENCHMARK_CAPTURE(BM_CncGetMoveStatus, zoom_axis, uint8_t{0x10});
BENCHMARK_CAPTURE(BM_CncGetMoveStatus, stage_axes, uint8_t{0x0F});
BENCHMARK(BM_CncGetMoveStatusWithSettingsFile);
BENCHMARK(BM_IsQBCBoardLoadedCached);

int main(int argc, char** argv) { return RunBenchmarksInScratch(argc, argv, true); }
