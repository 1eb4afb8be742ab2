#include "infra/widgets/dialog_kit.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

namespace {
QString WithoutMnemonic(QString text) {
    // "&&" is a literal ampersand; a single "&" marks the mnemonic.
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}
}  // namespace

void SetTextIfChanged(QLineEdit* field, const std::string& text) {
    const QString value = ToQt(text);
    if (field->text() != value) field->setText(value);
}

void SetTextIfChanged(QAbstractButton* button, const std::string& text) {
    const QString value = ToQt(text);
    if (button->text() != value) button->setText(value);
}

void SetTextIfChanged(QLabel* label, const std::string& text) {
    const QString value = ToQt(text);
    if (label->text() != value) label->setText(value);
}

void SetLabelText(QLabel* label, const std::string& text) {
    SetTextIfChanged(label, text);
    if (QWidget* buddy = label->buddy()) buddy->setAccessibleName(WithoutMnemonic(label->text()));
}

void CheckWithoutCommand(QAbstractButton* button, bool checked) {
    const QSignalBlocker quiet(button);
    button->setChecked(checked);
}

void NameFieldsAfterLabels(QWidget* root) {
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (QWidget* buddy = label->buddy()) {
            buddy->setAccessibleName(WithoutMnemonic(label->text()));
        }
    }
}

TimedDialog::TimedDialog(QWidget* parent) : QDialog(parent) {
    timer_.setObjectName(QStringLiteral("timer1"));
    connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });
}

void TimedDialog::StartTimer(int period_ms) { timer_.start(period_ms); }

void TimedDialog::done(int result) {
    KillTimer();
    QDialog::done(result);
}
