#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// stagetune-cli run as a process in the test's own scratch folders (the
// same runtime folder, settings, program folder and board flash file as the
// test process, so its log lines reach the test's viewer).
namespace clitest {

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;

    nlohmann::json Json() const { return nlohmann::json::parse(out, nullptr, false); }
};

// Runs the program with the arguments; `environment` holds "NAME=value"
// entries put in place of the test's.
CliRun RunCli(const std::vector<std::string>& args,
              const std::vector<std::string>& environment = {});

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);

}  // namespace clitest
