// The board history's subcommands: history and restore.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/board_commands.h"
#include "config/compare_source.h"
#include "config/history_view.h"
#include "config/param_compare.h"
#include "controller/board_history.h"
#include "controller/history_db.h"
#include "params/typed_value.h"
#include "params/units.h"
#include "tools/cli/cli_board.h"
#include "tools/cli/cli_commands.h"
#include "tools/cli/cli_values.h"

namespace {

constexpr const char* kTimeForm = "YYYY-MM-DD HH:MM[:SS]";

// "12345" or "0x3039".
std::optional<uint32_t> ReadSerial(const std::string& text) {
    // The prefix chooses the base: 3039 is read as decimal, and only 0x3039 means the board 12345.
    if (text.starts_with("0x") || text.starts_with("0X")) return ReadTypedHex(text, UINT32_MAX);
    return TypedUint32(text);
}

Refusal CheckHistoryRequest(const HistoryRequest& request, HistoryFilter& filter,
                            std::optional<uint32_t>& board) {
    if (!request.since.empty()) {
        // The time form reads to the last millisecond of the second or the
        // minute typed; from its first millisecond on, a minute is read as
        // its second 0.
        std::optional<int64_t> since = ParseTimeText(request.since + ":00");
        // Typed as 10:20, the first try reads 10:20:00 and succeeds. Typed as 10:20:30, it would
        // read 10:20:30:00, which is no time, so the text is tried again as it was typed.
        if (!since) since = ParseTimeText(request.since);
        if (!since) {
            return {"--since " + request.since + ": not a time (" + std::string(kTimeForm) + ")"};
        }
        // Goes back from the last millisecond of the second to its first: 10:20:00.999 becomes
        // 10:20:00.000, so entries made within that second are included.
        filter.from_ms = *since - 999;
    }
    if (!request.board.empty()) {
        board = ReadSerial(request.board);
        if (!board) return {"--board " + request.board + ": not a serial number"};
    }
    return {};
}

// The history as it is stored; an empty one when no program wrote any.
std::unique_ptr<HistoryDb> OpenStoredHistory(std::string& error) {
    // Null with an empty error means there is no history yet; null with an error text means that
    // opening failed. RunHistory needs the difference: the first gives empty lists, the second a
    // refusal.
    if (!std::filesystem::exists(HistoryPath())) return nullptr;
    return HistoryDb::Open(HistoryPath(), error);
}

void AddChanges(HistoryDb& db, uint32_t serial, HistoryFilter filter, Outcome& outcome) {
    // The filter is a copy, so the serial set here does not carry over to the caller's filter for
    // the next board.
    filter.serial = serial;
    for (const HistoryChange& change : db.Changes(filter)) {
        const ChangeTexts texts = TextsOf(change);
        Json item = {{"time", texts.time}, {"time_ms", change.time_ms}, {"board", serial}};
        // A save to flash concerns no single parameter: "param" is null, "flash_save" marks the
        // entry, and the old and new values are left out of the JSON. The text row keeps its usual
        // columns.
        if (change.item == kHistoryFlashSave) {
            item["param"] = nullptr;
            item["flash_save"] = true;
        } else {
            item["param"] = texts.number;
            item["name"] = texts.name;
            item["old"] = change.old_value;
            item["new"] = change.new_value;
        }
        item["source"] = change.source;
        outcome.json["changes"].push_back(std::move(item));
        outcome.rows.push_back({texts.time, BoardText(serial), texts.number, texts.old_value,
                                texts.new_value, texts.name.empty() ? "-" : texts.name,
                                change.source});
    }
}

void AddSnapshots(HistoryDb& db, uint32_t serial, int64_t from_ms, Outcome& outcome) {
    for (const HistorySnapshot& snapshot : db.Snapshots(serial)) {
        // Snapshots takes no time limit, so --since is applied here. A snapshot made exactly at
        // the limit is kept.
        if (snapshot.time_ms < from_ms) continue;
        outcome.json["snapshots"].push_back({{"id", snapshot.id},
                                             {"time", TimeText(snapshot.time_ms)},
                                             {"time_ms", snapshot.time_ms},
                                             {"board", serial},
                                             {"reason", snapshot.reason}});
        outcome.rows.push_back({"Snapshot " + std::to_string(snapshot.id),
                                TimeText(snapshot.time_ms), BoardText(serial), snapshot.reason});
    }
}

// A stored snapshot by its number.
std::optional<HistorySnapshot> FindSnapshot(HistoryDb& db, int64_t id) {
    // Snapshots are listed per board, so finding one by its number alone means going through the
    // boards until it turns up.
    for (const uint32_t serial : db.Boards()) {
        for (const HistorySnapshot& snapshot : db.Snapshots(serial)) {
            if (snapshot.id == id) return snapshot;
        }
    }
    return std::nullopt;
}

// The snapshot's set, when it is of the connected board.
std::optional<Outcome> SnapshotToRestore(const std::string& text, ParamSet& set, int64_t& id_out) {
    const std::optional<uint32_t> id = TypedUint32(text);
    // TypedUint32 may accept 0, but it is refused here along with text that is no number.
    if (!id || *id == 0) return Failure(kExitRefused, text + ": not a snapshot number");
    std::string error;
    const std::unique_ptr<HistoryDb> db = OpenStoredHistory(error);
    const std::optional<HistorySnapshot> snapshot = db ? FindSnapshot(*db, *id) : std::nullopt;
    if (!snapshot) return Failure(kExitRefused, "snapshot " + text + ": no such snapshot");
    // Keeps one board's values from being written to another. It compares with the connected
    // board, so RunRestore has to open its session before it calls this.
    if (snapshot->serial != HistoryBoard()) {
        return Failure(kExitRefused, "snapshot " + text + ": of " + BoardText(snapshot->serial) +
                                         ", not of the board connected");
    }
    std::optional<ParamSet> stored = LoadCompareSource(SnapshotSource(*snapshot), error);
    if (!stored) return Failure(kExitRefused, "snapshot " + text + ": " + error);
    // The outputs are set only after the last check, so a refusal leaves the caller's set and
    // number as they were.
    set = *stored;
    id_out = *id;
    return std::nullopt;
}

}  // namespace

Outcome RunHistory(const HistoryRequest& request) {
    HistoryFilter filter;
    std::optional<uint32_t> board;
    // The request is checked before the history is opened, so a mistyped option is reported even
    // where there is no history.
    if (Refusal refusal = CheckHistoryRequest(request, filter, board)) return Refused(refusal);
    Outcome outcome;
    outcome.json["changes"] = Json::array();
    outcome.json["snapshots"] = Json::array();
    std::string error;
    const std::unique_ptr<HistoryDb> db = OpenStoredHistory(error);
    if (!db) {
        if (!error.empty()) return Failure(kExitRefused, HistoryPath() + ": " + error);
        return outcome;
    }
    // With --board only that serial is gone through; without it, every board the history knows.
    const std::vector<uint32_t> boards = board ? std::vector{*board} : db->Boards();
    // Two passes over the boards put the changes of all of them ahead of the first snapshot.
    // Within each pass the entries stay grouped by board.
    for (const uint32_t serial : boards) AddChanges(*db, serial, filter, outcome);
    // Marks where the changes end. The blank row goes in at this index, and only when there are
    // rows on both sides of it.
    const size_t change_rows = outcome.rows.size();
    for (const uint32_t serial : boards) AddSnapshots(*db, serial, filter.from_ms, outcome);
    // A blank row between the changes and the snapshots.
    if (change_rows > 0 && outcome.rows.size() > change_rows) {
        outcome.rows.insert(outcome.rows.begin() + static_cast<long>(change_rows), TextRow{});
    }
    return outcome;
}

Outcome RunRestore(const CommonOptions& options, const RestoreRequest& request) {
    // Opened before the snapshot is looked up, because the lookup compares the snapshot's serial
    // with the connected board's.
    BoardSession board(Access::Write, options.force);
    if (board.failure()) return *board.failure();
    ParamSet snapshot;
    int64_t id = 0;
    if (std::optional<Outcome> refusal = SnapshotToRestore(request.snapshot, snapshot, id)) {
        return *refusal;
    }
    // The window's Restore: every value that differs from the board now.
    const std::vector<CompareRow> rows =
        FilterRows(CompareSets(snapshot, ReadBoardSet(), DisplayUnits::AsStored), {});
    // The snapshot is side A of the comparison, so its values are the ones written. The rows were
    // made before this write and still hold the board's former values, which the outcome below
    // reports as "old".
    WriteToBoard(WritesOfSideA(rows), kSourceRestore);
    // Runs even when no value differed, so --flash saves the board's present values in that case
    // too.
    if (request.flash && !WriteParamsAndSaveToFlash()) return NoBoard();
    Outcome outcome;
    outcome.json["snapshot"] = id;
    outcome.json["written"] = Json::array();
    for (const CompareRow& row : rows) {
        // A row without a side A value is something the snapshot does not hold; there is nothing
        // to write back, so it is not listed as written.
        if (!row.raw_a) continue;
        outcome.json["written"].push_back({{"param", NumberText(row.number)},
                                           {"old", row.raw_b ? Json(*row.raw_b) : Json(nullptr)},
                                           {"new", *row.raw_a}});
        outcome.rows.push_back({NumberText(row.number), row.shown_b.empty() ? "-" : row.shown_b,
                                row.shown_a, row.name});
    }
    outcome.json["flash"] = request.flash;
    // Has to come before the flash row is added: with that row in place the list would no longer
    // be empty, and a restore that changed nothing would not say so.
    if (outcome.rows.empty()) outcome.rows.push_back({kNothingToRestoreText});
    if (request.flash) outcome.rows.push_back({"Saved to flash"});
    return outcome;
}
