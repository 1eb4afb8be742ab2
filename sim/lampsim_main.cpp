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

#include "sim/lamp_controller.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void Stop(int) { g_stop = 1; }

void PrintCommand(const sim::LampController::Command& command) {
    std::string text = command.text;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    std::printf("%llu ms  %s\n", static_cast<unsigned long long>(command.arrival_ms), text.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    sim::LampController controller;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--silent") == 0) {
            controller.SetProbeAnswer(sim::LampController::ProbeAnswer::Silent);
        } else if (std::strcmp(argv[i], "--garbage") == 0) {
            controller.SetProbeAnswer(sim::LampController::ProbeAnswer::Garbage);
        } else {
            std::fprintf(stderr, "usage: %s [--silent | --garbage]\n", argv[0]);
            return 2;
        }
    }
    if (!controller.IsOpen()) {
        std::fprintf(stderr, "lampsim: no pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    std::signal(SIGINT, Stop);
    std::signal(SIGTERM, Stop);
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
