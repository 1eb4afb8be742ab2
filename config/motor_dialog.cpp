/*
 * Edits the motor parameters of one axis at a time, with fields and list entries chosen by the
 * firmware version. ShowPage fills the widgets and keeps the loaded page in shown_; TypedPage
 * reads the widgets over a copy of it, and Apply writes the result to the axis in g_radio_last.
 * Changing the axis, the exit button and reject all apply first, so this dialog has no way to
 * cancel an edit.
 */
#include "config/motor_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "config/page_common.h"
#include "controller/board_connection.h"
#include "infra/widgets/axis_radios.h"
#include "infra/widgets/dialog_kit.h"
#include "infra/widgets/typed_field.h"
#include "params/shell_state.h"
#include "params/typed_value.h"
#include "ui_motorsetupdialog.h"

namespace {
void FillList(QComboBox* list, std::span<const char* const> entries) {
    for (const char* entry : entries) list->addItem(ToQt(entry));
}

// The unsigned overload keeps values above 2147483647 from showing as negative.
QString UnsignedText(uint32_t value) { return QString::number(value); }
}  // namespace

MotorSetupDialog::MotorSetupDialog(QWidget* parent)
    : QDialog(parent), ui_(new Ui::MotorSetupDialogForm) {
    ui_->setupUi(this);
    const int axis = ConfigDialogAxis();
    radios_ = new AxisRadios(*ui_, axis, this);

    // Taken once, so that the layout on screen and the later ApplyMotorPage calls use the same
    // version even if the global changes while the dialog is open.
    firmware_ = g_total_fwversion;
    layout_ = MotorLayoutFor(firmware_);
    // The zoom axis has its own entries, so both lists are filled once here and ShowPage only
    // switches which one is visible.
    FillList(ui_->comboMotorType, MotorTypeEntries(kXAxis, layout_.drive_variant));
    FillList(ui_->comboMotorTypeZoom, MotorTypeEntries(kZoomAxis, layout_.drive_variant));
    ui_->labelCurrentLimit->setVisible(layout_.current_limit_shown);
    ui_->editCurrentLimit->setVisible(layout_.current_limit_shown);
    const QList<QWidget*> stepper_fields = {
        ui_->labelMaxRunningCurrent, ui_->editMaxRunningCurrent,    ui_->labelHoldingCurrent,
        ui_->editHoldingCurrent,     ui_->labelSwitchoverFrequency, ui_->editSwitchoverFrequency};
    for (QWidget* widget : stepper_fields) widget->setVisible(layout_.stepper_fields_shown);
    ShowPage(LoadMotorPage(axis));

    connect(radios_, &AxisRadios::chosen, this, &MotorSetupDialog::OnAxisChosen);
    connect(ui_->buttonExit, &QPushButton::clicked, this, &MotorSetupDialog::OnExit);
}

MotorSetupDialog::~MotorSetupDialog() = default;

// Decides by g_radio_last and not by widget visibility, so it also works before the dialog is on
// screen.
QComboBox* MotorSetupDialog::VisibleList() const {
    return g_radio_last == kZoomAxis ? ui_->comboMotorTypeZoom : ui_->comboMotorType;
}

// Reads the axis from g_radio_last, directly and through VisibleList and SetLabels, so callers
// must set that variable before showing another axis's page.
void MotorSetupDialog::ShowPage(const MotorPage& page) {
    shown_ = page;
    const bool zoom = g_radio_last == kZoomAxis;
    ui_->comboMotorType->setVisible(!zoom);
    ui_->comboMotorTypeZoom->setVisible(zoom);
    // The label's shortcut key moves the focus to its buddy, which therefore has to be the list
    // now visible.
    ui_->labelMotorType->setBuddy(VisibleList());
    VisibleList()->setCurrentIndex(page.motor_type);
    ui_->checkCncPlayback->setChecked(page.cnc_playback);
    ui_->checkSwapLimits->setChecked(page.swap_limits);
    ui_->checkActiveLowLimit->setChecked(page.active_low_limit);
    ui_->checkMotorReversed->setChecked(page.motor_reversed);
    ui_->editLimitBackoff->setText(UnsignedText(page.limit_backoff));
    ui_->editCurrentLimit->setText(UnsignedText(page.current_limit));
    ui_->editMaxRunningCurrent->setText(UnsignedText(page.running_current));
    ui_->editHoldingCurrent->setText(UnsignedText(page.holding_current));
    ui_->editSwitchoverFrequency->setText(UnsignedText(page.switchover_frequency));
    SetLabels();
}

void MotorSetupDialog::SetLabels() {
    const int axis = g_radio_last;
    SetLabelText(ui_->labelMotorType, MotorLabelText(MotorLabel::MotorType, axis));
    // The label is the buddy of only one list at a time, so both lists get its text as their
    // accessible name, after the text is set for this axis.
    ui_->comboMotorType->setAccessibleName(ui_->labelMotorType->text());
    ui_->comboMotorTypeZoom->setAccessibleName(ui_->labelMotorType->text());
    // clang-format off
    const std::pair<QAbstractButton*, MotorLabel> checks[] = {
        {ui_->checkMotorReversed,  MotorLabel::MotorReversed},
        {ui_->checkSwapLimits,     MotorLabel::SwapLimits},
        {ui_->checkActiveLowLimit, MotorLabel::ActiveLowLimit},
        {ui_->checkCncPlayback,    MotorLabel::CncPlayback},
    };
    const std::pair<QLabel*, MotorLabel> labels[] = {
        {ui_->labelLimitBackoff,        MotorLabel::LimitBackoff},
        {ui_->labelCurrentLimit,        MotorLabel::CurrentLimit},
        {ui_->labelMaxRunningCurrent,   MotorLabel::MaxRunningCurrent},
        {ui_->labelHoldingCurrent,      MotorLabel::HoldingCurrent},
        {ui_->labelSwitchoverFrequency, MotorLabel::SwitchoverFrequency},
    };
    // clang-format on
    for (const auto& [check, label] : checks) SetTextIfChanged(check, MotorLabelText(label, axis));
    for (const auto& [widget, label] : labels) SetLabelText(widget, MotorLabelText(label, axis));
}

// Copying shown_ first keeps the loaded value of whatever the widgets do not supply. The motor
// type comes from the list that belongs to g_radio_last, so this must run before the axis changes.
MotorPage MotorSetupDialog::TypedPage() {
    // clang-format off
    const NumberField fields[] = {
        {ui_->editLimitBackoff,        &MotorPage::limit_backoff},
        {ui_->editCurrentLimit,        &MotorPage::current_limit},
        {ui_->editMaxRunningCurrent,   &MotorPage::running_current},
        {ui_->editHoldingCurrent,      &MotorPage::holding_current},
        {ui_->editSwitchoverFrequency, &MotorPage::switchover_frequency},
    };
    // clang-format on
    MotorPage page = shown_;
    page.motor_type = VisibleList()->currentIndex();
    page.cnc_playback = ui_->checkCncPlayback->isChecked();
    page.swap_limits = ui_->checkSwapLimits->isChecked();
    page.active_low_limit = ui_->checkActiveLowLimit->isChecked();
    page.motor_reversed = ui_->checkMotorReversed->isChecked();
    for (const NumberField& number : fields) {
        // The member pointer lets one loop handle all five numbers, passing each field's loaded
        // value as the alternative to the typed one. Fields hidden by the layout are read as well,
        // and still hold the text ShowPage gave them.
        page.*number.value = TypedOr(number.field, shown_.*number.value, TypedUint32);
    }
    return page;
}

void MotorSetupDialog::Apply() { ApplyMotorPage(g_radio_last, TypedPage(), firmware_); }

// The page on screen belongs to the old axis until ShowPage runs, so it is applied before
// g_radio_last moves. Swapping the first two steps would store the old axis's settings in the new
// one.
void MotorSetupDialog::OnAxisChosen(int axis) {
    Apply();
    g_radio_last = axis;
    ShowPage(LoadMotorPage(axis));
}

// accept does not go through reject, so the page is applied once here.
void MotorSetupDialog::OnExit() {
    Apply();
    accept();
}

// Qt calls this for the Escape key and for the window's close box, so leaving that way keeps the
// edits just as the exit button does.
void MotorSetupDialog::reject() {
    Apply();
    QDialog::reject();
}
