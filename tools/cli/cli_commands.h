#pragma once

#include <string>
#include <vector>

#include "tools/cli/cli_outcome.h"

// The subcommands. Each takes what its command line gave, as text, checks
// it before the board is reached and gives back its outcome.

struct CommonOptions {
    bool json = false;
    bool force = false;  // write or move beside another program of the family
};

struct GetRequest {
    std::vector<std::string> params;
    bool all = false;
    std::string axis;
    std::string units;
};

struct SetRequest {
    std::vector<std::string> assignments;  // "P060=20"
    bool flash = false;
    std::string units;
};

struct LoadRequest {
    std::string file;
    bool flash = false;
};

struct DiffRequest {
    std::string file;
    std::string second_file;  // empty: the board
    std::string units;
};

struct HomeRequest {
    std::vector<std::string> axes;  // empty: every axis enabled for auto home
    std::string timeout_ms = "600000";
};

struct GotoRequest {
    std::string axis;
    std::string target;
    std::string vel_percent;  // empty: the board's present velocity
    std::string units;
    bool wait = false;
    std::string timeout_ms = "60000";
};

struct StopRequest {
    std::string axis;  // empty: every axis
};

struct StatusRequest {
    std::string units;
    std::string watch_ms;  // empty: once
};

struct HistoryRequest {
    std::string since;  // "YYYY-MM-DD HH:MM[:SS]", local time; empty: all
    std::string board;  // serial number, decimal or 0x; empty: every board
};

struct RestoreRequest {
    std::string snapshot;  // its number, as history lists it
    bool flash = false;
};

// Ctrl+C, SIGTERM and SIGHUP end a move or a watch: the axes are stopped
// and the subcommand ends with a failed check.
void CatchInterrupts();

Outcome RunInfo(const CommonOptions& options);
Outcome RunGet(const CommonOptions& options, const GetRequest& request);
Outcome RunSet(const CommonOptions& options, const SetRequest& request);
Outcome RunSave(const CommonOptions& options, const std::string& file);
Outcome RunLoad(const CommonOptions& options, const LoadRequest& request);
Outcome RunDiff(const CommonOptions& options, const DiffRequest& request);
Outcome RunHome(const CommonOptions& options, const HomeRequest& request);
Outcome RunGoto(const CommonOptions& options, const GotoRequest& request);
Outcome RunStop(const CommonOptions& options, const StopRequest& request);
// The board history: changes newest first, then the snapshots. Needs no board.
Outcome RunHistory(const HistoryRequest& request);
// Writes back every value of a snapshot of the connected board that differs
// from the board now, as the History page's "Restore" does.
Outcome RunRestore(const CommonOptions& options, const RestoreRequest& request);
// Prints each sample itself while watching; the outcome holds the last one.
Outcome RunStatus(const CommonOptions& options, const StatusRequest& request);
