#include "app/dialog_opener.h"

#include <QDialog>
#include <memory>

#include "controller/board_history.h"

bool DialogOpener::Open(const DialogButton& entry) {
    if (entry.make == nullptr) return false;
    if (entry.modality == DialogModality::Modal) {
        RunModal(entry);
    } else {
        OpenModeless(entry);
    }
    return true;
}

QDialog* DialogOpener::OpenDialog(const std::string& button) const {
    const auto found = modeless_.find(button);
    return found == modeless_.end() ? nullptr : found->second.data();
}

void DialogOpener::OpenModeless(const DialogButton& entry) {
    QPointer<QDialog>& open = modeless_[entry.button];
    if (open == nullptr) {
        open = entry.make(parent_);
        // Closing a modeless dialog ends it, as its window would be destroyed.
        QObject::connect(open, &QDialog::finished, open, &QObject::deleteLater);
        open->setAttribute(Qt::WA_DeleteOnClose);
    }
    open->show();
    open->raise();
    open->activateWindow();
}

void DialogOpener::RunModal(const DialogButton& entry) {
    std::unique_ptr<QDialog> dialog(entry.make(parent_));
    // The board history names what the dialog writes after it.
    HistorySource source(entry.title);
    dialog->exec();
}
