/*
 * Moves the joystick parameters into an edit form and back: ShowPage fills the widgets from a
 * loaded JoystickPage, and TypedPage gathers them into a new one for ApplyJoystickPage. The
 * constructor settles once, from the firmware word, the kind of stick and the axis motors, which
 * controls are visible. Widgets are looked up by object name first, because the later steps index
 * into the arrays that this fills. A timer tick shows the live readings and also drives the
 * calibration sampling. shown_ links the two directions, as it holds the values a refused entry
 * falls back to.
 */
#include "handctl/joystick_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>

#include "controller/board_connection.h"
#include "handctl/joystick_calibration.h"
#include "infra/log_channel.h"
#include "infra/widgets/led_indicator.h"
#include "infra/widgets/typed_field.h"
#include "params/params.h"
#include "params/shell_state.h"
#include "params/typed_value.h"
#include "ui_joystickdialog.h"
#include "zoom/zoom_service.h"

namespace {
constexpr int kTimerPeriodMs = 100;

// Searches nested containers too, and matches both the name and the widget type. No match gives
// null, so a column that lacks some control ends up with a null pointer in axes_.
template <typename Widget>
Widget* Child(const QWidget* root, const QString& name) {
    return root->findChild<Widget*>(name);
}

// The 64-bit parameter takes both the signed rates and the unsigned counts unchanged; a count of
// 4294967295 would turn into -1 in an int32_t.
void ShowNumber(QLineEdit* field, int64_t value) { field->setText(QString::number(value)); }

// The typed rate or count, or the last good one (shown again) when the text
// is refused.
int32_t TypedRate(QLineEdit* field, int32_t last_good) {
    return TypedOr(field, last_good, TypedInt32);
}

uint32_t TypedCounts(QLineEdit* field, uint32_t last_good) {
    return TypedOr(field, last_good, TypedUint32);
}

// An index of -1 leaves the list with nothing selected, and currentIndex() then reads -1 as well.
void Select(QComboBox* combo, int index) { combo->setCurrentIndex(index); }

}  // namespace

// The order matters here: the widgets must exist before they are found, the lists must have
// entries before Display selects one, and the layout needs the firmware word.
JoystickDialog::JoystickDialog(QWidget* parent)
    : TimedDialog(parent), ui_(new Ui::JoystickDialogForm) {
    ui_->setupUi(this);
    FindWidgets();
    FillLists();
    ui_->checkOpenLoop->hide();

    firmware_ = g_total_fwversion;
    // The stick is only asked for its kind when the firmware knows five-button sticks; the short
    // circuit skips the read on older ones.
    const bool five = firmware_ >= kJoyFwFiveButtons && ReadFiveButtonStick();
    const bool stepper = AnyAxisIsStepper();
    // Without a stepper axis the open-loop bit is cleared in g_params before Display loads the
    // page. The other bits of the word stay, and this assignment by itself writes nothing to the
    // board.
    if (firmware_ >= kJoyFwSecondConfig && !stepper) {
        g_params[kJoystickConfigParam] = static_cast<int32_t>(
            static_cast<uint32_t>(g_params[kJoystickConfigParam]) & ~kOpenLoop);
    }
    if (firmware_ < kJoyFwQTrack) g_log.Printf("g_total_fwversion %06x\n", firmware_);
    ApplyLayout(JoystickLayoutFor(firmware_, five, stepper));
    SetLabels();
    Display();

    connect(ui_->buttonApply, &QPushButton::clicked, this, &JoystickDialog::OnApply);
    connect(ui_->buttonCalibrate, &QPushButton::clicked, this, &JoystickDialog::OnCalibrate);
    connect(ui_->buttonCalibrateLong, &QPushButton::clicked, this,
            &JoystickDialog::OnCalibrateLong);
    connect(ui_->buttonExit, &QPushButton::clicked, this, &JoystickDialog::OnExit);
    // However the output box changes, the output follows at once (the tick
    // would also catch it).
    connect(ui_->checkOutput, &QCheckBox::toggled, this, [](bool checked) {
        // Without a board, or when the lock is not obtained, the toggle does nothing here; OnTimer
        // hands the state of the box to ReadJoystickTick on later ticks.
        if (g_board_installed == 0) return;
        if (BoardLockGuard lock; lock) UpdateJoystickOutput(checked);
    });
    StartTimer(kTimerPeriodMs);
    // This comes after the connect on purpose: ticking the box emits toggled, so an output that is
    // already on is also updated as the dialog opens.
    if (JoystickOutputOn()) ui_->checkOutput->setChecked(true);
}

// Defined here and not in the header because unique_ptr needs the complete Ui::JoystickDialogForm
// to delete it, and the header only forward-declares that type.
JoystickDialog::~JoystickDialog() = default;

// Fills the control arrays from names built as prefix plus axis letter or button number, so
// renaming a widget in the form breaks the lookup at run time and not at compile time.
void JoystickDialog::FindWidgets() {
    static constexpr const char* kAxisLetters[kJoystickAxes] = {"X", "Y", "Z", "Q"};
    for (int axis = 0; axis < kJoystickAxes; ++axis) {
        const QString a = QString::fromLatin1(kAxisLetters[axis]);
        // The initializers must follow the member order of AxisControls. Eight of them are
        // QLineEdit pointers, so two swapped entries would still compile and show values in the
        // wrong fields.
        axes_[axis] = {Child<QLineEdit>(this, "editCoarseRate" + a),
                       Child<QLineEdit>(this, "editFineRate" + a),
                       Child<QLineEdit>(this, "editMax" + a),
                       Child<QLineEdit>(this, "editCenter" + a),
                       Child<QLineEdit>(this, "editMin" + a),
                       Child<QLineEdit>(this, "editDeadband" + a),
                       Child<QLineEdit>(this, "editVelocity" + a),
                       Child<QLineEdit>(this, "editCurrent" + a),
                       Child<QCheckBox>(this, "checkInvert" + a),
                       Child<QCheckBox>(this, "checkEnable" + a)};
        for (QLineEdit* reading : {axes_[axis].velocity, axes_[axis].current}) {
            if (reading) ShowAsReadout(reading);
        }
    }
    // Arrays count from 0 and form names from 1: buttons_[0] is "comboButton1" and config2_[4] is
    // "comboButtonConfig2_5".
    for (int button = 0; button < kJoystickButtons; ++button) {
        const QString k = QString::number(button + 1);
        buttons_[button] = Child<QComboBox>(this, "comboButton" + k);
        config2_[button] = Child<QComboBox>(this, "comboButtonConfig2_" + k);
        button_labels_[button] = Child<QLabel>(this, "labelButton" + k);
        button_lights_[button] = Child<LedIndicator>(this, "ledButton" + k);
    }
    for (int k = 0; k < 3; ++k) {
        functions_[k] = Child<QCheckBox>(this, "checkButtonFunction" + QString::number(k + 1));
        // Read-only: they show what the board reports.
        functions_[k]->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The attribute above stops only the mouse; without this the space key could still toggle
        // the box. setChecked from OnTimer keeps working, and the box is not greyed out.
        functions_[k]->setFocusPolicy(Qt::NoFocus);
    }
}

// The position of an entry is the value exchanged with the page, since ShowPage selects by index
// and TypedPage reads the index back. Reordering a name table therefore changes what a selection
// means.
void JoystickDialog::FillLists() {
    for (QComboBox* combo : buttons_) {
        for (const char* name : kStickButtonFunctionNames)
            combo->addItem(QString::fromLatin1(name));
    }
    for (QComboBox* combo : config2_) {
        for (const char* name : kButtonConfig2Names) combo->addItem(QString::fromLatin1(name));
    }
    for (int index = 0; index < kExpoCount; ++index) ui_->comboExpo->addItem(ToQt(ExpoName(index)));
    for (const char* name : kOlderButtonConfigNames) {
        ui_->comboOlderConfig->addItem(QString::fromLatin1(name));
    }
    // The older list's entries line up in a fixed-width font.
    ui_->comboOlderConfig->setFont(QFont(QStringLiteral("Monospace")));
}

void JoystickDialog::ApplyLayout(const JoystickLayout& layout) {
    ui_->labelOlderConfig->setVisible(layout.older_list);
    ui_->comboOlderConfig->setVisible(layout.older_list);
    ui_->labelButtonConfig->setVisible(layout.buttons_1_to_3);
    ui_->labelExpo->setVisible(layout.buttons_1_to_3);
    ui_->comboExpo->setVisible(layout.buttons_1_to_3);
    ui_->check2Axis->setVisible(layout.buttons_1_to_3);
    ui_->labelButtonConfig2->setVisible(layout.config2_1_to_3);
    for (int button = 0; button < kJoystickButtons; ++button) {
        const bool first_three = button < 3;
        // With a three-button stick, index 2 is shown and index 3 is not. The two lists of a
        // button also need their own layout flag, while its label and light follow this value
        // alone.
        const bool shown = first_three || layout.five_buttons;
        buttons_[button]->setVisible(shown && layout.buttons_1_to_3);
        config2_[button]->setVisible(shown && layout.config2_1_to_3);
        // Button1..3 and their lights are always there; 4 and 5 with a
        // five-button stick.
        button_labels_[button]->setVisible(shown);
        button_lights_[button]->setVisible(shown);
    }
    for (QCheckBox* box : functions_) box->setVisible(layout.function_checks);
    ui_->checkOpenLoop->setVisible(layout.open_loop);
    ui_->checkQTrack->setVisible(layout.q_track);
    ui_->checkThrottle->setVisible(layout.throttle);
}

void JoystickDialog::SetLabels() {
    struct Row {
        const char* name;
        const char* text;
        int JoystickAxisParams::*param;
    };
    // clang-format off
    const Row rows[] = {
        {"CoarseRate", "Coarse Rate %",         &JoystickAxisParams::rates},
        {"FineRate",   "Fine Rate %",           &JoystickAxisParams::rates},
        {"Max",        "Max (ADC_Counts)",      &JoystickAxisParams::maximum},
        {"Center",     "Center (ADC_Counts)",   &JoystickAxisParams::centre},
        {"Min",        "Min (ADC_Counts)",      &JoystickAxisParams::minimum},
        {"Deadband",   "Deadband (ADC_Counts)", &JoystickAxisParams::dead_band},
        {"Invert",     "Invert Direction",      &JoystickAxisParams::rates},
    };
    // clang-format on
    static constexpr const char* kAxisLetters[kJoystickAxes] = {"X", "Y", "Z", "Q"};
    // Three rows name the rates parameter because coarse rate, fine rate and invert share one
    // parameter number per axis.
    for (const Row& row : rows) {
        for (int axis = 0; axis < kJoystickAxes; ++axis) {
            auto* label = Child<QLabel>(this, QString::fromLatin1("label") + row.name +
                                                  QString::fromLatin1(kAxisLetters[axis]));
            // row.param is a pointer to member, so one loop picks a different parameter number for
            // each row from the same per-axis record.
            const int number = JoystickParamsOf(axis).*row.param;
            if (axis == 0) {
                SetLabelText(label, ParamLabel(row.text, number));
            } else {
                // The small labels of the other columns: their fields keep
                // the names the form gives them.
                SetTextIfChanged(label, ParamLabel("", number));
            }
        }
    }
}

// Reads the kind of stick again each time, so five_ matches the page loaded on the next line. The
// visible controls are not laid out again.
void JoystickDialog::Display() {
    five_ = firmware_ >= kJoyFwFiveButtons && ReadFiveButtonStick();
    ShowPage(LoadJoystickPage(firmware_, five_));
}

void JoystickDialog::ShowPage(const JoystickPage& page) {
    // Remembered before the widgets are filled, so the fallback values are those of the page being
    // shown.
    shown_ = page;
    for (int axis = 0; axis < kJoystickAxes; ++axis) {
        const JoystickAxisPage& row = page.axis[axis];
        const AxisControls& c = axes_[axis];
        ShowNumber(c.coarse, row.coarse);
        ShowNumber(c.fine, row.fine);
        c.invert->setChecked(row.invert);
        ShowNumber(c.maximum, row.maximum);
        ShowNumber(c.minimum, row.minimum);
        ShowNumber(c.centre, row.centre);
        ShowNumber(c.dead_band, row.dead_band);
        // Not every axis has an enable box; TypedPage makes the same null test and reports such an
        // axis as not enabled.
        if (c.enable != nullptr) c.enable->setChecked(row.enabled);
    }
    // Up to this firmware the single older list holds the whole button choice, so the separate
    // button lists and option boxes are left untouched.
    if (firmware_ <= kJoyFwLastSingleList) {
        Select(ui_->comboOlderConfig, page.older_config);
        return;
    }
    // Lists 4 and 5 are only set for a five-button stick; otherwise they keep their earlier
    // selection.
    for (int button = 0; button < (five_ ? kJoystickButtons : 3); ++button) {
        Select(buttons_[button], page.button[button]);
    }
    ui_->check2Axis->setChecked(page.two_axis);
    ui_->checkOpenLoop->setChecked(page.open_loop);
    ui_->checkQTrack->setChecked(page.q_track);
    ui_->checkLevelBased->setChecked(page.level_based);
    if (firmware_ >= kJoyFwFiveButtons) {
        ui_->checkThrottle->setChecked(page.throttle);
        ui_->checkEnableZDp->setChecked(page.enable_z_dp);
    }
    Select(ui_->comboExpo, page.expo);
    if (firmware_ >= kJoyFwSecondConfig) {
        for (int button = 0; button < kJoystickButtons; ++button) {
            Select(config2_[button], page.config2[button]);
        }
    }
}

// Reads every control, including hidden ones, and leaves it to ApplyJoystickPage to deal with the
// page according to the firmware. The fallback for each number is the matching field of shown_.
JoystickPage JoystickDialog::TypedPage() {
    JoystickPage page;
    for (int axis = 0; axis < kJoystickAxes; ++axis) {
        const JoystickAxisPage& last = shown_.axis[axis];
        const AxisControls& c = axes_[axis];
        JoystickAxisPage& row = page.axis[axis];
        row.coarse = TypedRate(c.coarse, last.coarse);
        row.fine = TypedRate(c.fine, last.fine);
        row.invert = c.invert->isChecked();
        row.maximum = TypedCounts(c.maximum, last.maximum);
        row.centre = TypedCounts(c.centre, last.centre);
        row.minimum = TypedCounts(c.minimum, last.minimum);
        row.dead_band = TypedCounts(c.dead_band, last.dead_band);
        row.enabled = c.enable != nullptr && c.enable->isChecked();
    }
    for (int button = 0; button < kJoystickButtons; ++button) {
        page.button[button] = buttons_[button]->currentIndex();
        page.config2[button] = config2_[button]->currentIndex();
    }
    page.expo = ui_->comboExpo->currentIndex();
    page.two_axis = ui_->check2Axis->isChecked();
    page.open_loop = ui_->checkOpenLoop->isChecked();
    page.q_track = ui_->checkQTrack->isChecked();
    page.level_based = ui_->checkLevelBased->isChecked();
    page.throttle = ui_->checkThrottle->isChecked();
    page.enable_z_dp = ui_->checkEnableZDp->isChecked();
    page.older_config = ui_->comboOlderConfig->currentIndex();
    // The accepted entries become the new fallback. If 50 was loaded and 80 is typed and applied,
    // a later unreadable entry brings back 80, not 50.
    shown_ = page;
    return page;
}

void JoystickDialog::Apply() { ApplyJoystickPage(TypedPage(), firmware_); }

void JoystickDialog::OnApply() { Apply(); }

void JoystickDialog::OnCalibrate() {
    // The typed values are applied first, so the calibration starts from what the form shows and
    // the reload below does not discard them. They stay applied when the calibration is cancelled.
    Apply();
    if (RunCalibrate(this) == CalibrationEnd::Cancelled) return;
    Display();
    LogCalibrationEnd();
}

void JoystickDialog::OnCalibrateLong() {
    // Unlike OnCalibrate this applies nothing first: the two-axis choice is passed straight from
    // the box, and Display then replaces entries that were not applied. A cancelled run leaves the
    // form as it was.
    if (RunCalibrateLong(this, ui_->check2Axis->isChecked()) == CalibrationEnd::Cancelled) return;
    Display();
    LogCalibrationEnd();
}

void JoystickDialog::OnTimer() {
    // Without a board the whole tick is skipped, including the calibration sampling at its end.
    if (g_board_installed == 0) return;
    // An empty result leaves the last readings on display, but the sampling below still runs.
    if (const auto readings = ReadJoystickTick(firmware_, ui_->checkOutput->isChecked())) {
        // Stops at the stick axes because the Q entry may have no readout fields to write to.
        for (int axis = 0; axis < kJoystickStickAxes; ++axis) {
            SetTextIfChanged(axes_[axis].current, std::to_string(readings->adc[axis]));
            SetTextIfChanged(axes_[axis].velocity, std::to_string(readings->velocity[axis]));
        }
        const JoystickLights lights = JoystickLightsOf(firmware_, readings->buttons);
        for (int button = 0; button < kJoystickButtons; ++button) {
            button_lights_[button]->setOn(lights.button[button]);
        }
        // The three function boxes are only refreshed when the lights do not describe a
        // five-button stick.
        if (!lights.five) {
            for (int k = 0; k < 3; ++k) functions_[k]->setChecked(lights.function[k]);
        }
    }
    // Also the sampling of "Calibrate".
    ZoomTimerFunc();
}

// Closes without calling Apply, so entries typed since the last Apply are dropped.
void JoystickDialog::OnExit() { reject(); }
