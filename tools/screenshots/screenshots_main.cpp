// Starts the main window on the board the driver offers (the simulated
// board by default), then shows every dialog of the main window's button
// table that is part of the program and writes one picture each:
//
//   stagetune_screenshots <folder>
//
// writes <folder>/mainwindow.png and <folder>/<button>.png ("trackball.png"
// for "buttonTrackball") and <folder>/watch.png, the watch window that the
// Multi Axis Goto dialog opens. Modal dialogs are shown without their own
// loop.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPixmap>
#include <cstdio>

#include "app/dialog_table.h"
#include "app/main_window.h"
#include "diag/watch_window.h"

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

QString PictureName(const char* button) {
    return QString::fromLatin1(button).remove(0, int(sizeof "button") - 1).toLower();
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
        QDialog* dialog = entry.make(window);
        dialog->show();
        // One tick fills what the dialog's timer shows.
        if (auto* timed = dynamic_cast<TimedDialog*>(dialog)) timed->OnTimer();
        saved &= Save(*dialog, folder, PictureName(entry.button));
        delete dialog;
    }
    OpenWatchWindow();
    if (WatchWindow* watch = OpenedWatchWindow()) {
        watch->OnTimer();
        saved &= Save(*watch, folder, "watch");
    }
    CloseWatchWindow();
    delete window;
    return saved ? 0 : 1;
}
