#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "infra/text_format.h"

// What one subcommand gives back: its exit status, a one-line error for
// standard error, and its answer in both forms (JSON with --json, aligned
// text otherwise).

// The exit statuses the man page lists.
enum ExitStatus : int {
    kExitOk = 0,
    kExitDiffers = 1,  // a difference, or a check that failed
    kExitUsage = 2,
    kExitNoBoard = 3,
    kExitBusy = 4,  // "UFC_LOCK" not had within its wait, or another program runs
    kExitRefused = 5,
};

using Json = nlohmann::ordered_json;
using TextRow = std::vector<std::string>;

struct Outcome {
    int status = kExitOk;
    std::string error;  // one line, without the program's name
    Json json = Json::object();
    std::vector<TextRow> rows;  // columns aligned when printed

    bool failed() const { return !error.empty(); }
};

Outcome Failure(int status, const std::string& error);

// The rows as text: every column but the last padded to its widest cell,
// columns two blanks apart, trailing blanks dropped.
std::string AlignedText(const std::vector<TextRow>& rows);

// Prints the answer (JSON or text) on standard output and the error, when
// there is one, as "stagetune-cli: <error>" on standard error.
void PrintOutcome(const Outcome& outcome, bool json);
