// qbcsim-ctl: acts on the user's shared simulated board while programs use
// it (faults, switches, hand controls, power), and shows where it stands.
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "infra/command_line.h"
#include "tools/qbcsim-ctl/ctl_commands.h"

namespace {

constexpr const char* kProgram = "qbcsim-ctl";

constexpr ProgramOption kOptions[] = {
    {"json", 0, "", "Answers in one line of JSON"},
};

// What Parse found, before anything is judged: Run decides which of the flags and words takes
// precedence.
struct Request {
    bool json = false;
    bool help = false;
    bool version = false;
    std::string unknown_option;
    std::vector<std::string> words;  // the command and its arguments
};

// "-5" and "-0.5" are numbers, not options.
bool IsOption(const std::string& word) {
    // A lone "-" is a word too. The cast is needed because isdigit is undefined for negative char
    // values.
    return word.size() > 1 && word[0] == '-' &&
           !std::isdigit(static_cast<unsigned char>(word[1])) && word[1] != '.';
}

// Options may stand before, between or after the words, since each argument is sorted on its own.
// Nothing is printed or refused here.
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

std::string CommandList() {
    std::string text = "Commands:\n";
    for (const ctl::Command& command : ctl::Commands()) {
        // A command without arguments ends in a blank here, which the padding hides.
        std::string call = std::string(command.name) + " " + command.arguments;
        char line[256];
        // The column of 34 is exactly the length of the longest call, "supply SUPPLY INTERPOLATOR
        // ENCODER". A longer one would push its summary out of line, and a line beyond 255
        // characters is cut.
        std::snprintf(line, sizeof line, "  %-34s %s\n", call.c_str(), command.summary);
        text += line;
    }
    return text +
           "\nAXIS is X, Y, Z, Q or Zoom; a MASK is decimal or 0x hexadecimal.\n"
           "Exit status: 0 done, 1 no usable board or the board refused, 2 a malformed request.";
}

void PrintHelp() {
    static const std::string epilogue = CommandList();
    const ProgramInfo info{
        .name = kProgram,
        .operands = "COMMAND [ARGUMENTS]",
        .summary = "Acts on the simulated board that the user's programs share, while they run.",
        .options = kOptions,
        .epilogue = epilogue,
    };
    std::fputs(HelpText(info).c_str(), stdout);
}

void PrintCommandHelp(const ctl::Command& command) {
    std::printf("Usage: %s [OPTIONS] %s %s\n%s\n", kProgram, command.name, command.arguments,
                command.summary);
}

// For requests that were understood but could not be carried out; it hands the status back so that
// the caller can return it directly.
int Fail(int status, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    return status;
}

// For requests that were wrong in themselves, so the status is fixed at kUsage.
int Malformed(const std::string& problem) {
    std::fprintf(stderr, "%s\n", UsageError(kProgram, problem).c_str());
    return ctl::kUsage;
}

// Reached only on success, which is why ok is a constant true; errors go to standard error as
// text, even with --json. A command with no answer prints nothing as text, but in JSON still gives
// {"command":"plug","ok":true}.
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

// The order of the checks sets the precedence: an unknown option beats help, and help without a
// command beats --version. The board is joined only once the name and the number of arguments are
// right, so help and usage errors need no running board.
int Run(const Request& request) {
    if (!request.unknown_option.empty()) {
        std::fprintf(stderr, "%s\n", UnknownOptionError(kProgram, request.unknown_option).c_str());
        return ctl::kUsage;
    }
    if (request.words.empty() && request.help) {
        PrintHelp();
        return ctl::kDone;
    }
    if (request.version) {
        std::fputs(VersionText(kProgram).c_str(), stdout);
        return ctl::kDone;
    }
    if (request.words.empty()) return Malformed("a command is missing");
    const std::string& name = request.words[0];
    const ctl::Command* command = ctl::FindCommand(name);
    if (!command) return Malformed("unknown command '" + name + "'");
    // Comes before the argument count, so "limit --help" works without the three arguments.
    if (request.help) {
        PrintCommandHelp(*command);
        return ctl::kDone;
    }
    std::vector<std::string> arguments(request.words.begin() + 1, request.words.end());
    // The handlers index their arguments directly, so a wrong count must not get past this point.
    // It also makes arguments[0] valid for a command with powers_up set, as the test of that flag
    // comes first in the condition below.
    if (arguments.size() != command->argument_count) {
        return Malformed(std::string("usage: ") + kProgram + " " + command->name + " " +
                         command->arguments);
    }
    // Only "power on" brings up a board where there is none.
    ctl::Outcome joined = ctl::JoinBoard(command->powers_up && arguments[0] == "on");
    if (joined.status != ctl::kDone) return Fail(joined.status, joined.error);
    ctl::Outcome outcome = command->run(arguments);
    // A bad argument value found by the handler is reported like a bad command line, with status
    // 2; a refusal by the board keeps its own status.
    if (outcome.status == ctl::kUsage) return Malformed(name + ": " + outcome.error);
    if (outcome.status != ctl::kDone) return Fail(outcome.status, name + ": " + outcome.error);
    PrintAnswer(outcome, name, request.json);
    return ctl::kDone;
}

}  // namespace

int main(int argc, char** argv) { return Run(Parse(argc, argv)); }
