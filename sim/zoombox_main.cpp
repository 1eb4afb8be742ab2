// qbcsim-zoombox: a simulated serial zoom box on a pseudo-terminal, for
// trying the program's serial zoom (ZoomType 2) without hardware.
//
//   build/bin/qbcsim-zoombox [answer|error|silent|garbage|babble|toolong|noisefirst]
//
// It prints the device to give the program as its COM port, then answers
// and shows every command it receives until it is interrupted.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sim/zoom_box.h"

namespace {
volatile sig_atomic_t g_stop = 0;
void Stop(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
    sim::ZoomBoxReply reply = sim::ZoomBoxReply::Answer;
    if (argc > 2 || (argc == 2 && !sim::ParseZoomBoxReply(argv[1], reply))) {
        std::fprintf(stderr, "usage: %s [answer|error|silent|garbage|babble|toolong|noisefirst]\n",
                     argv[0]);
        return 2;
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
