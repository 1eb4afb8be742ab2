#pragma once

#include <memory>

#include "infra/widgets/dialog_kit.h"

namespace Ui {
class AutoHomeDialogForm;
}

// "Dialog": the auto-home progress. Names the axes being homed, closes by
// itself when the run has finished (100 ms check), reports a failed run,
// and "Cancel" (its OK button: Enter presses it) stops the run. The close
// box only closes it: the run goes on. The main window's tick advances
// the run; this dialog only watches it.
class AutoHomeDialog : public TimedDialog {
    Q_OBJECT

public:
    explicit AutoHomeDialog(QWidget* parent = nullptr);
    ~AutoHomeDialog() override;

    void OnTimer() override;
    void OnCancel();

    // The close box (and Escape).
    void reject() override;

private:
    void ReportFailure();
    void End(const char* line);

    std::unique_ptr<Ui::AutoHomeDialogForm> ui_;
};
