// A simulated RS-232 lamp controller for trying the lamp dialog's serial
// mode without the device:
//
//   lampsim [--silent | --garbage]
//
// prints the pseudo-terminal it answers on; start stagetune with
// BRV_COM<n> set to it (n = the setting "Comm Port" of section "Lights",
// default 2). Every command is printed with its arrival time until the
// program is stopped (Ctrl+C).
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "infra/command_line.h"
#include "sim/lamp_controller.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void Stop(int) { g_stop = 1; }

constexpr ProgramOption kOptions[] = {
    {"silent", 0, "", "Never answers the probe \"$1PU\""},
    {"garbage", 0, "", "Answers the probe with text that is no reply"},
};

constexpr ProgramInfo kProgram{
    .name = "lampsim",
    .summary =
        "A simulated RS-232 lamp controller on a pseudo-terminal: prints the device to\n"
        "give stagetune as its COM port, then every command it gets with its arrival time.",
    .options = kOptions,
    .epilogue =
        "Start stagetune with BRV_COM<n> set to the device (n = the setting \"Comm Port\"\n"
        "of section \"Lights\", default 2). Stop with Ctrl+C.",
};

void PrintCommand(const sim::LampController::Command& command) {
    std::string text = command.text;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    std::printf("%llu ms  %s\n", static_cast<unsigned long long>(command.arrival_ms), text.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const ParsedCommandLine options = ParseCommandLine(kProgram, argc, argv);
    if (options.action != ParsedCommandLine::Action::Run) {
        return FinishCommandLine(kProgram, options);
    }
    sim::LampController controller;
    if (options.Has("silent")) {
        controller.SetProbeAnswer(sim::LampController::ProbeAnswer::Silent);
    } else if (options.Has("garbage")) {
        controller.SetProbeAnswer(sim::LampController::ProbeAnswer::Garbage);
    }
    if (!controller.IsOpen()) {
        std::fprintf(stderr, "lampsim: no pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    std::signal(SIGINT, Stop);
    std::signal(SIGTERM, Stop);
    std::signal(SIGHUP, Stop);
    std::printf("Simulated lamp controller on %s\n", controller.DeviceName().c_str());
    std::printf("Start stagetune with BRV_COM2=%s\n", controller.DeviceName().c_str());
    std::fflush(stdout);
    size_t printed = 0;
    while (g_stop == 0) {
        const auto commands = controller.Commands();
        for (; printed < commands.size(); ++printed) PrintCommand(commands[printed]);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}
