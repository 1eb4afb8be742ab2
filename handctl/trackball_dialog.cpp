/*
 * Edits the trackball settings in a form and shows the live axis positions beside them. The
 * constructor loads a page from the parameters into the widgets; Apply reads them back through
 * TypedPage and hands the result to ApplyTrackballPage. shown_ keeps the last accepted numbers for
 * entries that are refused, and firmware_ is read once so that loading and applying use the same
 * bit layout. The timer touches only the position fields, never the entries being edited.
 */
#include "handctl/trackball_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include "controller/board_connection.h"
#include "infra/widgets/typed_field.h"
#include "params/shell_state.h"
#include "params/typed_value.h"
#include "params/units.h"
#include "ui_trackballdialog.h"

namespace {
constexpr int kTimerPeriodMs = 100;

void ShowNumber(QLineEdit* field, int32_t value) { field->setText(QString::number(value)); }

// The typed integer, or the last good one (shown again) when the text is
// refused.
int32_t TypedInt(QLineEdit* field, int32_t last_good) {
    return TypedOr(field, last_good, TypedInt32);
}
}  // namespace

// The control arrays are filled before anything loops over them, and the parameters are shown
// before the timer starts.
TrackballDialog::TrackballDialog(QWidget* parent)
    : TimedDialog(parent), ui_(new Ui::TrackballDialogForm) {
    ui_->setupUi(this);
    // The order must match AxisControls; the first three are of one type, so a swap would compile
    // and mix up the values.
    axes_[0] = {ui_->editCoarseRateX, ui_->editFineRateX, ui_->editDeadBandX, ui_->checkInvertX,
                ui_->checkEnableX};
    axes_[1] = {ui_->editCoarseRateY, ui_->editFineRateY, ui_->editDeadBandY, ui_->checkInvertY,
                ui_->checkEnableY};
    axes_[2] = {ui_->editCoarseRateZ, ui_->editFineRateZ, ui_->editDeadBandZ, ui_->checkInvertZ,
                ui_->checkEnableZ};
    positions_[0] = ui_->editPositionX;
    positions_[1] = ui_->editPositionY;
    positions_[2] = ui_->editPositionZ;
    positions_[3] = ui_->editPositionQ;
    for (QLineEdit* position : positions_) ShowAsReadout(position);
    // The form's fourth column (Q) is not used; only its position shows.
    const QList<QWidget*> unused = {
        ui_->labelColumnQ,   ui_->labelCoarseRateQ, ui_->editCoarseRateQ,
        ui_->labelFineRateQ, ui_->editFineRateQ,    ui_->labelDeadBandQ,
        ui_->editDeadBandQ,  ui_->checkInvertQ,     ui_->checkEnableQ};
    // Hidden widgets leave no gap in a Qt layout, and nothing else in this class reads them.
    for (QWidget* widget : unused) widget->hide();
    connect(ui_->buttonApply, &QPushButton::clicked, this, &TrackballDialog::OnApply);
    connect(ui_->buttonOk, &QPushButton::clicked, this, &TrackballDialog::OnOk);

    firmware_ = g_total_fwversion;
    const bool dead_band = TrackballHasDeadBand(firmware_);
    // On firmware without a dead band the field is greyed out and shows 0, the default that
    // LoadTrackballPage leaves in the page.
    for (const AxisControls& axis : axes_) axis.dead_band->setEnabled(dead_band);
    ShowPage(LoadTrackballPage(firmware_));
    ui_->editFlags->setText(ToQt(TrackballFlagsText()));
    SetLabels();
    StartTimer(kTimerPeriodMs);
}

// Needs the complete form type for unique_ptr to delete it, which only this side of the header
// has.
TrackballDialog::~TrackballDialog() = default;

void TrackballDialog::ShowPage(const TrackballPage& page) {
    // Taken first, so that a refused entry falls back to the values now being shown.
    shown_ = page;
    for (int axis = 0; axis < kTrackballAxes; ++axis) {
        const TrackballAxisPage& row = page.axis[axis];
        ShowNumber(axes_[axis].coarse, row.coarse);
        ShowNumber(axes_[axis].fine, row.fine);
        ShowNumber(axes_[axis].dead_band, row.dead_band);
        axes_[axis].invert->setChecked(row.invert);
        axes_[axis].enable->setChecked(row.enable);
    }
}

// Pairs each label with the number of the parameter behind its fields: 5, 6 and 7 are the rates
// words of X, Y and Z, in the order TrackballRatesParam gives them.
void TrackballDialog::SetLabels() {
    struct Row {
        QLabel* label;
        const char* text;
        int number;
    };
    // clang-format off
    const Row rows[] = {
        {ui_->labelCoarseRateX, "Coarse Rate (0-100)", 5}, {ui_->labelFineRateX, "Fine Rate (0-100)", 5},
        {ui_->labelDeadBandX,   "Deadband (0-255)", 5},
        {ui_->labelCoarseRateY, "", 6},                    {ui_->labelFineRateY, "", 6},
        {ui_->labelDeadBandY,   "", 6},
        {ui_->labelCoarseRateZ, "Coarse Rate (0-100)", 7}, {ui_->labelFineRateZ, "Fine Rate (0-100)", 7},
        {ui_->labelDeadBandZ,   "Deadband (0-255)", 7},
        {ui_->labelInvertDirectionX, "Invert Direction", kTrackballFlagsParam},
    };
    // clang-format on
    for (const Row& row : rows) {
        // The Y column's labels are empty: its fields keep the names the
        // form gives them.
        if (*row.text == '\0') {
            SetTextIfChanged(row.label, ParamLabel(row.text, row.number));
        } else {
            SetLabelText(row.label, ParamLabel(row.text, row.number));
        }
    }
    SetLabelText(ui_->labelCurrentPosition1, TrackballPositionLabel());
    SetLabelText(ui_->labelCurrentPosition2, TrackballPositionLabel());
}

// Numbers go through TypedInt, which checks that the text is an int32_t and not that it lies in
// the range named on the label. ApplyTrackballPage later keeps only the bits that fit.
TrackballPage TrackballDialog::TypedPage() {
    TrackballPage page;
    for (int axis = 0; axis < kTrackballAxes; ++axis) {
        const TrackballAxisPage& last = shown_.axis[axis];
        TrackballAxisPage& row = page.axis[axis];
        row.coarse = TypedInt(axes_[axis].coarse, last.coarse);
        row.fine = TypedInt(axes_[axis].fine, last.fine);
        row.dead_band = TypedInt(axes_[axis].dead_band, last.dead_band);
        row.invert = axes_[axis].invert->isChecked();
        row.enable = axes_[axis].enable->isChecked();
    }
    // From here on an unreadable entry returns to the value just accepted, even if the dialog
    // opened with another one.
    shown_ = page;
    return page;
}

void TrackballDialog::Apply() { ApplyTrackballPage(TypedPage(), firmware_); }

void TrackballDialog::OnApply() {
    Apply();
    // Formatted from g_params after the write, so it shows the flags word as it was stored, with
    // the kept bits included.
    ui_->editFlags->setText(ToQt(TrackballFlagsText()));
}

void TrackballDialog::OnOk() {
    // Applied before closing, while the widgets still hold the entries. A refused entry does not
    // stop the dialog from closing; its last good value is used.
    Apply();
    accept();
}

void TrackballDialog::OnTimer() {
    // With no board the fields keep the text they had.
    if (g_board_installed == 0) return;
    // Four positions but three trackball axes: Q is shown here although the trackball has no
    // settings for it.
    for (int axis = 0; axis < 4; ++axis) {
        SetTextIfChanged(positions_[axis], FormatAxisPosition(axis));
    }
}
