// brvlog: shows the lines of the diagnostic log channel on standard output
// (line by line, so it can feed a pipe) and optionally appends them to a file.

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "infra/command_line.h"
#include "infra/paths.h"
#include "tools/brvlog/log_viewer.h"

namespace {

constexpr ProgramOption kOptions[] = {
    {"output", 'o', "FILE", "Also appends every line to FILE"},
};

constexpr ProgramInfo kProgram{
    .name = "brvlog",
    .summary = "Shows every line written to the Brevant diagnostic log channel on standard output.",
    .options = kOptions,
    .epilogue =
        "The channel lives in the runtime folder ($BRV_RUNTIME_DIR, else\n"
        "$XDG_RUNTIME_DIR/brevant, else /tmp/brevant-<uid>). Stop with Ctrl+C.",
};

}  // namespace

int main(int argc, char** argv) {
    const ParsedCommandLine options = ParseCommandLine(kProgram, argc, argv);
    if (options.action != ParsedCommandLine::Action::Run) {
        return FinishCommandLine(kProgram, options);
    }
    const std::string output_file = options.Value("output");

    FILE* file = nullptr;
    if (!output_file.empty()) {
        file = std::fopen(output_file.c_str(), "a");
        if (!file) {
            std::fprintf(stderr, "brvlog: cannot open %s: %s\n", output_file.c_str(),
                         std::strerror(errno));
            return 1;
        }
    }

    // The signals are taken by sigwait below, never by the viewer's threads.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    const std::string runtime_problem = RuntimeDirVariableProblem();
    if (!runtime_problem.empty()) std::fprintf(stderr, "brvlog: %s\n", runtime_problem.c_str());

    LogViewer viewer;
    std::string error;
    if (!viewer.Open(&error)) {
        std::fprintf(stderr, "brvlog: %s\n", error.c_str());
        if (file) std::fclose(file);
        return 1;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::fprintf(stderr, "brvlog: listening on %s\n", viewer.SocketPath().c_str());

    viewer.Start([file](const std::string& line) {
        // A closed reader of the pipe ends the viewer as Ctrl+C would.
        if (std::fprintf(stdout, "%s\n", line.c_str()) < 0 && errno == EPIPE)
            kill(getpid(), SIGTERM);
        if (file) {
            std::fprintf(file, "%s\n", line.c_str());
            std::fflush(file);
        }
    });

    int received = 0;
    sigwait(&stop_signals, &received);
    viewer.Close();
    if (file) std::fclose(file);
    return 0;
}
