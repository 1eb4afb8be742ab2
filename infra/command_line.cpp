/*
 * Turns the program arguments into values, operands and an action, and prints the outcomes that
 * need no run. Parser walks the arguments against the table from AllOptions and fills a
 * ParsedCommandLine; a problem becomes its error text, which stops the walk and makes DecideAction
 * choose Fail. Help, version and error texts are built as plain strings, and only
 * FinishCommandLine writes them out, so a caller parses first and then hands it a result whose
 * action is not Run.
 */
#include "infra/command_line.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr std::string_view kLicence =
    "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// The result points into `options`, so it holds only while that vector lives unchanged; Parser
// searches its own options_ member.
const ProgramOption* FindLong(const std::vector<ProgramOption>& options, std::string_view name) {
    const auto found = std::find_if(options.begin(), options.end(),
                                    [name](const ProgramOption& o) { return o.name == name; });
    return found == options.end() ? nullptr : &*found;
}

const ProgramOption* FindShort(const std::vector<ProgramOption>& options, char name) {
    const auto found = std::find_if(options.begin(), options.end(), [name](const ProgramOption& o) {
        return o.short_name == name;
    });
    return found == options.end() ? nullptr : &*found;
}

// The option's names as the help shows them: "-o, --output FILE".
std::string Synopsis(const ProgramOption& option) {
    std::string text = option.short_name != 0 ? std::string("-") + option.short_name + ", " : "";
    text += "--" + std::string(option.name);
    if (!option.value_name.empty()) text += " " + std::string(option.value_name);
    return text;
}

// Walks the arguments one at a time; the first problem ends the walk.
class Parser {
public:
    // Skips the program name; with argc 0 the range is simply empty. The views in args_ point at
    // the argv strings, which must outlive the parser.
    Parser(const ProgramInfo& info, int argc, const char* const* argv)
        : info_(info), options_(AllOptions(info)), args_(argv + std::min(argc, 1), argv + argc) {}

    ParsedCommandLine Run() {
        bool options_ended = false;
        for (index_ = 0; index_ < args_.size() && result_.error.empty(); ++index_) {
            const std::string_view arg = args_[index_];
            // A lone "-" and an empty argument count as operands, as does everything after "--".
            if (options_ended || arg == "-" || arg.empty() || arg[0] != '-') {
                result_.operands.emplace_back(arg);
            } else if (arg == "--") {
                options_ended = true;
            } else if (arg.starts_with("--")) {
                TakeLong(arg);
            } else {
                TakeShort(arg);
            }
        }
        // Checked after the walk, so an option error met on the way is the one reported. With
        // max_operands 1 and operands "a" and "b", index 1 names "b", the first one too many.
        if (result_.error.empty() && result_.operands.size() > info_.max_operands) {
            Fail("unexpected argument '" + result_.operands[info_.max_operands] + "'");
        }
        result_.DecideAction();
        return result_;
    }

private:
    void TakeLong(std::string_view arg) {
        const size_t equals = arg.find('=');
        // For "--output=a=b" the first '=' is at 8, so the name is the 6 characters after the
        // dashes and the value is "a=b".
        const std::string_view name = arg.substr(2, equals == arg.npos ? arg.npos : equals - 2);
        const ProgramOption* option = FindLong(options_, name);
        if (!option) {
            result_.error = UnknownOptionError(info_.name, arg.substr(0, equals));
        } else if (equals != arg.npos) {
            if (option->value_name.empty()) {
                Fail("option '--" + std::string(name) + "' takes no value");
            } else {
                // "--output=" stores an empty value, which Has still reports as given. A repeated
                // option overwrites the earlier value.
                result_.values[std::string(name)] = std::string(arg.substr(equals + 1));
            }
        } else {
            TakeValue(*option, "--" + std::string(name));
        }
    }

    void TakeShort(std::string_view arg) {
        // Run has already taken a lone "-" as an operand, so arg[1] exists. It is not NUL either,
        // so options with short_name 0 cannot match.
        const ProgramOption* option = FindShort(options_, arg[1]);
        // Flags cannot be bundled: "-hx" fails as a whole, because text after the letter is
        // accepted only as a value.
        if (!option || (arg.size() > 2 && option->value_name.empty())) {
            result_.error = UnknownOptionError(info_.name, arg);
        } else if (arg.size() > 2) {
            result_.values[std::string(option->name)] = std::string(arg.substr(2));
        } else {
            TakeValue(*option, std::string(arg));
        }
    }

    // A flag, or an option whose value is the next argument.
    void TakeValue(const ProgramOption& option, const std::string& as_given) {
        std::string value;
        if (!option.value_name.empty()) {
            if (index_ + 1 >= args_.size()) {
                Fail("missing value after '" + as_given + "'");
                return;
            }
            // The next argument is the value whatever it looks like, even "--" or "-x". Moving
            // index_ here keeps Run from reading it again as an argument of its own.
            value = args_[++index_];
        }
        // A flag is stored with an empty value; its key alone marks it as given.
        result_.values[std::string(option.name)] = value;
    }

    void Fail(const std::string& problem) { result_.error = UsageError(info_.name, problem); }

    const ProgramInfo& info_;
    std::vector<ProgramOption> options_;
    std::vector<std::string_view> args_;
    size_t index_ = 0;
    ParsedCommandLine result_;
};

}  // namespace

// The lookups take the first match, so an entry of the program's own would win over a common one
// of the same name.
std::vector<ProgramOption> AllOptions(const ProgramInfo& info) {
    std::vector<ProgramOption> all(info.options.begin(), info.options.end());
    all.push_back(kHelpOption);
    all.push_back(kVersionOption);
    return all;
}

void ParsedCommandLine::DecideAction() {
    // The error is tested first, so "--help" followed by an unknown option fails instead of
    // showing the help.
    action = !error.empty()   ? Action::Fail
             : Has("help")    ? Action::Help
             : Has("version") ? Action::Version
                              : Action::Run;
}

// A missing option and one given an empty value both yield an empty string; Has tells them apart.
std::string ParsedCommandLine::Value(std::string_view name) const {
    const auto found = values.find(name);
    return found == values.end() ? std::string() : found->second;
}

ParsedCommandLine ParseCommandLine(const ProgramInfo& info, int argc, const char* const* argv) {
    return Parser(info, argc, argv).Run();
}

std::string HelpText(const ProgramInfo& info) {
    std::string text = "Usage: " + std::string(info.name) + " [OPTIONS]";
    if (!info.operands.empty()) text += " " + std::string(info.operands);
    text += "\n" + std::string(info.summary) + "\n\nOptions:\n";
    const std::vector<ProgramOption> options = AllOptions(info);
    size_t width = 0;
    // The widest synopsis sets the column before any line is written. With only "-h, --help" (10
    // characters) and "--version" (9), the width is 10, and the padding is 2 and 3 spaces.
    for (const ProgramOption& option : options) width = std::max(width, Synopsis(option).size());
    for (const ProgramOption& option : options) {
        const std::string synopsis = Synopsis(option);
        text += "  " + synopsis + std::string(width - synopsis.size() + 2, ' ') +
                std::string(option.description) + "\n";
    }
    if (!info.epilogue.empty()) text += "\n" + std::string(info.epilogue) + "\n";
    return text;
}

std::string VersionText(std::string_view program) {
    return std::string(program) + " " STAGETUNE_VERSION " (" STAGETUNE_RELEASE_DATE ")\n" +
           std::string(kLicence);
}

std::string UsageError(std::string_view program, std::string_view problem) {
    const std::string name(program);
    return name + ": " + std::string(problem) + " (see " + name + " --help)";
}

std::string UnknownOptionError(std::string_view program, std::string_view option) {
    return UsageError(program, std::string(option) + ": no such option");
}

int FinishCommandLine(const ProgramInfo& info, const ParsedCommandLine& parsed) {
    switch (parsed.action) {
        case ParsedCommandLine::Action::Help: std::fputs(HelpText(info).c_str(), stdout); return 0;
        case ParsedCommandLine::Action::Version:
            std::fputs(VersionText(info.name).c_str(), stdout);
            return 0;
        case ParsedCommandLine::Action::Fail:
            std::fprintf(stderr, "%s\n", parsed.error.c_str());
            return kUsageExitStatus;
        case ParsedCommandLine::Action::Run: break;
    }
    return 0;
}
