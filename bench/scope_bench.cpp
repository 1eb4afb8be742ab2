// The scope: one sample of eight traces against the simulated board (and
// the driver calls alone, to tell the scope's own share), one redraw of
// eight traces of 60 000 points offscreen, the figures of a step run of
// 2 000 samples, and the memory of ten minutes of eight traces at 1 ms.
#include <benchmark/benchmark.h>
#include <qcustomplot.h>

#include <QCheckBox>
#include <cmath>

#include "controller/board_connection.h"
#include "controller/param_mirror.h"
#include "controller/qbc140.h"
#include "diag/scope.h"
#include "diag/scope_dialog.h"
#include "infra/clock.h"
#include "params/units.h"

namespace {

// Grouped by axis, these traces are what the three ReadAxis calls of DriverCallsOfEightTraces
// stand for: four traces on axis 0, two on axis 1 and two on axis 2. A change here needs the
// matching change there, or the two timings no longer compare.
const std::vector<TraceChoice> kEightTraces = {
    {0, ScopeQuantity::Position},  {0, ScopeQuantity::FollowingError},
    {0, ScopeQuantity::Commanded}, {0, ScopeQuantity::Velocity},
    {1, ScopeQuantity::Position},  {1, ScopeQuantity::FollowingError},
    {2, ScopeQuantity::Position},  {2, ScopeQuantity::Status},
};

// Opens the board once per process; the benchmarks after the first share it, with whatever axis
// positions the earlier ones left.
void OpenSimulatedBoard() {
    static bool opened = false;
    if (opened) return;
    BoardVersionTexts versions;
    OpenBoard(versions);
    g_board_installed = 1;
    ReadAllParams();
    RecomputeResolution();
    g_units = DisplayUnits::Millimetre;
    opened = true;
}

void SampleOfEightTraces(benchmark::State& state) {
    OpenSimulatedBoard();
    UseManualClock();
    ScopeSession session;
    session.SetPeriodMs(1);
    session.SetTraces(kEightTraces);
    for (auto _ : state) {
        // The step equals the sample period, so that a sample is due at every call.
        AdvanceClock(1);
        session.OnTimer(static_cast<int64_t>(TickCount64()));
    }
    state.counters["calls"] = session.CallsPerSample();
}
BENCHMARK(SampleOfEightTraces)->Unit(benchmark::kMicrosecond);

// The same driver calls without the scope around them.
void DriverCallsOfEightTraces(benchmark::State& state) {
    OpenSimulatedBoard();
    UseManualClock();
    for (auto _ : state) {
        AdvanceClock(1);
        benchmark::DoNotOptimize(ReadAxis(0, kReadPosition | kReadLoopData));
        benchmark::DoNotOptimize(ReadAxis(1, kReadPosition | kReadLag));
        benchmark::DoNotOptimize(ReadAxis(2, kReadPosition | kReadStatus));
    }
}
BENCHMARK(DriverCallsOfEightTraces)->Unit(benchmark::kMicrosecond);

void RedrawOfEightTraces(benchmark::State& state) {
    OpenSimulatedBoard();
    UseManualClock();
    ScopeDialog dialog;
    dialog.resize(1400, 900);
    // Rows 1 and 2 stay as the dialog sets them; the factor 8 in the counter below counts them as
    // on.
    for (int row = 3; row <= 8; ++row) {
        dialog.findChild<QCheckBox*>(QStringLiteral("checkTrace%1").arg(row))->setChecked(true);
    }
    ScopeSession& session = dialog.Session();
    session.SetWindowMs(600000);  // ten minutes at 10 ms: 60 000 samples
    QBC_SetAxisPos(0, 0, 200000);
    for (int i = 0; i < 60000; ++i) {
        AdvanceClock(10);
        session.OnTimer(static_cast<int64_t>(TickCount64()));
    }
    // The clock stands still in this loop, so each pass redraws the same filled buffer.
    for (auto _ : state) {
        dialog.OnTimer();  // marks the plot as changed
        dialog.OnFrame();
    }
    state.counters["points"] = static_cast<double>(session.Buffer().Size() * 8);
}
BENCHMARK(RedrawOfEightTraces)->Unit(benchmark::kMillisecond);

void FiguresOfAStepRun(benchmark::State& state) {
    std::vector<StepSample> samples;
    for (int t = 0; t < 2000; ++t) {
        const double s = t / 1000.0;
        // A damped swing towards 1: y starts at 0, peaks near 1.37 at t = 47, and from t = 311 its
        // envelope exp(-20 s) is below the 0.002 passed on.
        const double y = 1 - std::exp(-20 * s) * std::cos(60 * s);
        samples.push_back({static_cast<double>(t), y, 1 - y, static_cast<uint8_t>(t > 300)});
    }
    for (auto _ : state) benchmark::DoNotOptimize(ComputeStepFigures(samples, 1.0, 0.002));
}
BENCHMARK(FiguresOfAStepRun)->Unit(benchmark::kMicrosecond);

// No sample is taken here, so the figure is the buffer's size once period, traces and window are
// set, for 600 000 samples of eight traces. The counter is the result, not the time, so one
// iteration is enough.
void MemoryOfTenMinutesAt1Ms(benchmark::State& state) {
    OpenSimulatedBoard();
    ScopeSession session;
    session.SetPeriodMs(1);
    session.SetTraces(kEightTraces);
    session.SetWindowMs(600000);
    for (auto _ : state) benchmark::DoNotOptimize(session.Buffer().MemoryBytes());
    state.counters["MB"] = static_cast<double>(session.Buffer().MemoryBytes()) / (1024.0 * 1024.0);
}
BENCHMARK(MemoryOfTenMinutesAt1Ms)->Iterations(1);

}  // namespace
