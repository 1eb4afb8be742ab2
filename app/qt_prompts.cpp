/*
 * Shows the program's prompts and file choosers as Qt dialogs. Each call builds its dialog on the
 * stack, runs it with exec and translates the result into the prompt interface's own types,
 * keeping nothing between calls. Opening and saving share one routine that differs only by accept
 * mode, and a chooser that yields no file returns an empty optional.
 */
#include "app/qt_prompts.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {

QWidget* OwnerWidget(PromptOwner owner) {
    // The cast is unchecked, so an owner must be null or come from a QWidget pointer, as
    // PromptOwnerOf supplies. Const is dropped because the Qt constructors take a non-const
    // parent.
    return const_cast<QWidget*>(static_cast<const QWidget*>(owner));
}

QMessageBox::StandardButtons ButtonsOf(PromptButtons buttons) {
    switch (buttons) {
        case PromptButtons::Ok: return QMessageBox::Ok;
        case PromptButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
        case PromptButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
        case PromptButtons::YesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case PromptButtons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    }
    // Reached only for a value outside the enumerators above; the box then still has a button to
    // close it.
    return QMessageBox::Ok;
}

QMessageBox::Icon IconOf(PromptIcon icon) {
    switch (icon) {
        case PromptIcon::None: return QMessageBox::NoIcon;
        case PromptIcon::Information: return QMessageBox::Information;
        case PromptIcon::Warning: return QMessageBox::Warning;
        case PromptIcon::Error: return QMessageBox::Critical;
        case PromptIcon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// Closing the box without a button gives the answer of its Cancel (or No)
// button, as the Escape key does.
PromptAnswer AnswerOf(int button, PromptButtons buttons) {
    switch (button) {
        case QMessageBox::Ok: return PromptAnswer::Ok;
        case QMessageBox::Yes: return PromptAnswer::Yes;
        case QMessageBox::No: return PromptAnswer::No;
        case QMessageBox::Retry: return PromptAnswer::Retry;
        case QMessageBox::Cancel: return PromptAnswer::Cancel;
        default: break;
    }
    // An Ok-only box offers no other choice, so dismissing it counts as Ok. The kinds that have a
    // Cancel button reach the last return.
    if (buttons == PromptButtons::Ok) return PromptAnswer::Ok;
    if (buttons == PromptButtons::YesNo) return PromptAnswer::No;
    return PromptAnswer::Cancel;
}

QString FilterOf(const FileChoice& choice) {
    // "Par Files (*.par)" already names its pattern; otherwise add it.
    const QString name = QString::fromStdString(choice.filter_name);
    const QString pattern = QString::fromStdString(choice.pattern);
    // The test is a plain substring search. A name "Logs" with pattern "*.txt" becomes "Logs
    // (*.txt)", while an empty pattern leaves the name alone.
    if (pattern.isEmpty() || name.contains(pattern)) return name;
    return name + " (" + pattern + ")";
}

std::optional<std::string> RunFileDialog(const FileChoice& choice, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(OwnerWidget(choice.owner), QString::fromStdString(choice.title),
                       QString::fromStdString(choice.initial_dir), FilterOf(choice));
    dialog.setAcceptMode(mode);
    if (mode == QFileDialog::AcceptOpen) {
        dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog.setFileMode(QFileDialog::AnyFile);
        // The dialog returns the path of an existing file without asking about replacing it, so
        // that question is left to the caller.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    }
    dialog.selectFile(QString::fromStdString(choice.initial_name));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    // Guards front(), which is undefined on an empty list.
    if (files.isEmpty()) return std::nullopt;
    return files.front().toStdString();
}

}  // namespace

PromptAnswer QtPrompts::Ask(PromptOwner owner, const std::string& text, const std::string& caption,
                            PromptButtons buttons, PromptIcon icon) {
    // QMessageBox takes the caption before the text, the reverse of Ask's parameter order.
    QMessageBox box(IconOf(icon), QString::fromStdString(caption), QString::fromStdString(text),
                    ButtonsOf(buttons), OwnerWidget(owner));
    // exec runs a nested event loop, so timers keep firing while the box is open.
    return AnswerOf(box.exec(), buttons);
}

std::optional<std::string> QtPrompts::ChooseOpenFile(const FileChoice& choice) {
    return RunFileDialog(choice, QFileDialog::AcceptOpen);
}

std::optional<std::string> QtPrompts::ChooseSaveFile(const FileChoice& choice) {
    return RunFileDialog(choice, QFileDialog::AcceptSave);
}
