// qbcsim-zoombox: a simulated serial zoom box on a pseudo-terminal, for
// trying the program's serial zoom (ZoomType 2) without hardware.
//
//   qbcsim-zoombox [answer|error|silent|garbage|babble|toolong|noisefirst]
//
// It prints the device to give the program as its COM port, then answers
// and shows every command it receives until it is interrupted.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "infra/command_line.h"
#include "sim/zoom_box.h"

namespace {
volatile sig_atomic_t g_stop = 0;
void Stop(int) { g_stop = 1; }

constexpr ProgramInfo kProgram{
    .name = "qbcsim-zoombox",
    .operands = "[MODE]",
    .summary =
        "A simulated serial zoom box on a pseudo-terminal: prints the device to give\n"
        "stagetune as its COM port, then answers and shows every command it receives.",
    .epilogue =
        "MODE is how the box answers: answer (the default), error, silent, garbage,\n"
        "babble, toolong or noisefirst. Stop with Ctrl+C.",
    .max_operands = 1,
};
}  // namespace

int main(int argc, char** argv) {
    const ParsedCommandLine options = ParseCommandLine(kProgram, argc, argv);
    if (options.action != ParsedCommandLine::Action::Run) {
        return FinishCommandLine(kProgram, options);
    }
    sim::ZoomBoxReply reply = sim::ZoomBoxReply::Answer;
    if (!options.operands.empty() && !sim::ParseZoomBoxReply(options.operands[0], reply)) {
        std::fprintf(
            stderr, "%s\n",
            UsageError(kProgram.name, "unknown mode '" + options.operands[0] + "'").c_str());
        return kUsageExitStatus;
    }
    sim::ZoomBox box(reply);
    if (!box.Started()) {
        std::perror("qbcsim-zoombox: no pseudo-terminal");
        return 1;
    }
    std::printf("Simulated zoom box on %s\n", box.DeviceName().c_str());
    std::printf(
        "Start stagetune with BRV_COM3=%s (the \"CommPort\" of section \"Zoom\", "
        "default 3) and \"ZoomType\" 2.\n",
        box.DeviceName().c_str());
    std::fflush(stdout);
    signal(SIGINT, Stop);
    signal(SIGTERM, Stop);
    signal(SIGHUP, Stop);
    // Shows each command as it comes.
    size_t shown = 0;
    while (!g_stop) {
        usleep(100 * 1000);
        const std::vector<std::string> commands = box.Commands();
        for (; shown < commands.size(); ++shown) std::printf("%s\n", commands[shown].c_str());
        std::fflush(stdout);
    }
    return 0;
}
