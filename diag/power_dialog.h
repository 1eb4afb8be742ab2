#pragma once

#include <memory>

#include "diag/power.h"
#include "infra/widgets/dialog_kit.h"

class QLineEdit;
namespace Ui {
class PowerDialogForm;
}

// "Power": the five motor currents and the three supply voltages, the
// voltages averaged over the last 100 samples (100 ms). Modeless, one at a
// time, opened from "Status".
class PowerDialog : public TimedDialog {
    Q_OBJECT

public:
    explicit PowerDialog(QWidget* parent = nullptr);
    ~PowerDialog() override;

    void OnTimer() override;
    void OnOk();

private:
    std::unique_ptr<Ui::PowerDialogForm> ui_;
    QLineEdit* current_cells_[kAxisCount] = {};
    MotorCurrents currents_;  // held only while the window is open
};

// The open "Power" window, or null.
PowerDialog* OpenPowerDialog();
// Raises the open "Power" window, or opens one (owned by `owner`, deleted
// when it closes).
PowerDialog* ShowPowerDialog(QWidget* owner);
