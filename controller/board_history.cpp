/*
 * Records board parameter changes and snapshots of the whole parameter set in a local store, filed
 * under the board's serial number. The functions share g_history: SetHistoryBoard has to name a
 * board before RecordBoardWrite or TakeHistorySnapshot do anything, and OpenHistory opens the
 * store when it is first needed. A store that cannot be opened ends recording for the run. Changes
 * also carry a source text, picked from the open HistorySource scope, the window or a default.
 */
#include "controller/board_history.h"

#include <chrono>
#include <cstdlib>
#include <memory>

#include "controller/param_set.h"
#include "infra/log_channel.h"
#include "infra/paths.h"
#include "infra/process_state.h"
#include "infra/setting_keys.h"

namespace {

// How often (in records) the store's size is checked against its cap.
constexpr int kRecordsPerSizeCheck = 256;
constexpr int64_t kBytesPerMegabyte = 1024 * 1024;

int64_t RealNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

struct HistoryState {
    std::unique_ptr<HistoryDb> db;
    bool given_up = false;  // the store could not be opened: not tried again this run
    std::string problem;
    std::optional<uint32_t> board;
    std::string scope_source;  // of the outermost scope
    int scope_depth = 0;
    std::string window_source;
    int records_since_size_check = 0;
    HistoryClock clock = &RealNowMs;
};

HistoryState g_history;

// The first failure is logged and kept; later ones would only repeat it.
void ReportFailure(const std::string& what) {
    if (!g_history.problem.empty()) return;
    g_history.problem = what;
    g_log << "History not stored: " << what << "\n";
}

// A cap of zero or less switches pruning off; a cap of 50 becomes 52428800 bytes.
void PruneWhenTooLarge(HistoryDb& db) {
    const int64_t cap_mb = ReadSettingInt(setting::kHistoryMaxMB);
    if (cap_mb <= 0) return;
    const int64_t removed = db.Prune(cap_mb * kBytesPerMegabyte, kHistoryKeptSnapshots);
    if (removed > 0) {
        g_log << "History: removed " << removed << " changes older than the last "
              << kHistoryKeptSnapshots << " snapshots of their board, the history passed " << cap_mb
              << " MB\n";
    }
}

// Spares a size check per record: the 256th record since the last check triggers the next one and
// the count starts over.
void CountRecord(HistoryDb& db) {
    if (++g_history.records_since_size_check < kRecordsPerSizeCheck) return;
    g_history.records_since_size_check = 0;
    PruneWhenTooLarge(db);
}

}  // namespace

// In nested scopes the outermost names the source. If scope A opens scope B, B merely raises the
// depth to 2, and changes are still filed under A.
HistorySource::HistorySource(const std::string& source) : outermost_(g_history.scope_depth == 0) {
    if (outermost_) g_history.scope_source = source;
    ++g_history.scope_depth;
}

HistorySource::~HistorySource() {
    --g_history.scope_depth;
    if (outermost_) g_history.scope_source.clear();
}

void SetHistoryWindowSource(const std::string& source) { g_history.window_source = source; }

std::string CurrentHistorySource() {
    if (g_history.scope_depth > 0) return g_history.scope_source;
    if (!g_history.window_source.empty()) return g_history.window_source;
    return kSourceProgram;
}

void SetHistoryBoard(uint32_t serial) { g_history.board = serial; }
std::optional<uint32_t> HistoryBoard() { return g_history.board; }

bool IsHistoryRecording() { return g_history.board.has_value() && !g_history.given_up; }

// A relative XDG_DATA_HOME or HOME counts as unset. With HOME=/home/user and no XDG_DATA_HOME the
// result is /home/user/.local/share/stagetune/history.sqlite; with neither it is empty, which
// OpenHistory treats as a failure.
std::string HistoryPath() {
    std::string base;
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home != nullptr && data_home[0] == '/') {
        base = data_home;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        base = std::string(home) + "/.local/share";
    }
    if (base.empty()) return {};
    return base + "/stagetune/history.sqlite";
}

HistoryDb* OpenHistory() {
    if (g_history.db) return g_history.db.get();
    if (g_history.given_up) return nullptr;
    const std::string path = HistoryPath();
    std::string error = "no home folder is known for " + path;
    if (!path.empty()) {
        const std::string folder = path.substr(0, path.rfind('/'));
        if (MakeFolders(folder, 0700)) {
            g_history.db = HistoryDb::Open(path, error);
        } else {
            error = "the folder " + folder + " cannot be made";
        }
    }
    if (!g_history.db) {
        // Without this flag each later record would try the folder and the file again.
        g_history.given_up = true;
        ReportFailure(error);
        return nullptr;
    }
    PruneWhenTooLarge(*g_history.db);
    return g_history.db.get();
}

std::string HistoryProblem() { return g_history.problem; }

bool RecordBoardChange(uint32_t serial, int item, int32_t old_value, int32_t new_value,
                       const std::string& source) {
    HistoryDb* db = OpenHistory();
    if (db == nullptr) return false;
    if (!db->RecordChange({0, serial, HistoryNowMs(), item, old_value, new_value, source})) {
        ReportFailure(db->error());
        return false;
    }
    CountRecord(*db);
    return true;
}

// The result of the recording is dropped, so a store that fails is not reported to the caller.
void RecordBoardWrite(int item, int32_t old_value, int32_t new_value) {
    if (!IsHistoryRecording() || old_value == new_value) return;
    RecordBoardChange(*g_history.board, item, old_value, new_value, CurrentHistorySource());
}

void TakeHistorySnapshot(const std::string& reason) {
    if (!IsHistoryRecording()) return;
    HistoryDb* db = OpenHistory();
    if (db == nullptr) return;
    const ParamSet set = ReadBoardSet();
    // A set with gaps could pass for a complete picture of the board, so a partial read is not
    // stored.
    if (set.present.count() != kSetSlotCount) return;  // the board did not answer
    if (db->RecordSnapshot(*g_history.board, HistoryNowMs(), reason, set) == 0) {
        ReportFailure(db->error());
    }
}

void SetHistoryClock(HistoryClock clock) { g_history.clock = clock ? clock : &RealNowMs; }
int64_t HistoryNowMs() { return g_history.clock(); }

// Also drops the open store, the board and a clock given to SetHistoryClock. No HistorySource may
// be alive across it: the depth restarts at 0 and that scope's destructor would take it to -1.
void InitBoardHistory() { g_history = HistoryState{}; }

REGISTER_PROCESS_STATE(InitBoardHistory);
