#pragma once

#include <QPointer>
#include <map>
#include <string>

#include "app/dialog_table.h"

class QDialog;
class QWidget;

// Opens the dialogs of the main window's buttons the two ways the program
// knows: a modeless dialog exists once and is raised when opened again (it
// is deleted when it closes); a modal dialog runs its own loop, during
// which other windows' timers keep running.
class DialogOpener {
public:
    explicit DialogOpener(QWidget* parent) : parent_(parent) {}

    // Opens `entry`'s dialog; returns once a modal dialog has closed, or at
    // once for a modeless one. False when the dialog is not part of the
    // program.
    bool Open(const DialogButton& entry);

    // The open modeless dialog of a button, or null.
    QDialog* OpenDialog(const std::string& button) const;

private:
    void OpenModeless(const DialogButton& entry);
    void RunModal(const DialogButton& entry);

    QWidget* parent_;
    std::map<std::string, QPointer<QDialog>> modeless_;
};
