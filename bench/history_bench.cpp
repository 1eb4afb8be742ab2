// Cost of the board history and the compare: comparing two whole sets
// (512 parameters and the 62 user-data items, converted for display),
// recording one change (one transaction in the WAL journal), an "Apply" of
// 40 changed parameters on the simulated board without and with the history
// (argument 0 and 1), and rebuilding the board's state at a moment of a
// history of 100 000 changes and 200 snapshots.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench/support/bench_main.h"
#include "config/param_compare.h"
#include "controller/board_history.h"
#include "controller/history_db.h"
#include "controller/param_mirror.h"
#include "controller/param_set.h"

namespace {

constexpr uint32_t kSerial = 4711;
constexpr int kChanges = 100000;
constexpr int kSnapshots = 200;
constexpr int64_t kStartMs = 1'800'000'000'000;

// Slots whose number divides by 3 are the same for every offset, the others move by one or two
// times it: between offsets 0 and 1 slot 4 goes from 28 to 29, slot 5 from 35 to 37, and slot 6
// stays at 42. The compare thus meets equal and unequal values.
ParamSet FullSet(int32_t offset) {
    ParamSet set;
    for (int slot = 0; slot < kSetSlotCount; ++slot) set.Set(slot, slot * 7 + offset * (slot % 3));
    set.Set(AxisParam(kParamCountsPerMm, 0), 1000);
    return set;
}

// Deletes the database together with its -wal and -shm files, since a journal left behind would
// not belong to the new database. Each repetition thus starts empty; no connection to the same
// name may still be open.
std::string Scratch(const char* name) {
    const std::string path = std::filesystem::path(HistoryPath()).parent_path() / name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
    return path;
}

void BM_CompareTwoFullSets(benchmark::State& state) {
    const ParamSet a = FullSet(0), b = FullSet(1);
    for (auto _ : state) {
        std::vector<CompareRow> rows = CompareSets(a, b, DisplayUnits::Millimetre);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_CompareTwoFullSets)->Unit(benchmark::kMicrosecond);

void BM_RecordOneChange(benchmark::State& state) {
    std::string error;
    std::unique_ptr<HistoryDb> db = HistoryDb::Open(Scratch("record.sqlite"), error);
    if (!db) {
        state.SkipWithError(error.c_str());
        return;
    }
    int32_t value = 0;
    for (auto _ : state) {
        // Each old value is the new value of the change before, 1 ms later: 0 to 1, then 1 to 2.
        const bool stored =
            db->RecordChange({0, kSerial, kStartMs + value, 50, value, value + 1, "Apply"});
        benchmark::DoNotOptimize(stored);
        ++value;
    }
}
BENCHMARK(BM_RecordOneChange)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

void BM_ApplyFortyChangedParams(benchmark::State& state) {
    const std::optional<uint32_t> board = HistoryBoard();
    InitBoardHistory();
    if (state.range(0) != 0 && board) SetHistoryBoard(*board);
    ReadAllParams();
    constexpr int kFirst = 300, kCount = 40;  // parameters no test sequence reads
    for (auto _ : state) {
        // Flipping the lowest bit makes all 40 values differ from the board on every pass, 6 to 7
        // and back to 6, so no pass turns into a nothing-changed one.
        for (int number = kFirst; number < kFirst + kCount; ++number) g_params[number] ^= 1;
        HistorySource source(kSourceApply);
        WriteChangedParams();
    }
    if (board) SetHistoryBoard(*board);
}
BENCHMARK(BM_ApplyFortyChangedParams)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

std::unique_ptr<HistoryDb> LargeHistory() {
    std::string error;
    std::unique_ptr<HistoryDb> db = HistoryDb::Open(Scratch("large.sqlite"), error);
    if (!db) return nullptr;
    const ParamSet base = FullSet(0);
    const int per_snapshot = kChanges / kSnapshots;
    int64_t time = kStartMs;
    for (int snapshot = 0; snapshot < kSnapshots; ++snapshot) {
        db->RecordSnapshot(kSerial, time += 1000, "Save To Flash", base);
        for (int i = 0; i < per_snapshot; ++i) {
            // 7 and 512 share no factor, so the 500 changes after one snapshot hit 500 different
            // parameters: for snapshot 1 they start at 31, and i = 69 wraps from 514 to 2.
            const int item = (snapshot * 31 + i * 7) % kParamCount;
            db->RecordChange({0, kSerial, time += 1000, item, i, i + 1, "Apply"});
        }
    }
    return db;
}

void BM_StateAtAMomentOfALargeHistory(benchmark::State& state) {
    // Static, because the library may call this function several times to find its iteration
    // count, and the history is to be built only once.
    static std::unique_ptr<HistoryDb> db = LargeHistory();
    if (!db) {
        state.SkipWithError("the history could not be made");
        return;
    }
    // The moment just before a snapshot: the most changes to replay.
    const int64_t span_ms = int64_t{kChanges / kSnapshots + 1} * 1000;
    // A snapshot and its changes span 501 s, so this is kStartMs + 50 099 999: after snapshot 99
    // at + 49 600 000 and 499 of its 500 changes, the last of which comes at + 50 100 000.
    const int64_t moment = kStartMs + span_ms * (kSnapshots / 2) - 1;
    std::string error;
    for (auto _ : state) {
        std::optional<ParamSet> set = db->StateAt(kSerial, moment, error);
        if (!set) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(set);
    }
}
BENCHMARK(BM_StateAtAMomentOfALargeHistory)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarksInScratch(argc, argv, true); }
