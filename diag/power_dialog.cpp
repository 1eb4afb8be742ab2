/*
 * Shows the averages and motor currents from PowerTick in text fields, and keeps at most one such
 * window reachable through a guarded pointer. ShowPowerDialog creates the window or brings the
 * existing one forward; once it is destroyed the pointer reads null and the next call creates a
 * new one.
 */
#include "diag/power_dialog.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "controller/board_connection.h"
#include "ui_powerdialog.h"

namespace {

constexpr int kTimerPeriodMs = 100;

// The one open "Power" window; cleared when it is destroyed.
QPointer<PowerDialog>& OpenPower() {
    static QPointer<PowerDialog> open;
    return open;
}

}  // namespace

PowerDialog::PowerDialog(QWidget* parent) : TimedDialog(parent), ui_(new Ui::PowerDialogForm) {
    ui_->setupUi(this);
    // The cells follow the axis index of MotorCurrents, X, Y, Z, Q, Zoom, because OnTimer pairs
    // them by that index.
    current_cells_[0] = ui_->editCurrentX;
    current_cells_[1] = ui_->editCurrentY;
    current_cells_[2] = ui_->editCurrentZ;
    current_cells_[3] = ui_->editCurrentQ;
    current_cells_[4] = ui_->editCurrentZoom;
    connect(ui_->buttonOk, &QPushButton::clicked, this, &PowerDialog::OnOk);
    StartTimer(kTimerPeriodMs);
}

PowerDialog::~PowerDialog() = default;

void PowerDialog::OnTimer() {
    // PowerTick writes a ring slot and counts a sample whatever its reads do, so ticks without a
    // board must not reach it or they would distort the averages.
    if (g_board_installed == 0) return;
    const PowerReadings readings = PowerTick(currents_);
    SetTextIfChanged(ui_->editSupplyVoltage, PowerText(readings.supply_mean));
    SetTextIfChanged(ui_->editInterpolatorVoltage, PowerText(readings.interpolator_mean));
    SetTextIfChanged(ui_->editEncoderVoltage, PowerText(readings.encoder_mean));
    for (int axis = 0; axis < kAxisCount; ++axis) {
        SetTextIfChanged(current_cells_[axis], PowerText(currents_.amps[axis]));
    }
}

void PowerDialog::OnOk() { accept(); }

PowerDialog* OpenPowerDialog() { return OpenPower().data(); }

PowerDialog* ShowPowerDialog(QWidget* owner) {
    QPointer<PowerDialog>& open = OpenPower();
    if (open == nullptr) {
        open = new PowerDialog(owner);
        open->setAttribute(Qt::WA_DeleteOnClose);
        // Deletion is deferred to the event loop, so the dialog outlives the slot that called
        // accept(). Asking for it more than once is harmless in Qt.
        QObject::connect(open, &QDialog::finished, open, &QObject::deleteLater);
    }
    open->show();
    open->raise();
    open->activateWindow();
    return open;
}
