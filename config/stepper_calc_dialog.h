#pragma once

#include <QDialog>
#include <memory>

#include "config/page_common.h"
#include "config/stepper_calc.h"
#include "infra/widgets/typed_field.h"

class AxisRadios;
namespace Ui {
class StepperCalcDialogForm;
}

// The stepper calculator ("Dialog"): the drive geometry of one axis at a
// time and, on "Calc", the proposed "P V(nominal)" and "Torque" (servo
// axes: "P V(nominal)" from the motor voltage). Modal; works on
// g_radio_last. Choosing an axis and the close box store the geometry;
// "OK" makes it the axis's stepper scale (valid for a lead of 0.001 to
// 30 mm) and closes.
class StepperCalcDialog : public QDialog {
    Q_OBJECT

public:
    explicit StepperCalcDialog(QWidget* parent = nullptr);
    ~StepperCalcDialog() override;

    void OnAxisChosen(int axis);
    void OnCalc();
    void OnOk();
    // The close box and Escape store the geometry, then close.
    void reject() override;

private:
    void ShowGeometry(const StepperGeometry& geometry);
    void ShowLayout(int axis);
    // The three fields as typed: a blank field is 0 (its default then
    // applies), one with no number shows its last good value again; a
    // number taken becomes the field's last good value.
    StepperGeometry TypedGeometry();
    float TypedNumber(TypedField& field, float& value);

    std::unique_ptr<Ui::StepperCalcDialogForm> ui_;
    AxisRadios* radios_ = nullptr;
    TypedField lead_, steps_, microsteps_;
    StepperGeometry taken_;  // the exact values behind the fields' last good texts
};
