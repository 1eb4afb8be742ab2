// One tick of the main window (readouts, status, test sequences) against the
// simulated board, offscreen, beside its floor: the same driver calls and the
// one settings read the tick makes, without the window's own work. Each
// iteration advances the clock by the timer period, so the board also
// simulates 10 ms of servo time per tick.
#include <benchmark/benchmark.h>

#include <QLineEdit>
#include <string>
#include <utility>

#include "app/main_window.h"
#include "app/status_flags.h"
#include "bench/support/settings_file.h"
#include "controller/axes.h"
#include "controller/board_connection.h"
#include "controller/motion_primitives.h"
#include "controller/qbc140.h"
#include "infra/clock.h"
#include "infra/setting_keys.h"
#include "infra/widgets/dialog_kit.h"
#include "params/params.h"
#include "params/shell_state.h"
#include "sim/board_control.h"

namespace {

// The driver calls of one tick of MainTick::Run, in its order: the five
// readouts (counts, then counter status and counts again for each shown
// position), the selected axis' counts, following error and status, the
// status flags every 30 ticks, the zoom service's timeout setting and its
// presence probe. Returns the selected axis' status and error bytes.
std::pair<uint8_t, uint8_t> FloorTick(int32_t tick) {
    const int selected = g_radio_last;
    int32_t value = 0;
    for (int axis = 0; axis < kStageAxisCount; ++axis) ReadAxisCounts(axis);
    QBC_GetAxisPosValue(0, kZoomAxis, &value);
    for (int axis = 0; axis < kAxisCount; ++axis) {
        uint16_t counter = 0;
        if (AxisMotorType(axis) != kMotorTypeOpenLoopStepper) {
            QBC_GetCounterStatus(0, axis, &counter);
        }
        ReadAxisCounts(axis);
    }
    ReadAxisCounts(selected);
    QBC_GetAxisLag(0, selected, &value);
    uint8_t status = 0;
    uint8_t error = 0;
    QBC_GetAxisStatus(0, selected, &status, &error);
    if (tick % kStatusBlinkTicks == 0) benchmark::DoNotOptimize(CountStatusFlags(selected));
    benchmark::DoNotOptimize(ReadSettingInt(setting::kZoomTimeoutMs));
    benchmark::DoNotOptimize(IsQBCBoardLoaded(true));
    return {status, error};
}

// The board, the clock and the settings file as the window's start-up
// should find them.
struct TickSetUp {
    TickSetUp() {
        UseManualClock();
        sim::Board::FactoryRestart();
        WriteUsualSettingsFile();
    }
    ~TickSetUp() { RemoveSettingsFile(); }
};

struct TickFixture : TickSetUp {
    TickFixture() { window.KillTimer(); }

    void StartContinuousGoto() {
        window.findChild<QLineEdit*>("editTarget")->setText("20");
        window.OnContinuousGoto();
    }

    MainWindow window;
};

void TickIdle(benchmark::State& state) {
    TickFixture fixture;
    for (auto _ : state) {
        AdvanceClock(10);
        fixture.window.OnTimer();
    }
}
BENCHMARK(TickIdle)->Unit(benchmark::kMicrosecond);

void TickIdleFloor(benchmark::State& state) {
    TickFixture fixture;
    int32_t tick = 0;
    for (auto _ : state) {
        AdvanceClock(10);
        FloorTick(++tick);
    }
}
BENCHMARK(TickIdleFloor)->Unit(benchmark::kMicrosecond);

void TickDuringContinuousGoto(benchmark::State& state) {
    TickFixture fixture;
    fixture.StartContinuousGoto();
    for (auto _ : state) {
        AdvanceClock(10);
        fixture.window.OnTimer();
    }
    fixture.window.OnStop();
}
BENCHMARK(TickDuringContinuousGoto)->Unit(benchmark::kMicrosecond);

// The same with the goto's own calls: its step on each arrival and dwell.
void TickDuringContinuousGotoFloor(benchmark::State& state) {
    TickFixture fixture;
    fixture.StartContinuousGoto();
    ContinuousGoto& test = fixture.window.tick().continuous_goto();
    int32_t tick = 0;
    for (auto _ : state) {
        AdvanceClock(10);
        const auto [status, error] = FloorTick(++tick);
        test.Tick(g_radio_last, status, error, TickCount64());
    }
    fixture.window.OnStop();
}
BENCHMARK(TickDuringContinuousGotoFloor)->Unit(benchmark::kMicrosecond);

// What one readout's new text costs Qt (its layout in the field), beside
// the ticks: a tick during a goto writes one to three of them.
void ReadoutNewText(benchmark::State& state) {
    QLineEdit field;
    field.setReadOnly(true);
    ShowAsReadout(&field);
    int32_t counts = 0;
    for (auto _ : state) {
        counts = (counts + 7) % 1000000;
        field.setText(QString::number(counts / 10000.0, 'f', 4));
    }
}
BENCHMARK(ReadoutNewText)->Unit(benchmark::kMicrosecond);

}  // namespace
