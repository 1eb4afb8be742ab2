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

struct KeyCode {
    int qt_key;
    int code;
};

// The key codes of keys that are no character.
// clang-format off
constexpr KeyCode kKeyCodes[] = {
    {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09},      {Qt::Key_Return, 0x0D},
    {Qt::Key_Enter, 0x0D},     {Qt::Key_Shift, 0x10},    {Qt::Key_Control, 0x11},
    {Qt::Key_Alt, 0x12},       {Qt::Key_Pause, 0x13},    {Qt::Key_CapsLock, 0x14},
    {Qt::Key_Escape, 0x1B},    {Qt::Key_Space, 0x20},    {Qt::Key_PageUp, 0x21},
    {Qt::Key_PageDown, 0x22},  {Qt::Key_End, 0x23},      {Qt::Key_Home, 0x24},
    {Qt::Key_Left, 0x25},      {Qt::Key_Up, 0x26},       {Qt::Key_Right, 0x27},
    {Qt::Key_Down, 0x28},      {Qt::Key_Insert, 0x2D},   {Qt::Key_Delete, 0x2E},
};
// clang-format on

// The code of a key: digits and letters are their (upper-case) characters,
// keypad digits 0x60..0x69, F1..F12 0x70..0x7B; 0 for keys without one.
int KeyCodeOf(const QKeyEvent& event) {
    const int key = event.key();
    const bool keypad = event.modifiers() & Qt::KeypadModifier;
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return keypad ? 0x60 + (key - Qt::Key_0) : key;
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return key;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return 0x70 + (key - Qt::Key_F1);
    for (const KeyCode& entry : kKeyCodes) {
        if (entry.qt_key == key) return entry.code;
    }
    return 0;
}

}  // namespace

ZoomDialog::ZoomDialog(QWidget* parent) : TimedDialog(parent), ui_(new Ui::ZoomDialogForm) {
    ui_->setupUi(this);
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
        connect(buttons[n], &QPushButton::clicked, this, [this, n] { OnPosition(n); });
    }
    connect(ui_->buttonHome, &QPushButton::clicked, this, &ZoomDialog::OnHome);
    connect(ui_->buttonResetStateMachine, &QPushButton::clicked, this,
            &ZoomDialog::OnResetStateMachine);
    connect(ui_->buttonApply, &QPushButton::clicked, this, &ZoomDialog::OnApply);
    connect(ui_->buttonOk, &QPushButton::clicked, this, &ZoomDialog::OnOk);
    NameFieldsAfterLabels(this);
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

ZoomDialog::~ZoomDialog() = default;

void ZoomDialog::ShowOpeningTexts() {
    const ZoomPanelTexts texts = OpenZoomPanel();
    for (int n = 1; n <= kZoomPositionCount; ++n) positions_[n]->setText(ToQt(texts.positions[n]));
    ui_->editP235->setText(ToQt(texts.p235));
    ui_->labelSecondHomeRange->setText(ToQt(texts.range_note));
    percent_.Show(texts.percent);
}

void ZoomDialog::OnTimer() {
    ZoomTimer();
    if (g_board_installed == 0) return;
    ZoomReadouts readouts;
    if (!ReadZoomReadouts(readouts)) return;
    SetTextIfChanged(ui_->editAxisStatus, readouts.status);
    SetTextIfChanged(ui_->editError, readouts.error);
    SetTextIfChanged(ui_->editPosition, readouts.position);
    SetTextIfChanged(ui_->editFollowingError, readouts.following_error);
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
    if (value) ui_->editP235->setText(QString::number(*value));
}

void ZoomDialog::OnOk() { accept(); }

void ZoomDialog::OnKey(int key_code) {
    if (!active_) return;
    ZoomDialogKey(key_code);
}

void ZoomDialog::keyPressEvent(QKeyEvent* event) {
    // Keys typed into the dialog's controls that the control does not use,
    // and copies of keys typed into the program's other windows, arrive
    // here. The dialog has no keyboard handling of its own (Escape does not
    // close it, Enter presses no button).
    OnKey(KeyCodeOf(*event));
    event->accept();
}

void ZoomDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) active_ = isActiveWindow();
    TimedDialog::changeEvent(event);
}

void ZoomDialog::done(int result) {
    KillTimer();
    TimedDialog::done(result);
}
