/*
 * Keeps board changes and whole snapshots in one SQLite database and rebuilds a board's values at
 * a past moment from the two. Open brings the schema up to date before it hands out the object, so
 * the other methods can rely on the tables. Each snapshot stores the highest change id present
 * when it was taken, and StateAt uses that id to pick the changes to replay or undo. Prune deletes
 * changes by the same id, keeps the snapshots, and notes for each pruned board the time before
 * which StateAt must refuse.
 */
#include "controller/history_db.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace {

// A history write must never hold up a board write for long: another
// stagetune process of the same user (the command-line tool) holds the
// write lock for a few microseconds at a time, so a short wait suffices.
constexpr int kBusyWaitMs = 5;

// Schema steps: entry n brings a database of version n to version n + 1.
// A new version appends a step; files of every older version are migrated
// on open, inside one transaction.
constexpr std::array<const char*, HistoryDb::kSchemaVersion> kMigrations = {{
    "CREATE TABLE changes(id INTEGER PRIMARY KEY, serial INTEGER NOT NULL,"
    " time_ms INTEGER NOT NULL, item INTEGER NOT NULL, old_value INTEGER NOT NULL,"
    " new_value INTEGER NOT NULL, source TEXT NOT NULL);"
    "CREATE INDEX changes_by_board ON changes(serial, time_ms);"
    "CREATE TABLE snapshots(id INTEGER PRIMARY KEY, serial INTEGER NOT NULL,"
    " time_ms INTEGER NOT NULL, reason TEXT NOT NULL, last_change INTEGER NOT NULL,"
    " versions TEXT NOT NULL, slots BLOB NOT NULL);"
    "CREATE INDEX snapshots_by_board ON snapshots(serial, time_ms);"
    "CREATE TABLE pruned(serial INTEGER PRIMARY KEY, before_ms INTEGER NOT NULL);",
}};

// One prepared statement for one call; finalised when it goes.
class Statement {
public:
    // A failed prepare leaves a null statement. The bind calls then merely return an error and
    // Step answers SQLITE_MISUSE, so callers can chain their binds and check Step alone.
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    explicit operator bool() const { return stmt_ != nullptr; }
    sqlite3_stmt* get() const { return stmt_; }
    Statement& Bind(int index, int64_t value) {
        sqlite3_bind_int64(stmt_, index, value);
        return *this;
    }
    // No value is bound as NULL, which the query in Changes takes as no filter on the item.
    Statement& Bind(int index, const std::optional<int>& value) {
        if (value) return Bind(index, int64_t{*value});
        sqlite3_bind_null(stmt_, index);
        return *this;
    }
    Statement& Bind(int index, const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so the string may go before the statement
        // is stepped.
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    Statement& BindBlob(int index, const void* data, int size) {
        sqlite3_bind_blob(stmt_, index, data, size, SQLITE_TRANSIENT);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() { return stmt_ == nullptr ? SQLITE_MISUSE : sqlite3_step(stmt_); }
    int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::string Text(int column) const {
        const auto* text = sqlite3_column_text(stmt_, column);
        return text == nullptr ? std::string() : reinterpret_cast<const char*>(text);
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// The slots of a snapshot as a blob: 574 little-endian 32-bit values.
std::string PackSlots(const ParamSet& set) {
    std::string blob(kSetSlotCount * 4, '\0');
    for (int slot = 0; slot < kSetSlotCount; ++slot) {
        // The unsigned copy keeps all 32 bits and shifts without sign trouble: 258 is stored as 02
        // 01 00 00 and -1 as FF FF FF FF, whatever the byte order of the machine.
        const auto value = static_cast<uint32_t>(set.values[static_cast<size_t>(slot)]);
        for (int byte = 0; byte < 4; ++byte) {
            blob[static_cast<size_t>(slot * 4 + byte)] = static_cast<char>(value >> (8 * byte));
        }
    }
    return blob;
}

// A blob whose length does not match the slot count is refused before `set` is touched. The blob
// holds values only, so every slot is passed to Set.
bool UnpackSlots(const void* data, int size, ParamSet& set) {
    if (data == nullptr || size != kSetSlotCount * 4) return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (int slot = 0; slot < kSetSlotCount; ++slot) {
        uint32_t value = 0;
        for (int byte = 0; byte < 4; ++byte)
            value |= uint32_t{bytes[slot * 4 + byte]} << (8 * byte);
        set.Set(slot, static_cast<int32_t>(value));
    }
    return true;
}

// An item that has no slot in the set is skipped, so it cannot disturb the rebuilt values.
void ApplyValue(ParamSet& set, int64_t item, int64_t value) {
    const int slot = SlotOfNumber(static_cast<int>(item));
    if (slot >= 0) set.Set(slot, static_cast<int32_t>(value));
}

// An owner-only file, made before SQLite opens it: its journal files take
// the database file's permissions.
bool CreateOwnerOnly(const std::string& path, std::string& error) {
    // O_NOFOLLOW refuses a symbolic link at the end of the path. Without O_EXCL, a file that
    // another process made in the meantime is opened, not treated as an error.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    close(fd);
    return true;
}

}  // namespace

std::unique_ptr<HistoryDb> HistoryDb::Open(const std::string& path, std::string& error) {
    if (access(path.c_str(), F_OK) != 0 && !CreateOwnerOnly(path, error)) return nullptr;
    sqlite3* db = nullptr;
    // There is no SQLITE_OPEN_CREATE here, so SQLite cannot make the file itself with wider
    // permissions. SQLITE_OPEN_NOMUTEX drops the connection's own locking: two threads must not
    // use one HistoryDb at the same time.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        error = path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        // SQLite usually hands back a connection even when opening fails, and it still has to be
        // closed; closing null does nothing.
        sqlite3_close(db);
        return nullptr;
    }
    std::unique_ptr<HistoryDb> history(new HistoryDb(db));
    sqlite3_busy_timeout(db, kBusyWaitMs);
    // SQLite may fall back to opening a write-protected file read-only and still report success,
    // so this is asked separately.
    if (sqlite3_db_readonly(db, "main") == 1) {
        error = path + ": the file is read-only";
        return nullptr;
    }
    // With the WAL journal, NORMAL does not sync to disk at every commit, which keeps a record
    // quick; a power cut can lose the latest commits but does not corrupt the file.
    if (!history->Migrate() || !history->Exec("PRAGMA synchronous=NORMAL")) {
        error = path + ": " + history->error_;
        return nullptr;
    }
    return history;
}

HistoryDb::~HistoryDb() {
    // The kept statement must go first: sqlite3_close refuses to close a connection that still has
    // an open statement.
    sqlite3_finalize(insert_change_);
    sqlite3_close(db_);
}

// Returns false so that callers can write `return Fail(...)`. The message belongs to the latest
// SQLite call on this connection, so call this before making another one.
bool HistoryDb::Fail(const char* what) {
    error_ = std::string(what) + ": " + sqlite3_errmsg(db_);
    return false;
}

bool HistoryDb::Exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    error_ = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    return false;
}

bool HistoryDb::Migrate() {
    // Reading the schema version is the first read: a file that is no
    // database, or a damaged one, fails here.
    int64_t version = 0;
    {
        // The inner block finalises the statement, which ends its read before the journal mode is
        // changed.
        Statement read(db_, "PRAGMA user_version");
        if (!read || read.Step() != SQLITE_ROW) return Fail("reading the schema version");
        version = read.Int(0);
    }
    // Checked before the journal switch and the migration, so a file with a newer schema is
    // refused before either can change it.
    if (version > kSchemaVersion) {
        error_ = "written by a newer stagetune (schema " + std::to_string(version) + ")";
        return false;
    }
    {
        Statement mode(db_, "PRAGMA journal_mode=WAL");
        if (!mode || mode.Step() != SQLITE_ROW || mode.Text(0) != "wal") {
            return Fail("switching to the WAL journal");
        }
    }
    if (version == kSchemaVersion) return true;
    if (!Exec("BEGIN IMMEDIATE")) return false;
    // A new file has user_version 0, so step 0 creates the tables and the version becomes 1. On
    // failure, a ROLLBACK that succeeds leaves `error_` with the first reason.
    for (int64_t step = version; step < kSchemaVersion; ++step) {
        if (!Exec(kMigrations[static_cast<size_t>(step)])) {
            Exec("ROLLBACK");
            return false;
        }
    }
    const std::string set_version = "PRAGMA user_version=" + std::to_string(kSchemaVersion);
    if (!Exec(set_version.c_str()) || !Exec("COMMIT")) {
        Exec("ROLLBACK");
        return false;
    }
    return true;
}

bool HistoryDb::RecordChange(const HistoryChange& change) {
    // Prepared on the first change and kept for later ones. Each call binds all six values again,
    // so nothing is left over from the previous change; `change.id` is not used, as SQLite assigns
    // the id.
    if (insert_change_ == nullptr &&
        sqlite3_prepare_v3(
            db_,
            "INSERT INTO changes(serial, time_ms, item, old_value, new_value, source)"
            " VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
            -1, SQLITE_PREPARE_PERSISTENT, &insert_change_, nullptr) != SQLITE_OK) {
        insert_change_ = nullptr;
        return Fail("recording a change");
    }
    sqlite3_stmt* insert = insert_change_;
    sqlite3_bind_int64(insert, 1, change.serial);
    sqlite3_bind_int64(insert, 2, change.time_ms);
    sqlite3_bind_int64(insert, 3, change.item);
    sqlite3_bind_int64(insert, 4, change.old_value);
    sqlite3_bind_int64(insert, 5, change.new_value);
    sqlite3_bind_text(insert, 6, change.source.data(), static_cast<int>(change.source.size()),
                      SQLITE_TRANSIENT);
    const int result = sqlite3_step(insert);
    // The reset makes the statement ready for the next change, after a failure too. It repeats the
    // error of a failed step, so Fail still finds the right message.
    sqlite3_reset(insert);
    return result == SQLITE_DONE || Fail("recording a change");
}

int64_t HistoryDb::RecordSnapshot(uint32_t serial, int64_t time_ms, const std::string& reason,
                                  const ParamSet& set) {
    const std::string blob = PackSlots(set);
    // The highest change id is read inside the INSERT, so no other process can add a change
    // between the two. It covers the changes of every board, and is 0 when there are none.
    Statement insert(db_,
                     "INSERT INTO snapshots(serial, time_ms, reason, last_change, versions, slots)"
                     " VALUES(?1, ?2, ?3, (SELECT coalesce(max(id), 0) FROM changes), ?4, ?5)");
    insert.Bind(1, serial).Bind(2, time_ms).Bind(3, reason).Bind(4, set.versions);
    insert.BindBlob(5, blob.data(), static_cast<int>(blob.size()));
    if (insert.Step() != SQLITE_DONE) {
        Fail("storing a snapshot");
        return 0;
    }
    return sqlite3_last_insert_rowid(db_);
}

std::vector<HistoryChange> HistoryDb::Changes(const HistoryFilter& filter) {
    std::vector<HistoryChange> changes;
    Statement query(db_,
                    "SELECT id, serial, time_ms, item, old_value, new_value, source FROM changes"
                    " WHERE serial = ?1 AND time_ms >= ?2 AND time_ms <= ?3"
                    " AND (?4 IS NULL OR item = ?4) AND (?5 = '' OR source = ?5)"
                    " ORDER BY id DESC LIMIT ?6");
    // NULL for item and '' for source switch off their conditions, and both time limits are
    // inclusive.
    query.Bind(1, filter.serial).Bind(2, filter.from_ms).Bind(3, filter.to_ms);
    query.Bind(4, filter.item).Bind(5, filter.source).Bind(6, filter.limit);
    while (query.Step() == SQLITE_ROW) {
        changes.push_back({query.Int(0), static_cast<uint32_t>(query.Int(1)), query.Int(2),
                           static_cast<int>(query.Int(3)), static_cast<int32_t>(query.Int(4)),
                           static_cast<int32_t>(query.Int(5)), query.Text(6)});
    }
    return changes;
}

std::vector<HistorySnapshot> HistoryDb::Snapshots(uint32_t serial) {
    std::vector<HistorySnapshot> snapshots;
    // The slots are left out of the list so that it stays light; SnapshotSet loads them for one
    // id.
    Statement query(db_,
                    "SELECT id, serial, time_ms, reason FROM snapshots WHERE serial = ?1"
                    " ORDER BY time_ms DESC, id DESC");
    query.Bind(1, serial);
    while (query.Step() == SQLITE_ROW) {
        snapshots.push_back(
            {query.Int(0), static_cast<uint32_t>(query.Int(1)), query.Int(2), query.Text(3)});
    }
    return snapshots;
}

std::optional<ParamSet> HistoryDb::SnapshotSet(int64_t id) {
    Statement query(db_, "SELECT versions, slots FROM snapshots WHERE id = ?1");
    query.Bind(1, id);
    if (query.Step() != SQLITE_ROW) return std::nullopt;
    ParamSet set;
    set.versions = query.Text(0);
    // The blob pointer is valid only while the row is current, so the values are unpacked before
    // `query` goes.
    if (!UnpackSlots(sqlite3_column_blob(query.get(), 1), sqlite3_column_bytes(query.get(), 1),
                     set)) {
        return std::nullopt;
    }
    return set;
}

// Take a snapshot at time 100 with last_change 7. For moment 130, change 8 at 120 is replayed with
// its new value and change 9 at 150 is left out. For moment 50, with no earlier snapshot, change 7
// at 60 is put back to its old value and change 6 at 40 stays.
std::optional<ParamSet> HistoryDb::StateAt(uint32_t serial, int64_t time_ms, std::string& error) {
    // The lowest possible time stands for a board that was never pruned, so the check below cannot
    // refuse it.
    int64_t pruned_before = INT64_MIN;
    Statement pruned(db_, "SELECT before_ms FROM pruned WHERE serial = ?1");
    pruned.Bind(1, serial);
    if (pruned.Step() == SQLITE_ROW) pruned_before = pruned.Int(0);

    // The snapshot before the moment, else the first one after it.
    Statement before(db_,
                     "SELECT id, last_change, time_ms FROM snapshots WHERE serial = ?1"
                     " AND time_ms <= ?2 ORDER BY time_ms DESC, id DESC LIMIT 1");
    before.Bind(1, serial).Bind(2, time_ms);
    const bool forward = before.Step() == SQLITE_ROW;
    Statement after(db_,
                    "SELECT id, last_change, time_ms FROM snapshots WHERE serial = ?1"
                    " AND time_ms > ?2 ORDER BY time_ms, id LIMIT 1");
    Statement* base = &before;
    if (!forward) {
        after.Bind(1, serial).Bind(2, time_ms);
        if (after.Step() != SQLITE_ROW) {
            error = "No snapshot of this board is stored.";
            return std::nullopt;
        }
        base = &after;
    }
    // Going forward, the changes are needed from the snapshot on, so its time counts; going
    // backward, they are needed from the moment itself. A snapshot taken exactly at the pruning
    // mark still passes.
    if ((forward ? base->Int(2) : time_ms) < pruned_before) {
        error = "The changes of that time were removed to keep the history small.";
        return std::nullopt;
    }
    std::optional<ParamSet> set = SnapshotSet(base->Int(0));
    if (!set) {
        error = "The snapshot cannot be read.";
        return std::nullopt;
    }
    // Forward: the changes after the snapshot up to the moment, in order.
    // Backward: the changes after the moment up to the snapshot, undone
    // newest first.
    Statement changes(db_, forward ? "SELECT item, new_value FROM changes WHERE id > ?1"
                                     " AND serial = ?2 AND time_ms <= ?3 ORDER BY id"
                                   : "SELECT item, old_value FROM changes WHERE id <= ?1"
                                     " AND serial = ?2 AND time_ms > ?3 ORDER BY id DESC");
    // The id separates changes made before and after the snapshot even within the same
    // millisecond, where the time could not. Undoing 4 to 6 and 6 to 9 newest first sets 6, then
    // 4, so the oldest value stands at the end.
    changes.Bind(1, base->Int(1)).Bind(2, serial).Bind(3, time_ms);
    int result = SQLITE_ROW;
    while ((result = changes.Step()) == SQLITE_ROW)
        ApplyValue(*set, changes.Int(0), changes.Int(1));
    // The loop also ends on an error; a set with only part of the changes applied must not be
    // returned.
    if (result != SQLITE_DONE) {
        Fail("reading the changes");
        error = error_;
        return std::nullopt;
    }
    return set;
}

std::vector<std::string> HistoryDb::Sources(uint32_t serial) {
    std::vector<std::string> sources;
    Statement query(db_, "SELECT DISTINCT source FROM changes WHERE serial = ?1 ORDER BY 1");
    query.Bind(1, serial);
    while (query.Step() == SQLITE_ROW) sources.push_back(query.Text(0));
    return sources;
}

std::vector<uint32_t> HistoryDb::Boards() {
    std::vector<uint32_t> boards;
    // UNION drops duplicates, and a board that has snapshots but no changes is listed too.
    Statement query(db_,
                    "SELECT serial FROM changes UNION SELECT serial FROM snapshots ORDER BY 1");
    while (query.Step() == SQLITE_ROW) boards.push_back(static_cast<uint32_t>(query.Int(0)));
    return boards;
}

int64_t HistoryDb::UsedBytes() {
    // With 1000 pages of 4096 bytes and 200 of them free, this gives 3276800. Deleted rows leave
    // free pages behind, so the figure can fall while the file keeps its size.
    Statement query(db_,
                    "SELECT (page_count - freelist_count) * page_size"
                    " FROM pragma_page_count, pragma_freelist_count, pragma_page_size");
    return query.Step() == SQLITE_ROW ? query.Int(0) : 0;
}

int64_t HistoryDb::Prune(int64_t cap_bytes, int keep_snapshots) {
    if (UsedBytes() <= cap_bytes) return 0;
    // Takes the write lock at the start, so the list of boards and the deletes see the same state.
    if (!Exec("BEGIN IMMEDIATE")) return 0;
    int64_t removed = 0;
    for (const uint32_t serial : Boards()) {
        Statement kept(db_,
                       "SELECT last_change, time_ms FROM snapshots WHERE serial = ?1"
                       " ORDER BY time_ms DESC, id DESC LIMIT 1 OFFSET ?2");
        // Keeping 20 skips the 19 newest and lands on the 20th. A board with fewer snapshots gives
        // no row and keeps all its changes, even when the store is over the cap.
        kept.Bind(1, serial).Bind(2, keep_snapshots - 1);
        if (kept.Step() != SQLITE_ROW) continue;
        Statement remove(db_, "DELETE FROM changes WHERE serial = ?1 AND id <= ?2");
        remove.Bind(1, serial).Bind(2, kept.Int(0));
        if (remove.Step() != SQLITE_DONE) break;
        removed += sqlite3_changes(db_);
        // StateAt reads this mark. One row per board is enough, since a later pruning replaces the
        // earlier time.
        Statement mark(db_, "INSERT OR REPLACE INTO pruned(serial, before_ms) VALUES(?1, ?2)");
        mark.Bind(1, serial).Bind(2, kept.Int(1));
        mark.Step();
    }
    if (!Exec("COMMIT")) {
        Exec("ROLLBACK");
        return 0;
    }
    return removed;
}
