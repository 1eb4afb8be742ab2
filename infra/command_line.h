#pragma once

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The command line of every program of the package: one table of options per
// program, and the same help layout, version text, option words and usage
// errors everywhere. Standard library only, so the simulators use it too.

// Exit status of a command line the program cannot use (an unknown option, a
// missing value, a stray argument).
inline constexpr int kUsageExitStatus = 2;

struct ProgramOption {
    std::string_view name;        // the long name without dashes: "output"
    char short_name = 0;          // 'o', or 0 for none
    std::string_view value_name;  // "FILE" when the option takes a value, else empty
    std::string_view description;
};

// The two options every program has, in the words every program uses.
inline constexpr ProgramOption kHelpOption{"help", 'h', "", "Shows this help and exits"};
inline constexpr ProgramOption kVersionOption{"version", 0, "", "Shows the version and exits"};

struct ProgramInfo {
    std::string_view name = {};      // "brvlog"
    std::string_view operands = {};  // what follows "[OPTIONS]" in the usage line: "[MODE]"
    std::string_view summary = {};   // the lines below the usage line
    std::span<const ProgramOption> options = {};  // its own, without help and version
    std::string_view epilogue = {};               // lines after the options (may be empty)
    size_t max_operands = 0;
};

struct ParsedCommandLine {
    enum class Action { Run, Help, Version, Fail };

    Action action = Action::Run;
    std::map<std::string, std::string, std::less<>> values;  // given options by long name
    std::vector<std::string> operands;
    std::string error;  // the line for standard error when the action is Fail

    bool Has(std::string_view name) const { return values.find(name) != values.end(); }
    std::string Value(std::string_view name) const;
    // Sets the action from what was found: an error fails, then help
    // before the version before a run.
    void DecideAction();
};

// The program's own options, then help and version.
std::vector<ProgramOption> AllOptions(const ProgramInfo& info);

// "--name", "--name=VALUE", "--name VALUE", "-x", "-x VALUE", "-xVALUE";
// "--" ends the options. The first unusable argument fails the parse; a
// parse without error asks for help before the version before a run.
ParsedCommandLine ParseCommandLine(const ProgramInfo& info, int argc, const char* const* argv);

std::string HelpText(const ProgramInfo& info);
// "NAME v3.30.00 (May 15th, 2019)", then the licence.
std::string VersionText(std::string_view program);
// One line, without its line feed: "NAME: PROBLEM (see NAME --help)", and
// for an unknown option "NAME: OPTION: no such option (see NAME --help)".
std::string UsageError(std::string_view program, std::string_view problem);
std::string UnknownOptionError(std::string_view program, std::string_view option);

// For a parse whose action is not Run: prints the help or the version on
// standard output, or the error line on standard error, and returns the
// program's exit status (0, or kUsageExitStatus).
int FinishCommandLine(const ProgramInfo& info, const ParsedCommandLine& parsed);
