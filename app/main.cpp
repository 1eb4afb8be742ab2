// The process entry of stagetune: the command line, the main window (its
// start-up opens the board), then the single-instance guard, then the one
// message loop.
#include <QApplication>
#include <cstdio>
#include <string>

#include "app/instance_check.h"
#include "app/key_forwarder.h"
#include "app/main_window.h"
#include "app/qt_prompts.h"
#include "app/shutdown_signals.h"
#include "app/start_options.h"
#include "controller/driver_trace.h"
#include "infra/widgets/frame_cache_style.h"

namespace {
constexpr int kRefusedExitCode = -1;
}  // namespace

int main(int argc, char** argv) {
    if (int status = StartProgramDriverTrace("stagetune", &argc, argv); status >= 0) return status;
    const ParsedCommandLine options = ParseStartOptions(argc, argv);
    if (options.action != ParsedCommandLine::Action::Run) {
        return FinishCommandLine(StagetuneProgram(), options);
    }
    QApplication application(argc, argv);
    ShutdownSignals shutdown_signals;                  // from here on, as the close box
    QGuiApplication::setDesktopFileName("stagetune");  // its desktop entry and icon
    InstallProgramStyle();
    ReportRuntimeFolderChoice();
    QtPrompts prompts;
    InstallPrompts(&prompts);
    ZoomKeyForwarder key_forwarder;
    application.installEventFilter(&key_forwarder);

    auto* window = new MainWindow;
    g_main_window = window;
    window->show();

    if (!CheckSingleInstance()) {
        window->LeaveWithoutShutdown();
        delete window;
        return kRefusedExitCode;
    }

    QObject::connect(
        window, &MainWindow::quitPosted, &application,
        [](int code) { QCoreApplication::exit(code); }, Qt::QueuedConnection);
    const int result = application.exec();
    delete window;
    InstallPrompts(nullptr);
    return result;
}
