// The main window's axis parameter panel: refresh and apply, and the axis,
// units, "Display Param Number" and "Apply" commands.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "app/board_commands.h"
#include "app/main_window.h"
#include "app/panel_rules.h"
#include "app/readouts.h"
#include "infra/widgets/axis_radios.h"
#include "infra/widgets/typed_field.h"
#include "params/params.h"
#include "params/shell_state.h"
#include "ui_mainwindow.h"

namespace {
// The edit buffer of a field holds 127 characters.
constexpr int kFieldTextLimit = 127;

std::string FieldText(const QLineEdit* field) {
    return field->text().left(kFieldTextLimit).toStdString();
}

void ShowRow(QLabel* label, QLineEdit* edit, RowVisibility visibility) {
    if (visibility == RowVisibility::Unchanged) return;
    const bool shown = visibility == RowVisibility::Shown;
    if (label) label->setVisible(shown);
    edit->setVisible(shown);
}
}  // namespace

int MainWindow::CheckedAxisRadio() const {
    for (int axis = 0; axis < kAxisCount; ++axis) {
        if (axis_radios_[axis]->isChecked()) return axis;
    }
    return kZoomAxis;
}

void MainWindow::RefreshPanel() {
    const int base = BlockBase(CheckedAxisRadio());
    const int axis = g_radio_last;
    for (const PanelRow& row : panel_rows_) {
        row.edit->setText(QString::fromStdString(PanelFieldText(*row.field, base, axis)));
        ShowRow(row.label, row.edit, PanelRowVisibility(*row.field, axis));
    }
    ui_->editTarget->setText(QString::fromStdString(TargetFieldText(axis)));
    ui_->editVelPercent->setText(QString::fromStdString(VelPercentText(axis)));
    for (const PanelRow& row : panel_rows_) {
        if (row.label) SetLabelText(row.label, PanelLabelText(*row.field, axis));
    }
    ShowUnitLabels();
}

void MainWindow::ShowUnitLabels() {
    const UnitLabels labels = UnitLabelTexts();
    for (int axis = 0; axis < kAxisCount; ++axis) {
        SetTextIfChanged(zero_buttons_[axis], labels.zero_button[axis]);
        axis_fields_[axis]->setAccessibleName(QString::fromStdString(labels.zero_button[axis]));
    }
    SetLabelText(ui_->labelPosition, labels.position);
    SetLabelText(ui_->labelFollowingError, labels.following_error);
    SetLabelText(ui_->labelVelocity, labels.velocity);
    SetLabelText(ui_->labelMaxFollowing, labels.max_following);
    SetLabelText(ui_->labelTarget, labels.target);
}

bool MainWindow::ApplyPanel(int axis) {
    if (!IsAxis(axis)) return false;
    const int base = kAxisBlockStride * axis;
    bool all_taken = true;
    // A refused field shows the value it stands for again.
    const auto take = [&all_taken](QLineEdit* edit, bool taken, const std::string& last_good) {
        if (taken) return;
        RefuseTypedText(edit, last_good);
        all_taken = false;
    };
    for (const PanelRow& row : panel_rows_) {
        const bool taken = ApplyPanelField(*row.field, axis, FieldText(row.edit));
        take(row.edit, taken, PanelFieldText(*row.field, base, axis));
    }
    take(ui_->editTarget, ApplyTargetText(axis, FieldText(ui_->editTarget)), TargetFieldText(axis));
    take(ui_->editVelPercent, ApplyVelPercentText(axis, FieldText(ui_->editVelPercent)),
         VelPercentText(axis));
    return all_taken;
}

void MainWindow::OnAxisCommand(QAbstractButton* source) {
    g_show_param_numbers = ui_->checkDisplayParamNumber->isChecked();
    StopTestSequences();
    if (source) {
        ApplyPanel(g_radio_last);
        for (int axis = 0; axis < kAxisCount; ++axis) {
            if (source == axis_radios_[axis]) g_radio_last = axis;
        }
        SetHomeButtonsVisible();
    }
    RefreshPanel();
}

void MainWindow::OnUnitsCommand() {
    const DisplayUnits units =
        UnitsFromRadios(ui_->radioUnitsIn->isChecked(), ui_->radioUnitsMm->isChecked());
    if (units == g_units) return;
    // A units change ends the test sequences, as an axis change does.
    StopTestSequences();
    ApplyPanel(g_radio_last);
    g_units = units;
    ShowMaxFollowing();
    RefreshPanel();
}

void MainWindow::ShowMaxFollowing() {
    SetTextIfChanged(ui_->editMaxFollowing,
                     FormatReadoutLength(g_max_lag[g_radio_last], g_radio_last));
}

void MainWindow::OnApply() {
    ApplyPanel(g_radio_last);
    WriteParamsAndRecompute();
}

void MainWindow::SyncRadios() {
    if (IsAxis(g_radio_last)) CheckWithoutCommand(axis_radios_[g_radio_last]);
    SetHomeButtonsVisible();
}

void MainWindow::ConnectPanel() {
    // The commands follow the state, however it changes: a click, a key, an
    // assistive tool's toggle action or setChecked. Of the two radio buttons
    // that change together, the one turned on runs the command.
    // A click on the axis already selected changes no state, but is still
    // the axis command: the panel is applied and shown again.
    auto* radios = new AxisRadios(
        {axis_radios_[0], axis_radios_[1], axis_radios_[2], axis_radios_[3], axis_radios_[4]},
        this);
    connect(radios, &AxisRadios::chosen, this,
            [this](int axis) { OnAxisCommand(axis_radios_[axis]); });
    QCheckBox* check = ui_->checkDisplayParamNumber;
    connect(check, &QCheckBox::toggled, this, [this, check] { OnAxisCommand(check); });
    for (QRadioButton* radio : {ui_->radioUnitsMm, ui_->radioUnitsIn, ui_->radioUnitsAsStored}) {
        connect(radio, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked) OnUnitsCommand();
        });
    }
    connect(ui_->buttonApply, &QPushButton::clicked, this, &MainWindow::OnApply);
}
