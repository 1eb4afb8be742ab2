/*
 * Describes the possible sides of a compare and reads their values on demand. The builders fill in
 * just what is needed to find a set and the text for the list; LoadCompareSource does the reading
 * at each call.
 */
#include "config/compare_source.h"

#include "config/history_view.h"
#include "controller/board_history.h"
#include "params/param_file.h"

CompareSource BoardSource() { return {CompareSourceKind::Board, {}, 0, 0, 0, "Board"}; }

CompareSource FileSource(const std::string& path) {
    const size_t slash = path.rfind('/');
    // "/data/old.par" gives "old.par", and a path without a slash is taken whole. The full path
    // stays in the source for reading.
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return {CompareSourceKind::File, path, 0, 0, 0, "File " + name};
}

CompareSource SnapshotSource(const HistorySnapshot& snapshot) {
    return {CompareSourceKind::Snapshot,         {}, snapshot.id, snapshot.serial, snapshot.time_ms,
            "Snapshot " + SnapshotText(snapshot)};
}

CompareSource MomentSource(uint32_t serial, int64_t time_ms) {
    return {CompareSourceKind::Moment,
            {},
            0,
            serial,
            time_ms,
            "State at " + TimeText(time_ms) + " of " + BoardText(serial)};
}

std::optional<ParamSet> LoadCompareSource(const CompareSource& source, std::string& error) {
    if (source.kind == CompareSourceKind::Board) {
        ParamSet set = ReadBoardSet();
        // A board that returned even one value passes; the error is for a set with no value at
        // all.
        if (set.present.none()) {
            error = "The board does not answer.";
            return std::nullopt;
        }
        return set;
    }
    if (source.kind == CompareSourceKind::File) return ReadParamSetFile(source.path, error);
    // Snapshots and moments both come from the history database, so one test serves them both.
    HistoryDb* db = OpenHistory();
    if (db == nullptr) {
        error = "The history cannot be opened: " + HistoryProblem();
        return std::nullopt;
    }
    if (source.kind == CompareSourceKind::Moment) {
        return db->StateAt(source.serial, source.time_ms, error);
    }
    std::optional<ParamSet> set = db->SnapshotSet(source.snapshot_id);
    if (!set) error = "The snapshot cannot be read.";
    return set;
}
