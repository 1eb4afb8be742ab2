// Costs of the infrastructure on the hot paths: a log write with nobody
// watching (it stays in every timer handler; a line costs no more than with
// a viewer), a logged line with a viewer taking the text out and with a
// viewer that takes nothing, an uncontended named lock, and settings reads
// (read at the moment of use, served from the last parse while the file is
// unchanged: at most three times one stat of the file, measured beside it).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/support/bench_main.h"
#include "bench/support/settings_file.h"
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

// A line of five pieces with nobody watching, in a process that never saw a
// viewer: one look at the viewer's socket, the rest of the line dropped.
// Registered before any benchmark that opens a viewer.
void BM_LogLineWithoutViewer(benchmark::State& state) {
    for (auto _ : state) {
        g_log << "Setting param " << 100 << " to " << 20 << "\n";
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

// A line of five pieces after the viewer closed: the event the viewer kept
// tells that none runs, without a system call.
void BM_LogLineAfterViewerLeft(benchmark::State& state) {
    {
        LogViewer viewer;
        if (!viewer.Open()) {
            state.SkipWithError("the viewer cannot be opened");
            return;
        }
        g_log << "seen once\n";
    }
    for (auto _ : state) {
        g_log << "Setting param " << 100 << " to " << 20 << "\n";
    }
}
BENCHMARK(BM_LogLineAfterViewerLeft);

// One line with a viewer that takes nothing (stopped with Ctrl+Z, or paused
// at the end of a pipe). The first overflow flush waits out its budget; after
// that stall every line should cost about what it costs with no viewer.
void BM_LogLineWithStoppedViewer(benchmark::State& state) {
    LogViewer viewer;
    if (!viewer.Open()) {
        state.SkipWithError("the viewer cannot be opened");
        return;
    }
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    bool stalled = false;
    for (int i = 0; i < 100000 && !stalled; ++i) {
        const auto before = Clock::now();
        g_log << "Setting param " << 100 << " to " << 20 << "\n";
        stalled = Clock::now() - before > std::chrono::milliseconds(500);
    }
    if (!stalled) {
        state.SkipWithError("the stopped viewer never stalled a flush");
        return;
    }
    state.counters["first_stall_s"] = std::chrono::duration<double>(Clock::now() - start).count();
    for (auto _ : state) {
        g_log << "Setting param " << 100 << " to " << 20 << "\n";
    }
}
BENCHMARK(BM_LogLineWithStoppedViewer);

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

// One integer read: from a settings file of the usual size that has not
// changed for a while (one stat of the file, then the last parse), or with
// no file yet, as on a new user's first run (a stat of the file and one of
// its folder).
void BM_ReadSettingInt(benchmark::State& state, bool with_file) {
    if (with_file) {
        WriteUsualSettingsFile();
    } else {
        RemoveSettingsFile();
    }
    int value = 0;
    for (auto _ : state) {
        value = ReadSettingInt("zoom", "timeout_ms", "12345");
        benchmark::DoNotOptimize(value);
    }
    if (value != (with_file ? 30000 : 12345)) state.SkipWithError("a wrong value was read");
    RemoveSettingsFile();
}
BENCHMARK_CAPTURE(BM_ReadSettingInt, unchanged_file, true);
BENCHMARK_CAPTURE(BM_ReadSettingInt, no_file, false);

// The floor of the read above: one stat of the same file.
void BM_StatSettingsFile(benchmark::State& state) {
    WriteUsualSettingsFile();
    const std::string path = GetSettingsPath();
    struct stat info;
    for (auto _ : state) {
        benchmark::DoNotOptimize(stat(path.c_str(), &info));
    }
    RemoveSettingsFile();
}
BENCHMARK(BM_StatSettingsFile);

// One integer read from a settings file of 100 MB (machine builders' notes
// and a few thousand keys) that has not changed for a while: served from the
// last parse, not read in full at every use.
void BM_ReadSettingIntFromLargeFile(benchmark::State& state) {
    const std::string path = GetSettingsPath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        const std::string note(1000, 'n');
        for (int i = 0; i < 100000; ++i) {
            if (i % 25 == 0) file << "[section " << i << "]\nkey" << i << "=" << i << "\n";
            file << note << "\n";
        }
        file << "[zoom]\ntimeout_ms=15000\n";
    }
    const timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, path.c_str(), long_ago, 0);
    int value = ReadSettingInt("zoom", "timeout_ms", "30000");  // the one full read
    for (auto _ : state) {
        value = ReadSettingInt("zoom", "timeout_ms", "30000");
        benchmark::DoNotOptimize(value);
    }
    if (value != 15000) state.SkipWithError("the setting was not read back");
    std::filesystem::remove(path);
}
BENCHMARK(BM_ReadSettingIntFromLargeFile);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarksInScratch(argc, argv, false); }
