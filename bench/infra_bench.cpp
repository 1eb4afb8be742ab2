// Costs of the infrastructure on the hot paths: a log write with nobody
// watching (it stays in every timer handler), a logged line with a viewer
// taking the text out, an uncontended named lock, and a settings read (the
// settings are read at the moment of use, never cached).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/support/bench_main.h"
#include "infra/log_channel.h"
#include "infra/named_lock.h"
#include "infra/settings.h"
#include "tools/brvlog/log_viewer.h"

namespace {

// One write call with nobody watching.
void BM_LogWriteWithoutViewer(benchmark::State& state) {
    for (auto _ : state) {
        g_log << "Moving from 3 to 4\n";
    }
}
BENCHMARK(BM_LogWriteWithoutViewer);

// A line of five pieces with nobody watching: five presence tests.
void BM_LogLineWithoutViewer(benchmark::State& state) {
    for (auto _ : state) {
        g_log << "Moving from " << 3 << " to " << 4 << "\n";
    }
}
BENCHMARK(BM_LogLineWithoutViewer);

// One line, as the system builds it: text, number, text, number, line feed.
// The viewer runs its own threads, as the brvlog program does.
void BM_LogLineWithViewer(benchmark::State& state) {
    LogViewer viewer;
    if (!viewer.Open()) {
        state.SkipWithError("the viewer cannot be opened");
        return;
    }
    size_t received = 0;
    viewer.Start([&received](const std::string&) { ++received; });
    for (auto _ : state) {
        g_log << "Setting param " << 100 << " to " << 20 << "\n";
    }
    viewer.Stop();
    state.counters["received"] = static_cast<double>(received);
}
BENCHMARK(BM_LogLineWithViewer);

void BM_NamedLockAcquireRelease(benchmark::State& state) {
    NamedLock lock;
    if (!lock.Acquire("UFC_LOCK", 0)) {
        state.SkipWithError("the lock cannot be opened");
        return;
    }
    lock.Release();
    for (auto _ : state) {
        lock.Acquire("UFC_LOCK", 1000);
        lock.Release();
    }
}
BENCHMARK(BM_NamedLockAcquireRelease);

// One integer read from a settings file of the usual size.
void BM_ReadSettingInt(benchmark::State& state) {
    std::string folder = std::filesystem::path(GetSettingsPath()).parent_path().string();
    std::filesystem::create_directories(folder);
    const char* keys[] = {"DontKillLamps",       "UserOutputFormat", "BrevantTester",
                          "CreateZoomLogThread", "GotoBackToZero",   "ZoomType",
                          "LogAutoHomeStates",   "ReturnToHomePos",  "LUX_140"};
    for (const char* key : keys) WriteSetting(key, "1");
    WriteIniString(GetSettingsPath(), "zoom", "timeout_ms", "15000");
    WriteIniString(GetSettingsPath(), "Lights", "Comm Port", "2");
    WriteIniString(GetSettingsPath(), "CNC", "CheckSoftwareLimitErrors", "1");
    int value = 0;
    for (auto _ : state) {
        value = ReadSettingInt("zoom", "timeout_ms", "30000");
        benchmark::DoNotOptimize(value);
    }
    if (value != 15000) state.SkipWithError("the setting was not read back");
}
BENCHMARK(BM_ReadSettingInt);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarksInScratch(argc, argv, false); }
