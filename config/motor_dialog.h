#pragma once

#include <QDialog>
#include <memory>

#include "config/motor_setup.h"

class AxisRadios;
class QComboBox;
class QLineEdit;
namespace Ui {
class MotorSetupDialogForm;
}

// "Motor Setup": the motor or amplifier kind of one axis at a time, its
// direction and limit wiring, current limit and limit back-off, and on
// boards with on-board stepper drivers and newer firmware the stepper
// currents and switch-over frequency. Modal; works on g_radio_last.
// Choosing an axis applies the page of the axis left; "EXIT" and every
// other way of closing apply the page, then close.
class MotorSetupDialog : public QDialog {
    Q_OBJECT

public:
    explicit MotorSetupDialog(QWidget* parent = nullptr);
    ~MotorSetupDialog() override;

    void OnAxisChosen(int axis);
    void OnExit();
    // The close box and Escape apply the page too.
    void reject() override;

private:
    struct NumberField {
        QLineEdit* field;
        uint32_t MotorPage::*value;
    };

    QComboBox* VisibleList() const;
    void ShowPage(const MotorPage& page);
    void SetLabels();
    // The page as the controls hold it; a field whose text is no unsigned
    // 32-bit number shows its last good value again and keeps it.
    MotorPage TypedPage();
    void Apply();

    std::unique_ptr<Ui::MotorSetupDialogForm> ui_;
    AxisRadios* radios_ = nullptr;
    MotorLayout layout_;
    uint32_t firmware_ = 0;
    MotorPage shown_;  // the page as last loaded: the fields' last good values
};
