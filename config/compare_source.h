#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "controller/history_db.h"
#include "controller/param_set.h"

// What one side of a compare shows.
enum class CompareSourceKind : uint8_t { Board, File, Snapshot, Moment };
struct CompareSource {
    CompareSourceKind kind = CompareSourceKind::Board;
    std::string path;         // File
    int64_t snapshot_id = 0;  // Snapshot
    uint32_t serial = 0;      // Moment: the board of the history
    int64_t time_ms = 0;      // Moment
    std::string text;         // as the side's list shows it

    bool operator==(const CompareSource&) const = default;
};
CompareSource BoardSource();
CompareSource FileSource(const std::string& path);
CompareSource SnapshotSource(const HistorySnapshot& snapshot);
CompareSource MomentSource(uint32_t serial, int64_t time_ms);
// The side's set: the board read now, the file as the reader sees it, the
// stored snapshot, or the history's state of the board at the moment.
// Nothing, with the reason, when it cannot be had.
std::optional<ParamSet> LoadCompareSource(const CompareSource& source, std::string& error);
