#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace ctl {

// Exit statuses of qbcsim-ctl (listed in its man page).
enum ExitStatus { kDone = 0, kRefused = 1, kUsage = 2 };

// What a command did: its status, an error line for standard error, and its
// answer (printed as text, or as JSON with --json).
struct Outcome {
    int status = kDone;
    std::string error;
    std::string text;
    nlohmann::json data = nlohmann::json::object();
};

struct Command {
    const char* name;
    const char* arguments;  // as the help shows them
    const char* summary;
    size_t argument_count;
    bool powers_up;  // may start a board where there is none
    // Checks every argument before it changes anything.
    Outcome (*run)(const std::vector<std::string>& arguments);
};

const std::vector<Command>& Commands();
const Command* FindCommand(const std::string& name);

// Joins the user's shared board; an outcome with an error when there is none
// or it cannot be used.
Outcome JoinBoard(bool create);

}  // namespace ctl
