/*
 * Puts the zoom service's test panel on screen and drives the service while it is open. Buttons
 * and keys are passed straight on to the service or to the panel functions, which hold the logic
 * and return plain strings, so that only this side touches widgets. The 10 ms timer has two jobs:
 * it pumps ZoomTimer, which advances homing and moves, and then refreshes the axis readouts. The
 * constructor has to bind the widgets before the opening texts are written and the timer starts.
 */
#include "zoom/zoom_dialog.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "controller/board_connection.h"
#include "ui_zoomdialog.h"
#include "zoom/zoom_panel.h"

namespace {

constexpr int kTimerPeriodMs = 10;

// The core's key numbers are the toolkit's own.
// clang-format off
static_assert(kKey0 == Qt::Key_0 && kKey9 == Qt::Key_9 && kKeyA == Qt::Key_A && kKeyZ == Qt::Key_Z);
// ZoomKeyCode computes the codes of F1 to F12 by their distance from kKeyF1, so both ends of that
// range are checked here.
static_assert(kKeyF1 == Qt::Key_F1 && kKeyF12 == Qt::Key_F12 && kKeySpace == Qt::Key_Space);
static_assert(kKeyEscape == Qt::Key_Escape && kKeyTab == Qt::Key_Tab &&
              kKeyBackspace == Qt::Key_Backspace && kKeyReturn == Qt::Key_Return &&
              kKeyEnter == Qt::Key_Enter && kKeyInsert == Qt::Key_Insert &&
              kKeyDelete == Qt::Key_Delete && kKeyPause == Qt::Key_Pause);
static_assert(kKeyHome == Qt::Key_Home && kKeyEnd == Qt::Key_End && kKeyLeft == Qt::Key_Left &&
              kKeyUp == Qt::Key_Up && kKeyRight == Qt::Key_Right && kKeyDown == Qt::Key_Down &&
              kKeyPageUp == Qt::Key_PageUp && kKeyPageDown == Qt::Key_PageDown);
static_assert(kKeyShift == Qt::Key_Shift && kKeyControl == Qt::Key_Control &&
              kKeyAlt == Qt::Key_Alt && kKeyCapsLock == Qt::Key_CapsLock);
// clang-format on

int KeyCodeOf(const QKeyEvent& event) {
    // The toolkit reports the same key number for both digit 1 keys; only the keypad modifier
    // tells them apart. The top row gives 0x31 and moves to position 1, the keypad gives 0x61,
    // which ZoomDialogKey only logs.
    return ZoomKeyCode(event.key(), (event.modifiers() & Qt::KeypadModifier) != 0);
}

}  // namespace

ZoomDialog::ZoomDialog(QWidget* parent) : TimedDialog(parent), ui_(new Ui::ZoomDialogForm) {
    ui_->setupUi(this);
    // Slot 0 stays empty in both arrays so that an index is the position number itself, 1 to 10,
    // as in ZoomPanelTexts::positions and the stored user data.
    QPushButton* buttons[kZoomPositionCount + 1] = {nullptr,
                                                    ui_->buttonPosition1,
                                                    ui_->buttonPosition2,
                                                    ui_->buttonPosition3,
                                                    ui_->buttonPosition4,
                                                    ui_->buttonPosition5,
                                                    ui_->buttonPosition6,
                                                    ui_->buttonPosition7,
                                                    ui_->buttonPosition8,
                                                    ui_->buttonPosition9,
                                                    ui_->buttonPosition10};
    QLineEdit* positions[kZoomPositionCount + 1] = {
        nullptr,           ui_->editZoomPos1, ui_->editZoomPos2, ui_->editZoomPos3,
        ui_->editZoomPos4, ui_->editZoomPos5, ui_->editZoomPos6, ui_->editZoomPos7,
        ui_->editZoomPos8, ui_->editZoomPos9, ui_->editZoomPos10};
    for (int n = 1; n <= kZoomPositionCount; ++n) {
        positions_[n] = positions[n];
        // n is captured by value: each button keeps its own number after the loop has moved on.
        connect(buttons[n], &QPushButton::clicked, this, [this, n] { OnPosition(n); });
    }
    connect(ui_->buttonHome, &QPushButton::clicked, this, &ZoomDialog::OnHome);
    connect(ui_->buttonResetStateMachine, &QPushButton::clicked, this,
            &ZoomDialog::OnResetStateMachine);
    connect(ui_->buttonApply, &QPushButton::clicked, this, &ZoomDialog::OnApply);
    connect(ui_->buttonOk, &QPushButton::clicked, this, &ZoomDialog::OnOk);
    NameFieldsAfterLabels(this);
    for (QLineEdit* readout : {ui_->editPosition, ui_->editFollowingError, ui_->editCounter}) {
        ShowAsReadout(readout);
    }
    // Must come before ShowOpeningTexts, which writes the percentage through percent_.
    percent_ = TypedField(ui_->editSecondHomeVelocity);

    ShowOpeningTexts();
    StartTimer(kTimerPeriodMs);
    // Checked from the trace switch as it is; only a change by the user
    // runs the command.
    {
        const QSignalBlocker quiet(ui_->checkLogZoomStates);
        ui_->checkLogZoomStates->setChecked(g_zoom_verbose > 0);
    }
    connect(ui_->checkLogZoomStates, &QCheckBox::toggled, this, &ZoomDialog::OnLogZoomStates);
}

// Defined here and not in the header, where Ui::ZoomDialogForm is only declared: the unique_ptr
// needs the complete type to delete it.
ZoomDialog::~ZoomDialog() = default;

void ZoomDialog::ShowOpeningTexts() {
    const ZoomPanelTexts texts = OpenZoomPanel();
    for (int n = 1; n <= kZoomPositionCount; ++n) positions_[n]->setText(ToQt(texts.positions[n]));
    ui_->editP235->setText(ToQt(texts.p235));
    ui_->labelSecondHomeRange->setText(ToQt(texts.range_note));
    percent_.Show(texts.percent);
}

void ZoomDialog::OnTimer() {
    // Runs before the board test, because external zoom devices are followed by the same tick and
    // need no board.
    ZoomTimer();
    if (g_board_installed == 0) return;
    ZoomReadouts readouts;
    // When the board lock is not obtained, the previous texts stay and the counter does not
    // advance.
    if (!ReadZoomReadouts(readouts)) return;
    SetTextIfChanged(ui_->editAxisStatus, readouts.status);
    SetTextIfChanged(ui_->editError, readouts.error);
    SetTextIfChanged(ui_->editPosition, readouts.position);
    SetTextIfChanged(ui_->editFollowingError, readouts.following_error);
    // Counts refreshed readouts, not timer ticks: the first successful one shows 0, and a standing
    // number means that no readouts arrive.
    SetTextIfChanged(ui_->editCounter, std::to_string(tick_counter_));
    ++tick_counter_;
}

void ZoomDialog::OnPosition(int index) { ZoomGoto(static_cast<int8_t>(index)); }

void ZoomDialog::OnHome() { ZoomHomeCommand(); }

void ZoomDialog::OnResetStateMachine() { ResetZoomStateMachine(); }

void ZoomDialog::OnLogZoomStates(bool checked) { SetZoomStateLogging(checked); }

void ZoomDialog::OnApply() {
    // A percentage P235 cannot hold is refused.
    const std::optional<int32_t> value = percent_.Read(ApplySecondHomePercent);
    // After a refusal the P235 field keeps its former text, so it does not show a value that was
    // not applied.
    if (value) ui_->editP235->setText(QString::number(*value));
}

void ZoomDialog::OnOk() { accept(); }

void ZoomDialog::OnKey(int key_code) {
    // active_ follows the window's activation, so a key copied here from another window of the
    // program moves nothing while that window is in front.
    if (!active_) return;
    ZoomDialogKey(key_code);
}

void ZoomDialog::keyPressEvent(QKeyEvent* event) {
    // Keys typed into the dialog's controls that the control does not use,
    // and copies of keys typed into the program's other windows, arrive
    // here. The dialog has no keyboard handling of its own (Escape does not
    // close it, Enter presses no button).
    OnKey(KeyCodeOf(*event));
    // Accepting the event keeps it from going on to the parent widget. The base class is
    // deliberately not called, since its handler is what closes a dialog on Escape.
    event->accept();
}

void ZoomDialog::changeEvent(QEvent* event) {
    // The flag is refreshed only on activation changes; every event still goes on to the base
    // class.
    if (event->type() == QEvent::ActivationChange) active_ = isActiveWindow();
    TimedDialog::changeEvent(event);
}
