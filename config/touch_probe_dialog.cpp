/*
 * Connects the touch probe form to the probe functions and, in tester mode, to live polling of the
 * board. Opening fills the widgets from a TouchProbePage and keeps a copy in shown_. OK reads the
 * widgets into a fresh page, hands it to StoreTouchProbePage, and falls back on the copy for
 * refused fields. The enable and disable buttons bypass the page: they set the shared option flags
 * and switch the probe at once.
 */
#include "config/touch_probe_dialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "controller/qbc140.h"
#include "infra/prompts.h"
#include "infra/widgets/typed_field.h"
#include "params/shell_state.h"
#include "ui_touchprobedialog.h"

namespace {
constexpr int kTimerPeriodMs = 1;
constexpr const char* kTitle = "Touch Probe";
constexpr const char* kWriteFailedText =
    "The touch probe settings could not all be written to the board.";

std::string FieldText(const QLineEdit* field) { return FromQt(field->text()); }
}  // namespace

TouchProbeDialog::TouchProbeDialog(QWidget* parent)
    : TimedDialog(parent), ui_(new Ui::TouchProbeDialogForm) {
    ui_->setupUi(this);
    // Entry n must be the box for bit n of P023, because ShowPage and TypedPage use the array
    // index as the bit number. The last entry, index 6, therefore has to stay the one
    // kProbeDisabledFlag names.
    QCheckBox* const flags[] = {ui_->checkInvertTrigIn1, ui_->checkInvertTrigIn2,
                                ui_->checkInvertTrigIn3, ui_->checkInvertTrigIn4,
                                ui_->checkTpHighActive,  ui_->checkTpLedActive,
                                ui_->checkTpDisabled};
    std::copy(std::begin(flags), std::end(flags), input_flags_);
    ui_->ledTpRetractError->setOnColor(QColor(220, 0, 0));
    connect(ui_->buttonOk, &QPushButton::clicked, this, &TouchProbeDialog::OnOk);
    connect(ui_->buttonCancel, &QPushButton::clicked, this, &TouchProbeDialog::reject);
    connect(ui_->buttonEnable, &QPushButton::clicked, this, [this] { OnEnable(true); });
    connect(ui_->buttonDisable, &QPushButton::clicked, this, [this] { OnEnable(false); });

    // The options come first because the page takes its three option boxes from the flags this
    // call sets.
    LoadTouchProbeOptions();
    ShowPage(LoadTouchProbePage());
    // The estimate is worked out once here, so typing in the fields does not change it while the
    // dialog is open.
    const DeflectionEstimate estimate = EstimateMaxDeflection();
    ui_->editMaxDeflection->setText(ToQt(DeflectionText(estimate)));
    ui_->editMaxDeflectionAxis->setText(ToQt(DeflectionAxisText(estimate)));

    // Read once, so a later change of g_tester_mode does not affect an open dialog.
    tester_ = g_tester_mode != 0;
    for (QWidget* widget :
         {static_cast<QWidget*>(ui_->buttonDisable), static_cast<QWidget*>(ui_->buttonEnable),
          static_cast<QWidget*>(ui_->editTriggerStatus)}) {
        widget->setVisible(tester_);
    }
    if (tester_) StartTimer(kTimerPeriodMs);
}

// Defined here because the header only forward-declares the form type, and unique_ptr needs the
// complete type to delete it.
TouchProbeDialog::~TouchProbeDialog() = default;

void TouchProbeDialog::ShowPage(const TouchProbePage& page) {
    shown_ = page;
    for (int bit = 0; bit < kProbeInputFlagCount; ++bit) {
        input_flags_[bit]->setChecked(page.input_flags[bit]);
    }
    ui_->editRetractDistance->setText(ToQt(page.retract_distance));
    ui_->editDebounceTime->setText(ToQt(page.debounce));
    ui_->editRetractVelocity->setText(ToQt(page.retract_velocity));
    ui_->editTpDecelTime->setText(ToQt(page.decel_time));
    ui_->checkTp200->setChecked(page.tp200);
    ui_->checkPdamp->setChecked(page.pdamp);
    ui_->checkPpoff->setChecked(page.ppoff);
}

// Numbers stay as typed text; StoreTouchProbePage decides which of them can be taken.
TouchProbePage TouchProbeDialog::TypedPage() const {
    TouchProbePage page;
    for (int bit = 0; bit < kProbeInputFlagCount; ++bit) {
        page.input_flags[bit] = input_flags_[bit]->isChecked();
    }
    page.retract_distance = FieldText(ui_->editRetractDistance);
    page.debounce = FieldText(ui_->editDebounceTime);
    page.retract_velocity = FieldText(ui_->editRetractVelocity);
    page.decel_time = FieldText(ui_->editTpDecelTime);
    page.tp200 = ui_->checkTp200->isChecked();
    page.pdamp = ui_->checkPdamp->isChecked();
    page.ppoff = ui_->checkPpoff->isChecked();
    return page;
}

// Must run before loc_enableTouchProbe, which sends the probe mode together with these flags.
void TouchProbeDialog::CopyOptions() {
    g_tp_is_tp200 = ui_->checkTp200->isChecked();
    g_tp_pdamp = ui_->checkPdamp->isChecked();
    g_tp_ppoff = ui_->checkPpoff->isChecked();
}

void TouchProbeDialog::OnEnable(bool enable) {
    CopyOptions();
    loc_enableTouchProbe(enable);
}

void TouchProbeDialog::OnOk() {
    const TouchProbePage page = TypedPage();
    const QWidget* owner = this;
    if (OpenLoopJoystickWarningDue(page)) {
        // The warning has only an Ok button, so it informs and the store below goes ahead
        // regardless.
        AskUser(owner, kOpenLoopJoystickWarning, kOpenLoopJoystickCaption, PromptButtons::Ok,
                PromptIcon::Warning);
    }
    // Each number is judged separately: a refused debounce text, for example, does not hold back a
    // valid retract distance.
    const TouchProbeStored stored = StoreTouchProbePage(page);
    // A refused field shows the value its parameter kept.
    if (!stored.retract_distance_taken) {
        RefuseTypedText(ui_->editRetractDistance, shown_.retract_distance);
    }
    if (!stored.debounce_taken) RefuseTypedText(ui_->editDebounceTime, shown_.debounce);
    if (!stored.retract_velocity_taken) {
        RefuseTypedText(ui_->editRetractVelocity, shown_.retract_velocity);
    }
    if (!stored.decel_time_taken) RefuseTypedText(ui_->editTpDecelTime, shown_.decel_time);
    // This reports a failed write to the board, which is separate from a refused text; the dialog
    // closes in either case.
    if (!stored.board_took) {
        AskUser(owner, kWriteFailedText, kTitle, PromptButtons::Ok, PromptIcon::Warning);
    }
    accept();
}

void TouchProbeDialog::OnTimer() {
    if (!tester_) return;
    PollTouchProbe(ui_->checkLog->isChecked());
    // Read after the poll, so the lights show the state that the poll left behind.
    const TouchProbeReadout readout = ReadTouchProbeReadout();
    SetTextIfChanged(ui_->editTriggerStatus, TriggerStatusText(readout.trigger));
    // Each light tests its own status bit, so several can be lit together.
    ui_->ledTpActive->setOn(readout.status & QBC_PROBE_ACTIVE);
    ui_->ledTpRetracting->setOn(readout.status & QBC_PROBE_RETRACTING);
    ui_->ledTpRetractError->setOn(readout.status & QBC_PROBE_RETRACT_ERROR);
}
