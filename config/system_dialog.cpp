/*
 * Shows the three board timing parameters as text and stores them when "OK" is pressed. The texts
 * loaded at opening stay in `shown_`, so that OnOk can put back a field StoreSystemTimingPage
 * refused.
 */
#include "config/system_dialog.h"

#include <QLineEdit>
#include <QPushButton>

#include "infra/widgets/dialog_kit.h"
#include "infra/widgets/typed_field.h"
#include "ui_systemdialog.h"

SystemDialog::SystemDialog(QWidget* parent) : QDialog(parent), ui_(new Ui::SystemDialogForm) {
    ui_->setupUi(this);
    connect(ui_->buttonOk, &QPushButton::clicked, this, &SystemDialog::OnOk);
    shown_ = LoadSystemTimingPage();
    ui_->editCycleTime->setText(ToQt(shown_.cycle_time));
    ui_->editHeartbeatTime->setText(ToQt(shown_.heartbeat));
    ui_->editStartupDelay->setText(ToQt(shown_.startup_delay));
}

SystemDialog::~SystemDialog() = default;

void SystemDialog::OnOk() {
    const SystemTimingPage typed = {FromQt(ui_->editCycleTime->text()),
                                    FromQt(ui_->editHeartbeatTime->text()),
                                    FromQt(ui_->editStartupDelay->text())};
    // The fields are judged separately: one unreadable entry leaves its own parameter alone while
    // the other two are stored. The dialog closes in either case.
    const SystemTimingStored stored = StoreSystemTimingPage(typed);
    // A refused field shows the value its parameter kept.
    if (!stored.cycle_time_taken) RefuseTypedText(ui_->editCycleTime, shown_.cycle_time);
    if (!stored.heartbeat_taken) RefuseTypedText(ui_->editHeartbeatTime, shown_.heartbeat);
    if (!stored.startup_delay_taken) RefuseTypedText(ui_->editStartupDelay, shown_.startup_delay);
    accept();
}
