#include "infra/widgets/dialog_kit.h"

#include <QAbstractButton>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <algorithm>

namespace {
QString WithoutMnemonic(QString text) {
    // "&&" is a literal ampersand; a single "&" marks the mnemonic.
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// Whether SHOWN is TEXT (UTF-8). An ASCII text, as every readout is, is
// compared without a conversion: its Latin-1 units are its UTF-16 units.
bool ShowsText(const QString& shown, const std::string& text) {
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x80; });
    if (!ascii) return shown == ToQt(text);
    return shown == QLatin1StringView(text.data(), static_cast<qsizetype>(text.size()));
}

template <typename Widget>
void SetWidgetTextIfChanged(Widget* widget, const std::string& text) {
    if (!ShowsText(widget->text(), text)) widget->setText(ToQt(text));
}
}  // namespace

void SetTextIfChanged(QLineEdit* field, const std::string& text) {
    SetWidgetTextIfChanged(field, text);
}

void SetTextIfChanged(QAbstractButton* button, const std::string& text) {
    SetWidgetTextIfChanged(button, text);
}

void SetTextIfChanged(QLabel* label, const std::string& text) {
    SetWidgetTextIfChanged(label, text);
}

void ShowAsReadout(QLineEdit* field) {
    // Only the strategy is set: family and size still come from the parent.
    QFont font;
    font.setStyleStrategy(QFont::PreferNoShaping);
    field->setFont(font);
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
    connect(&timer_, &SharedTimer::timeout, this, [this] { OnTimer(); });
}

void TimedDialog::StartTimer(int period_ms) { timer_.start(period_ms); }

void TimedDialog::done(int result) {
    KillTimer();
    QDialog::done(result);
}
