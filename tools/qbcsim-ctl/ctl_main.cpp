// qbcsim-ctl: acts on the user's shared simulated board while programs use
// it (faults, switches, hand controls, power), and shows where it stands.
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "app/version.h"
#include "tools/qbcsim-ctl/ctl_commands.h"

namespace {

constexpr const char* kProgram = "qbcsim-ctl";

struct Request {
    bool json = false;
    bool help = false;
    bool version = false;
    std::string unknown_option;
    std::vector<std::string> words;  // the command and its arguments
};

// "-5" and "-0.5" are numbers, not options.
bool IsOption(const std::string& word) {
    return word.size() > 1 && word[0] == '-' &&
           !std::isdigit(static_cast<unsigned char>(word[1])) && word[1] != '.';
}

Request Parse(int argc, char** argv) {
    Request request;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (!IsOption(word)) {
            request.words.push_back(word);
        } else if (word == "--json") {
            request.json = true;
        } else if (word == "--help" || word == "-h") {
            request.help = true;
        } else if (word == "--version") {
            request.version = true;
        } else if (request.unknown_option.empty()) {
            request.unknown_option = word;
        }
    }
    return request;
}

void PrintHelp(FILE* to) {
    std::fprintf(to,
                 "Usage: %s [--json] COMMAND [ARGUMENTS]\n"
                 "Acts on the simulated board that the user's programs share, while they run.\n\n"
                 "Commands:\n",
                 kProgram);
    for (const ctl::Command& command : ctl::Commands()) {
        std::string call = std::string(command.name) + " " + command.arguments;
        std::fprintf(to, "  %-34s %s\n", call.c_str(), command.summary);
    }
    std::fprintf(to,
                 "\nAXIS is X, Y, Z, Q or Zoom; a MASK is decimal or 0x hexadecimal.\n"
                 "Options:\n"
                 "  --json     answer in JSON\n"
                 "  --help     show this help (after a command: that command's)\n"
                 "  --version  show the version\n"
                 "Exit status: 0 done, 1 no usable board or the board refused, 2 a malformed "
                 "request.\n");
}

void PrintCommandHelp(const ctl::Command& command) {
    std::printf("Usage: %s [--json] %s %s\n%s\n", kProgram, command.name, command.arguments,
                command.summary);
}

int Fail(int status, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    return status;
}

void PrintAnswer(const ctl::Outcome& outcome, const std::string& command, bool json) {
    if (!json) {
        std::fputs(outcome.text.c_str(), stdout);
        return;
    }
    nlohmann::json answer = outcome.data;
    answer["command"] = command;
    answer["ok"] = true;
    std::printf("%s\n", answer.dump().c_str());
}

int Run(const Request& request) {
    if (!request.unknown_option.empty())
        return Fail(ctl::kUsage, "unknown option '" + request.unknown_option + "'");
    if (request.version) {
        std::printf("%s %s (%s)\n", kProgram, kApplicationVersion, kApplicationDate);
        return ctl::kDone;
    }
    if (request.words.empty() && request.help) {
        PrintHelp(stdout);
        return ctl::kDone;
    }
    if (request.words.empty()) return Fail(ctl::kUsage, "a command is missing; see --help");
    const std::string& name = request.words[0];
    const ctl::Command* command = ctl::FindCommand(name);
    if (!command) return Fail(ctl::kUsage, "unknown command '" + name + "'; see --help");
    if (request.help) {
        PrintCommandHelp(*command);
        return ctl::kDone;
    }
    std::vector<std::string> arguments(request.words.begin() + 1, request.words.end());
    if (arguments.size() != command->argument_count) {
        return Fail(ctl::kUsage, std::string("usage: ") + kProgram + " " + command->name + " " +
                                     command->arguments);
    }
    // Only "power on" brings up a board where there is none.
    ctl::Outcome joined = ctl::JoinBoard(command->powers_up && arguments[0] == "on");
    if (joined.status != ctl::kDone) return Fail(joined.status, joined.error);
    ctl::Outcome outcome = command->run(arguments);
    if (outcome.status != ctl::kDone) return Fail(outcome.status, name + ": " + outcome.error);
    PrintAnswer(outcome, name, request.json);
    return ctl::kDone;
}

}  // namespace

int main(int argc, char** argv) { return Run(Parse(argc, argv)); }
