#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controller/param_set.h"

struct sqlite3;
struct sqlite3_stmt;

// The per-user history of the boards stagetune wrote to: one SQLite
// database (WAL journal, every write one transaction) with the changes
// written to each board, keyed by its serial number, and whole snapshots
// taken before flash saves and file loads. Item numbers are parameter
// numbers 0..511 and user-data item numbers 1000..1163; user-data values
// are raw 32 bits (see ParamSet). Times are milliseconds since 1970.

struct HistoryChange {
    int64_t id = 0;
    uint32_t serial = 0;
    int64_t time_ms = 0;
    int item = 0;
    int32_t old_value = 0;
    int32_t new_value = 0;
    std::string source;
};

struct HistorySnapshot {
    int64_t id = 0;
    uint32_t serial = 0;
    int64_t time_ms = 0;
    std::string reason;
};

// Which changes to list, newest first. An empty source or no item matches
// every one.
struct HistoryFilter {
    uint32_t serial = 0;
    int64_t from_ms = INT64_MIN;
    int64_t to_ms = INT64_MAX;
    std::optional<int> item;
    std::string source;
    int limit = 5000;
};

class HistoryDb {
public:
    // The schema this program writes; older files are migrated on open.
    static constexpr int kSchemaVersion = 1;

    // Opens (creating it owner-only when missing) and checks the database.
    // Null with the reason in `error` when it cannot be used.
    static std::unique_ptr<HistoryDb> Open(const std::string& path, std::string& error);
    ~HistoryDb();
    HistoryDb(const HistoryDb&) = delete;
    HistoryDb& operator=(const HistoryDb&) = delete;

    bool RecordChange(const HistoryChange& change);
    // Stores a whole set (every slot present); its id, or 0 on failure.
    int64_t RecordSnapshot(uint32_t serial, int64_t time_ms, const std::string& reason,
                           const ParamSet& set);

    std::vector<HistoryChange> Changes(const HistoryFilter& filter);
    std::vector<HistorySnapshot> Snapshots(uint32_t serial);
    std::optional<ParamSet> SnapshotSet(int64_t id);
    // The board's state at a moment: the last snapshot before it with the
    // changes after it, or, before the first snapshot, the next snapshot
    // with the changes up to it undone. Nothing when no snapshot of the
    // board exists or the changes needed were pruned (`error` says which).
    std::optional<ParamSet> StateAt(uint32_t serial, int64_t time_ms, std::string& error);
    // The sources of a board's changes, in alphabetical order.
    std::vector<std::string> Sources(uint32_t serial);
    // Serial numbers with a change or a snapshot, ascending.
    std::vector<uint32_t> Boards();

    // Bytes in use (the file less its free pages).
    int64_t UsedBytes();
    // When more than `cap_bytes` are in use, removes each board's changes
    // older than its `keep_snapshots`-th newest snapshot. Returns how many
    // changes went.
    int64_t Prune(int64_t cap_bytes, int keep_snapshots);

    // Why the last call failed.
    const std::string& error() const { return error_; }

private:
    explicit HistoryDb(sqlite3* db) : db_(db) {}
    bool Exec(const char* sql);
    bool Migrate();
    bool Fail(const char* what);

    sqlite3* db_;
    std::string error_;
    sqlite3_stmt* insert_change_ = nullptr;
};
