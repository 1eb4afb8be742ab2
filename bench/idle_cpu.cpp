// The program's own CPU use while it waits: the main window on the simulated
// board (the same start-up as the program, offscreen unless a platform is
// chosen), alone or with every modeless dialog open, or, as the yardstick, an
// empty Qt program with a 10 ms timer. Prints the share of one core used
// over the measured time. scripts/idle-cpu runs the three side by side.
//
//   idle_cpu main|dialogs|empty [SECONDS]
#include <stdlib.h>
#include <sys/resource.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/main_window.h"
#include "bench/support/settings_file.h"
#include "infra/widgets/frame_cache_style.h"
#include "tests/support/test_env.h"

namespace {

constexpr int kWarmUpMs = 2000;  // start-up and the first paints are not counted
constexpr int kEmptyTimerMs = 10;

double CpuSeconds() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void Click(QWidget* root, const char* button) {
    if (auto* found = root->findChild<QPushButton*>(QString::fromLatin1(button))) {
        found->click();
    } else {
        std::fprintf(stderr, "idle_cpu: no button %s\n", button);
    }
}

// Every modeless dialog, opened by its own button: those of the main window,
// "Power Status" of "Status" and "Watch" of "Multi Axis Goto".
void OpenEveryModelessDialog(MainWindow& window) {
    for (const char* button : {"button4AxisGoto", "buttonCircularGoto", "buttonStatus",
                               "buttonZoom", "buttonLamp", "buttonGpio", "buttonJoystick"}) {
        Click(&window, button);
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        if (top->findChild<QPushButton*>("buttonPowerStatus")) Click(top, "buttonPowerStatus");
        if (top->findChild<QPushButton*>("buttonWatch")) Click(top, "buttonWatch");
    }
}

// Runs the event loop for the warm-up and SECONDS more; prints the share of
// one core the measured part used.
int Measure(QApplication& application, const char* what, double seconds) {
    double cpu_start = 0;
    auto wall_start = std::chrono::steady_clock::now();
    QTimer::singleShot(kWarmUpMs, [&] {
        cpu_start = CpuSeconds();
        wall_start = std::chrono::steady_clock::now();
    });
    QTimer::singleShot(kWarmUpMs + static_cast<int>(seconds * 1000), [&] { application.quit(); });
    application.exec();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    std::printf("%-8s %6.2f %% of one core over %.1f s\n", what,
                100.0 * (CpuSeconds() - cpu_start) / wall, wall);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const double seconds = argc > 2 ? std::atof(argv[2]) : 30.0;
    if ((mode != "main" && mode != "dialogs" && mode != "empty") || !(seconds > 0)) {
        std::fprintf(stderr, "usage: idle_cpu main|dialogs|empty [SECONDS]\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    if (mode == "empty") {
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [] {});
        timer.start(kEmptyTimerMs);
        return Measure(application, "empty", seconds);
    }
    InstallProgramStyle();               // as the program does
    testenv::SetUpProcessEnvironment();  // a private board, settings and runtime folder
    WriteUsualSettingsFile();
    int result = 0;
    {
        MainWindow window;
        window.show();
        if (mode == "dialogs") OpenEveryModelessDialog(window);
        result = Measure(application, mode == "main" ? "none" : "all", seconds);
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top != &window) top->close();
        }
    }
    testenv::TearDownProcessEnvironment();
    return result;
}
