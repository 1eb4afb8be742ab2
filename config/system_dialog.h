#pragma once

#include <QDialog>
#include <memory>

#include "config/system_timing.h"

namespace Ui {
class SystemDialogForm;
}

// "System": the control cycle, heartbeat and start-up delay of the board.
// Modal. "OK" stores them into the parameter mirror (the board gets them
// with the main window's next parameter write); the close box stores
// nothing.
class SystemDialog : public QDialog {
    Q_OBJECT

public:
    explicit SystemDialog(QWidget* parent = nullptr);
    ~SystemDialog() override;

    void OnOk();

private:
    std::unique_ptr<Ui::SystemDialogForm> ui_;
    SystemTimingPage shown_;
};
