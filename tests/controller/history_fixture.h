#pragma once

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "controller/board_history.h"
#include "tests/support/board_test.h"

// Runs one statement on the history file through a connection of its own.
inline int RunSql(const std::string& sql) {
    std::filesystem::create_directories(std::filesystem::path(HistoryPath()).parent_path());
    sqlite3* db = nullptr;
    sqlite3_open(HistoryPath().c_str(), &db);
    const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return result;
}

// The first column of the first row of a query on the history file, as
// text ("" when there is none).
inline std::string QueryOne(const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(HistoryPath().c_str(), &db);
    sqlite3_stmt* query = nullptr;
    std::string value;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &query, nullptr) == SQLITE_OK &&
        sqlite3_step(query) == SQLITE_ROW && sqlite3_column_text(query, 0) != nullptr) {
        value = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    return value;
}

// A child process with a connection of its own to the history, inside a
// transaction opened with `begin`; it tells `ready_fd` one byte once `work`
// has reached the point to be tested (work calls `tell`), and ends when
// `work` returns.
inline pid_t StartChildInTransaction(
    const char* begin, int ready_fd,
    const std::function<void(sqlite3*, const std::function<void()>&)>& work) {
    const pid_t child = fork();
    if (child != 0) return child;
    sqlite3* db = nullptr;
    sqlite3_open(HistoryPath().c_str(), &db);
    sqlite3_exec(db, begin, nullptr, nullptr, nullptr);
    work(db, [ready_fd] {
        const char byte = 1;
        (void)!write(ready_fd, &byte, 1);
    });
    _exit(0);
}

// The board opened as at start-up with an empty history on a clock of the
// test's own (a second per tick, starting at a fixed moment).
class HistoryTest : public BoardTest {
protected:
    static constexpr int64_t kStartMs = 1'800'000'000'000;

    void SetUp() override {
        BoardTest::SetUp();
        RemoveHistoryFiles();
        now_ms = kStartMs;
        SetHistoryClock([] { return now_ms += 1000; });
    }
    void TearDown() override {
        SetHistoryClock(nullptr);
        BoardTest::TearDown();
    }

    static void RemoveHistoryFiles() {
        std::error_code ignored;
        const std::string path = HistoryPath();
        chmod(path.substr(0, path.rfind('/')).c_str(), 0700);  // a test may have closed it
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::filesystem::remove(HistoryPath() + suffix, ignored);
        }
    }

    static std::vector<HistoryChange> AllChanges(uint32_t serial) {
        HistoryFilter filter;
        filter.serial = serial;
        return OpenHistory()->Changes(filter);
    }

    // The serial number of the simulated board.
    static uint32_t Serial() { return HistoryBoard().value_or(0); }

    static int CountStarting(const std::vector<std::string>& lines, const std::string& prefix) {
        return static_cast<int>(Starting(lines, prefix).size());
    }

    static inline int64_t now_ms = kStartMs;
};
