#pragma once

#include <QDialog>
#include <QString>
#include <string>

#include "infra/widgets/shared_timer.h"

class QAbstractButton;
class QLabel;
class QLineEdit;

// What every dialog of the program shares: text helpers that avoid flicker
// and keep screen readers informed, and the dialog's timer 1.

inline QString ToQt(const std::string& text) { return QString::fromStdString(text); }
inline std::string FromQt(const QString& text) { return text.toStdString(); }

// Writes a text into a field, a label or a button only when it differs.
void SetTextIfChanged(QLineEdit* field, const std::string& text);
void SetTextIfChanged(QAbstractButton* button, const std::string& text);
void SetTextIfChanged(QLabel* label, const std::string& text);
// For fields that show numbers the tick rewrites (digits, sign, point): their
// text is laid out without the font's shaping, which numbers do not need (no
// ligatures or contextual forms among them) and which is about half of what
// a new text costs to lay out, and again to paint. Scripts that cannot do
// without shaping still get it.
void ShowAsReadout(QLineEdit* field);
// Sets a label's text and names its buddy field after it for screen readers.
void SetLabelText(QLabel* label, const std::string& text);
// Checks or unchecks a button for a choice the program has already made,
// without running the button's command.
void CheckWithoutCommand(QAbstractButton* button, bool checked = true);
// Names every labelled field of `root` after its label (buddy), so the
// field's accessible name is its label's text without the mnemonic "&".
void NameFieldsAfterLabels(QWidget* root);

// A dialog with a timer 1. The timer only triggers OnTimer(); tests call
// OnTimer() directly between steps of the manual clock. However the dialog
// ends (accept, reject, the close box, Escape), it ends in done(), which
// stops the timer first: a dialog that needs more on its way out overrides
// done() and calls TimedDialog::done last.
class TimedDialog : public QDialog {
    Q_OBJECT

public:
    virtual void OnTimer() = 0;
    int TimerPeriodMs() const { return timer_.interval(); }
    bool IsTimerRunning() const { return timer_.isActive(); }
    void done(int result) override;

protected:
    explicit TimedDialog(QWidget* parent);
    void StartTimer(int period_ms);
    void KillTimer() { timer_.stop(); }

private:
    SharedTimer timer_;
};
