// Starts the main window on the board the driver offers (the simulated
// board by default), then shows every dialog of the main window's button
// table that is part of the program and writes one picture each:
//
//   stagetune_screenshots <folder>
//
// writes <folder>/mainwindow.png and <folder>/<button>.png ("trackball.png"
// for "buttonTrackball"), then the dialogs that other dialogs open
// ("power.png", "watch.png"). Modal dialogs are shown without their own
// loop. The auto-home progress dialog, which "Auto Home" opens outside the
// table, is pictured during a run of the board's enabled axes
// (autohome.png); the run is cancelled again at once.
#include <qcustomplot.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <cstdio>
#include <string>

#include "app/dialog_table.h"
#include "app/main_window.h"
#include "controller/board_history.h"
#include "controller/param_mirror.h"
#include "diag/power_dialog.h"
#include "diag/scope_dialog.h"
#include "diag/watch_window.h"
#include "homing/auto_home.h"
#include "homing/auto_home_dialog.h"

namespace {

void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

bool Save(QWidget& widget, const QDir& folder, const QString& name) {
    Settle();
    const QString path = folder.filePath(name + ".png");
    if (!widget.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Dialogs that no main-window button opens, but another dialog does.
struct InnerDialog {
    const char* picture;
    DialogFactory make;
};
const InnerDialog kInnerDialogs[] = {
    {"power", [](QWidget* parent) -> QDialog* { return new PowerDialog(parent); }},
};

bool Picture(QDialog* dialog, const QDir& folder, const QString& name) {
    dialog->show();
    // One tick fills what the dialog's timer shows.
    if (auto* timed = dynamic_cast<TimedDialog*>(dialog)) timed->OnTimer();
    const bool saved = Save(*dialog, folder, name);
    delete dialog;
    return saved;
}

QString PictureName(const char* button) {
    return QString::fromLatin1(button).remove(0, int(sizeof "button") - 1).toLower();
}

// The progress dialog as "Auto Home" shows it, when the board has axes
// enabled for it.
// Something for the "Compare" window to show: a snapshot, then two
// parameters of X changed as "Apply" would.
void MakeHistoryToCompare() {
    TakeHistorySnapshot(kSourceSaveToFlash);
    HistorySource source(kSourceApply);
    StoreParam(50, g_params[50] + 30);
    StoreParam(60, g_params[60] * 2);
}

bool SaveAutoHomeProgress(QWidget* window, const QDir& folder) {
    uint8_t axes = 0;
    if (!IsAutoHomeEnabled(axes) || !AutoHome()) {
        std::fprintf(stderr, "no auto-home run: the progress dialog is not pictured\n");
        return false;
    }
    AutoHomeDialog progress(window);
    progress.show();
    const bool saved = Save(progress, folder, "autohome");
    CancelAutoHome();
    return saved;
}

void RunFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

void RunStepTest(ScopeDialog& scope) {
    scope.findChild<QPushButton*>(QStringLiteral("buttonStepRun"))->click();
    for (int i = 0; i < 100 && scope.Session().Steps().Running(); ++i) RunFor(100);
}

// The scope watching a Continuous Goto of the main window live (scope.png,
// in place of the plain picture of the table), then two step tests of X,
// before and after a change of P and D, overlaid (scope-steps.png).
bool SaveScopePictures(QWidget* window, const QDir& folder) {
    ScopeDialog scope(window);
    scope.resize(1500, 760);
    scope.show();
    auto* go = window->findChild<QPushButton*>(QStringLiteral("buttonContinuousGoto"));
    if (go) go->click();
    RunFor(3000);
    bool saved = Save(scope, folder, "scope");
    if (go) go->click();
    RunFor(1500);
    auto* period = scope.findChild<QLineEdit*>(QStringLiteral("editPeriod"));
    period->setText(QStringLiteral("1"));
    scope.OnPeriod();
    RunStepTest(scope);
    for (const auto& [number, value] : {std::pair{50, 480}, std::pair{51, 100}}) {
        StoreParam(AxisParam(number, 0), value);
    }
    RunStepTest(scope);
    auto* runs = scope.findChild<QTableWidget*>(QStringLiteral("tableRuns"));
    for (int row = 0; row < runs->rowCount(); row += 2) {
        runs->item(row, runs->columnCount() - 1)->setCheckState(Qt::Checked);
    }
    scope.findChild<QTabWidget*>(QStringLiteral("tabControls"))->setCurrentIndex(2);
    // Only the overlaid runs, from their start.
    for (const char* trace : {"checkTrace1", "checkTrace2"}) {
        scope.findChild<QCheckBox*>(QString::fromLatin1(trace))->setChecked(false);
    }
    scope.ViewSpan(-0.01, 0.3);
    scope.OnFrame();
    scope.Plot()->yAxis->rescale();
    scope.Plot()->replot();
    saved &= Save(scope, folder, "scope-steps");
    StoreParam(AxisParam(50, 0), 120);
    StoreParam(AxisParam(51, 0), 600);
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.exists()) {
        std::fprintf(stderr, "no folder %s\n", argv[1]);
        return 2;
    }

    bool saved = true;
    auto* window = new MainWindow;
    window->show();
    saved &= Save(*window, folder, "mainwindow");
    for (const DialogButton& entry : DialogButtons()) {
        if (entry.make == nullptr) continue;
        if (std::string(entry.button) == "buttonCompare") MakeHistoryToCompare();
        saved &= Picture(entry.make(window), folder, PictureName(entry.button));
    }
    for (const InnerDialog& inner : kInnerDialogs) {
        saved &= Picture(inner.make(window), folder, QString::fromLatin1(inner.picture));
    }
    saved &= SaveAutoHomeProgress(window, folder);
    saved &= SaveScopePictures(window, folder);
    OpenWatchWindow();
    if (WatchWindow* watch = OpenedWatchWindow()) {
        watch->OnTimer();
        saved &= Save(*watch, folder, "watch");
    }
    CloseWatchWindow();
    delete window;
    return saved ? 0 : 1;
}
