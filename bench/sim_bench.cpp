// Cost of the driver calls the program's readouts make most often,
// on the simulated board in process (the hidden timing command runs
// 1000 of each).
#include <benchmark/benchmark.h>

#include "bench/support/bench_main.h"
#include "controller/qbc140.h"

namespace {

void BM_GetLatchReg1000(benchmark::State& state) {
    QBC_SetLatchMode(0, 0, 0, 1);
    int32_t value = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) QBC_GetLatchReg(0, 0, 0, &value);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_GetLatchReg1000)->Unit(benchmark::kMicrosecond);

void BM_GetAxisPosValue1000(benchmark::State& state) {
    int32_t value = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) QBC_GetAxisPosValue(0, 0, &value);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_GetAxisPosValue1000)->Unit(benchmark::kMicrosecond);

// The same while an axis is moving, so every call also advances the
// board through the servo steps that have passed.
void BM_GetAxisPosValue1000WhileMoving(benchmark::State& state) {
    int32_t value = 0;
    int32_t target = 300000;
    for (auto _ : state) {
        QBC_SetAxisPos(0, 1, target);
        target = -target;
        for (int i = 0; i < 1000; ++i) QBC_GetAxisPosValue(0, 1, &value);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_GetAxisPosValue1000WhileMoving)->Unit(benchmark::kMicrosecond);

}  // namespace

// The simulated board keeps its flash in the scratch folder, never in the
// user's own board file.
int main(int argc, char** argv) { return RunBenchmarksInScratch(argc, argv, true); }
