/*
 * Edits the drive geometry of one axis at a time and shows the calculator's proposals for it.
 * Three text fields show rounded numbers while `taken_` holds the exact floats behind them, and
 * TypedGeometry merges the two. Every handler works on the axis in g_radio_last, so the fields
 * have to be stored before that global moves to another axis. Leaving an axis or dismissing the
 * dialog goes through StoreGeometry, whereas "OK" goes through AcceptGeometry.
 */
#include "config/stepper_calc_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "controller/board_connection.h"
#include "controller/motion_primitives.h"
#include "infra/widgets/axis_radios.h"
#include "infra/widgets/dialog_kit.h"
#include "params/number_text.h"
#include "params/shell_state.h"
#include "params/typed_value.h"
#include "ui_steppercalcdialog.h"

StepperCalcDialog::StepperCalcDialog(QWidget* parent)
    : QDialog(parent), ui_(new Ui::StepperCalcDialogForm) {
    ui_->setupUi(this);
    lead_ = TypedField(ui_->editLead);
    steps_ = TypedField(ui_->editStepsPerRev);
    microsteps_ = TypedField(ui_->editMicrosteps);
    const int axis = ConfigDialogAxis();
    radios_ = new AxisRadios(*ui_, axis, this);
    ShowGeometry(AxisGeometry(axis));
    ShowLayout(axis);

    connect(radios_, &AxisRadios::chosen, this, &StepperCalcDialog::OnAxisChosen);
    connect(ui_->buttonCalc, &QPushButton::clicked, this, &StepperCalcDialog::OnCalc);
    connect(ui_->buttonOk, &QPushButton::clicked, this, &StepperCalcDialog::OnOk);
}

// Defined here because the unique_ptr needs the complete form class to delete it, and the header
// merely declares that class.
StepperCalcDialog::~StepperCalcDialog() = default;

void StepperCalcDialog::ShowGeometry(const StepperGeometry& geometry) {
    // The exact values and the texts must change together, since TypedNumber returns `taken_` for
    // a field that is unchanged. A lead of 1.2345678 shows as "1.23457" but is still stored as
    // 1.2345678.
    taken_ = geometry;
    lead_.Show(FormatG(geometry.lead));
    steps_.Show(FormatG(geometry.steps));
    microsteps_.Show(FormatG(geometry.microsteps));
}

void StepperCalcDialog::ShowLayout(int axis) {
    const CalcLayout layout = CalcLayoutFor(AxisMotorType(axis));
    SetTextIfChanged(ui_->labelMotorKind, layout.title);
    SetLabelText(ui_->labelLead, layout.servo ? kVoltageLabel : kLeadLabel);
    ui_->labelLead->setVisible(layout.first_field);
    ui_->editLead->setVisible(layout.first_field);
    const QList<QWidget*> stepper_fields = {ui_->labelStepsPerRev, ui_->editStepsPerRev,
                                            ui_->labelMicrosteps, ui_->editMicrosteps};
    // Hidden fields keep their text and are still read by TypedGeometry, so a servo axis carries
    // its steps and microsteps along unchanged.
    for (QWidget* widget : stepper_fields) widget->setVisible(layout.stepper_fields);
    const QList<QWidget*> results = {ui_->buttonCalc, ui_->labelPVNominal, ui_->editPVNominal,
                                     ui_->labelTorque, ui_->editTorque};
    for (QWidget* widget : results) widget->setVisible(layout.calc);
}

float StepperCalcDialog::TypedNumber(TypedField& field, float& value) {
    // A blank field yields 0 without touching `value`, so the last good number survives for a
    // later entry that cannot be read.
    if (IsBlank(field.Text())) return 0.0f;
    // A number shown with six digits keeps its exact value while unchanged.
    if (field.Unchanged()) return value;
    // "Calc" on a servo axis takes the voltage without showing the field
    // again: what it took is the field's last good value now.
    if (const auto typed = field.Read(ParseTypedNumber)) value = *typed;
    return value;
}

StepperGeometry StepperCalcDialog::TypedGeometry() {
    return {TypedNumber(lead_, taken_.lead), TypedNumber(steps_, taken_.steps),
            TypedNumber(microsteps_, taken_.microsteps)};
}

void StepperCalcDialog::OnAxisChosen(int axis) {
    // Must run while g_radio_last still names the axis being left; after the assignment, its typed
    // values would land on the newly chosen axis.
    StoreGeometry(g_radio_last, TypedGeometry());
    g_radio_last = axis;
    ShowGeometry(AxisGeometry(axis));
    ShowLayout(axis);
    // The proposals were computed for the previous axis and would mislead beside the new one.
    ui_->editPVNominal->clear();
    ui_->editTorque->clear();
}

void StepperCalcDialog::OnCalc() {
    const int axis = g_radio_last;
    const CalcLayout layout = CalcLayoutFor(AxisMotorType(axis));
    CalcResult result;
    if (layout.servo || !layout.stepper_fields) {
        // The voltage takes no zero default here, so a blank field computes with 0 V.
        result = CalcServo(axis, TypedNumber(lead_, taken_.lead));
    } else {
        // Storing first replaces zeros with defaults, which CalcStepper relies on for its
        // divisions; showing the result lets the user see, for example, a blank steps field become
        // 200.
        const StepperGeometry geometry = StoreGeometry(axis, TypedGeometry());
        ShowGeometry(geometry);
        result = CalcStepper(axis, geometry, g_total_fwversion);
    }
    ui_->editPVNominal->setText(ToQt(result.pv_nominal));
    if (!result.torque.empty()) ui_->editTorque->setText(ToQt(result.torque));
}

void StepperCalcDialog::OnOk() {
    // accept() does not pass through reject(), so the geometry is taken once, by AcceptGeometry.
    AcceptGeometry(g_radio_last, TypedGeometry());
    accept();
}

void StepperCalcDialog::reject() {
    StoreGeometry(g_radio_last, TypedGeometry());
    QDialog::reject();
}
