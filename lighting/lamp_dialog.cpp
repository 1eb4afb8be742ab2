/*
 * Shows the stored lamp state in widgets and turns changes in them into lamp, laser and segment
 * commands. The constructor readies the controller, restores and resends the stored values, and
 * only then connects signals and starts the timer. From there each tick compares the widgets with
 * g_lamp_panel or with the dialog's last-seen flags and acts on differences, so an unchanged
 * widget sends nothing. Sliders and edits describe the same level, and whichever changed pulls the
 * other along. The lamp parameters are written only when Apply is pressed.
 */
#include "lighting/lamp_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "controller/board_connection.h"
#include "infra/clock.h"
#include "infra/log_channel.h"
#include "infra/setting_keys.h"
#include "infra/widgets/typed_field.h"
#include "lighting/lamp_control.h"
#include "ui_lampdialog.h"

namespace {

// The result is null when no child has that name and type. The current limit edits rely on this,
// as not every parameter row has one.
template <typename Widget>
Widget* Child(const QWidget* root, const QString& name) {
    return root->findChild<Widget*>(name);
}

// Widget names count from 1 while rows count from 0, so callers pass row + 1: row 2 looks up
// "sliderLamp3".
QString Numbered(const char* name, int number) {
    return QString::fromLatin1(name) + QString::number(number);
}

void ShowNumber(QLineEdit* field, int value) { SetTextIfChanged(field, std::to_string(value)); }

}  // namespace

LampDialog::LampDialog(QWidget* parent) : TimedDialog(parent), ui_(new Ui::LampDialogForm) {
    ui_->setupUi(this);
    // The lookups need the children that setupUi creates, and the rest of the constructor uses the
    // pointers they store.
    FindWidgets();

    // The visibility of the lamp parameters follows "LUX140" from the
    // first tick on.
    ui_->checkLux140->setChecked(ReadSettingInt(setting::kLux140) != 0);
    // Set to the opposite of the box, so the first UpdateLuxVisibility sees a difference and shows
    // or hides the widgets whichever way the setting stands.
    lux_shown_ = !ui_->checkLux140->isChecked();

    const uint64_t opened = TickCount64();
    serial_ = LampSerialMode();
    if (serial_) {
        // Must come before the mask and the levels are sent, since LampSend drops commands until
        // the controller is ready.
        SetUpLampControllerAtOpening(opened);
        lamp_count_ = kLampRowMax;
        for (int box = 0; box < kSegmentBoxes; ++box) {
            // Bit i belongs to box i: mask 0x05 checks boxes 0 and 2. The toggled signals are
            // connected further down, so restoring the boxes sends nothing.
            segments_[box]->setChecked((g_lamp_panel.segment_mask >> box) & 1);
        }
        SendSegmentMaskAtOpening();
    } else {
        lamp_count_ = BoardLampRowCount(ReadSettingString(setting::kZTracChannel));
    }
    ShowLampRows();
    for (int row = 0; row < lamp_count_; ++row) {
        // The range is set before the value because a slider cuts values to its range, and Qt's
        // default range ends at 99: a stored 200 would come back as 99.
        rows_[row].slider->setRange(0, 255);
        rows_[row].slider->setPageStep(kLampSliderPage);
        if (g_lamp_panel.values[row] != 0) rows_[row].slider->setValue(g_lamp_panel.values[row]);
        ShowRowLevel(row);
    }
    // The sliders already show the stored levels, so these sends are not repeated by the first
    // tick. With a ready controller each row waits at least 50 ms, so ten rows hold the
    // constructor for half a second or more.
    SendStoredLampLevels(lamp_count_);
    ShowParamRows();
    LogTotalInit(opened);

    connect(ui_->buttonApplyLux, &QPushButton::clicked, this, &LampDialog::OnApplyLux);
    connect(ui_->buttonTest, &QPushButton::clicked, this, &LampDialog::OnTest);
    connect(ui_->buttonOk, &QPushButton::clicked, this, &LampDialog::OnOk);
    // However a box changes (click, key, assistive tool), its command runs
    // at once; the tick would also catch it.
    QList<QCheckBox*> boxes = {ui_->checkLux140, ui_->checkLaser};
    for (QCheckBox* box : segments_) boxes.append(box);
    for (QCheckBox* box : boxes) {
        connect(box, &QCheckBox::toggled, this, &LampDialog::OnCheckToggled);
    }
    for (int row = 0; row < kLampRowMax; ++row) {
        // The row is captured by value because the loop variable is gone by the time the signal
        // fires.
        connect(rows_[row].edit, &QLineEdit::editingFinished, this,
                [this, row] { RestoreEdit(row); });
    }
    StartTimer(kLampDialogTimerMs);
}

// Defined here, where Ui::LampDialogForm is a complete type; the unique_ptr could not delete it
// from the header's forward declaration.
LampDialog::~LampDialog() = default;

void LampDialog::FindWidgets() {
    for (int row = 0; row < kLampRowMax; ++row) {
        rows_[row] = {Child<QLabel>(this, Numbered("labelLamp", row + 1)),
                      Child<QSlider>(this, Numbered("sliderLamp", row + 1)),
                      Child<QLineEdit>(this, Numbered("editLamp", row + 1))};
    }
    for (int row = 0; row < kLampParamRows; ++row) {
        params_[row] = {Child<QLineEdit>(this, Numbered("editCurrentLimit", row + 1)),
                        Child<QCheckBox>(this, Numbered("checkLightMode", row + 1)),
                        Child<QLabel>(this, Numbered("labelCurrent", row + 1))};
    }
    for (int box = 0; box < kSegmentBoxes; ++box) {
        segments_[box] = Child<QCheckBox>(this, Numbered("checkSegment", box + 1));
    }
    limit_labels_[0] = ui_->labelCurrentLimit;
    limit_labels_[1] = ui_->labelCurrentLimit2;
    limit_labels_[2] = ui_->labelCurrentLimit7;
}

void LampDialog::ShowLampRow(int row, bool shown) {
    rows_[row].label->setVisible(shown);
    rows_[row].slider->setVisible(shown);
    rows_[row].edit->setVisible(shown);
}

// Rows from lamp_count_ on are hidden, and the tick's loops stop at the same count, so a hidden
// row is not read.
void LampDialog::ShowLampRows() {
    for (int row = 0; row < kLampRowMax; ++row) ShowLampRow(row, row < lamp_count_);
    for (QCheckBox* box : segments_) box->setVisible(serial_);
}

void LampDialog::ShowParamRows() {
    for (int row = 0; row < kLampParamRows; ++row) {
        const ParamRow& param = params_[row];
        // Kept for every row, so a refused text in OnApplyLux has a number to fall back on.
        last_limit_[row] = LampCurrentLimit(row);
        if (param.limit != nullptr) ShowNumber(param.limit, last_limit_[row]);
        param.light_mode->setChecked(LampLightMode(row));
        SetTextIfChanged(param.current, LampCurrentText(row, last_limit_[row]));
    }
}

void LampDialog::ShowRowLevel(int row) { ShowNumber(rows_[row].edit, g_lamp_panel.values[row]); }

// SetLampRowLevel has already copied row 0's level into the stored values of rows 1..4. Moving
// their sliders and edits to match at once, before the caller's loop reaches those rows, keeps
// them from looking changed and being sent one by one.
void LampDialog::FollowFirstRow(int changed_row) {
    if (!serial_ || changed_row != 0) return;
    for (int row = 1; row <= kSegmentBoxes; ++row) {
        rows_[row].slider->setValue(g_lamp_panel.values[row]);
        ShowRowLevel(row);
    }
}

// Does nothing until a board is installed. The laser is left alone during the lamp test because
// both write the first output byte; a toggle made meanwhile is sent on the first tick after the
// test stops. If a slider and its edit both changed, the slider wins, since ReadSliders rewrites
// the edit before ReadEdits looks at it.
void LampDialog::OnTimer() {
    if (g_board_installed == 0) return;
    UpdateLuxVisibility();
    LampTestTick();
    if (!g_lamp_panel.test_running) UpdateLaser();
    ReadSliders();
    ReadEdits();
    if (serial_) ReadSegmentBoxes();
}

// Runs the box checks of OnTimer early. Each compares with the state last handled, so the
// following tick does not send the same change twice.
void LampDialog::OnCheckToggled() {
    if (g_board_installed == 0) return;
    UpdateLuxVisibility();
    if (!g_lamp_panel.test_running) UpdateLaser();
    if (serial_) ReadSegmentBoxes();
}

void LampDialog::UpdateLuxVisibility() {
    const bool checked = ui_->checkLux140->isChecked();
    if (checked == lux_shown_) return;
    lux_shown_ = checked;
    for (QWidget* label : limit_labels_) label->setVisible(checked);
    ui_->labelLightMode->setVisible(checked);
    for (const ParamRow& param : params_) {
        if (param.limit != nullptr) param.limit->setVisible(checked);
        param.light_mode->setVisible(checked);
        param.current->setVisible(checked);
    }
    ui_->buttonApplyLux->setVisible(checked);
}

void LampDialog::UpdateLaser() {
    const bool checked = ui_->checkLaser->isChecked();
    if (checked == laser_on_) return;
    laser_on_ = checked;
    WriteLaserOutput(checked);
}

void LampDialog::ReadSliders() {
    for (int row = 0; row < lamp_count_; ++row) {
        const int position = rows_[row].slider->value();
        if (position == g_lamp_panel.values[row]) continue;
        SetLampRowLevel(row, static_cast<uint16_t>(position), serial_, true);
        ShowRowLevel(row);
        FollowFirstRow(row);
    }
}

void LampDialog::ReadEdits() {
    for (int row = 0; row < lamp_count_; ++row) {
        // A text that is no level yet (being typed) waits for the user.
        const std::optional<TypedLevel> typed = TypedEditLevel(row);
        if (!typed) continue;
        // Done before the comparison below, so that typing 300 over a stored 255 still turns the
        // text back into 255 although no level is sent.
        if (typed->limited) ShowNumber(rows_[row].edit, typed->level);
        if (typed->level == g_lamp_panel.values[row]) continue;
        SetLampRowLevel(row, typed->level, serial_, false);
        // The slider must follow at once; left at its old position, it would look moved on the
        // next tick and put the old level back.
        rows_[row].slider->setValue(typed->level);
        FollowFirstRow(row);
    }
}

std::optional<TypedLevel> LampDialog::TypedEditLevel(int row) {
    const QString text = rows_[row].edit->text();
    // A reference, so the new text and level stay in the array for the next tick and for
    // RestoreEdit.
    EditReading& last = edit_readings_[row];
    if (text != last.text) {
        last.level = TypedLampLevel(FromQt(text));
        last.text = text;
    }
    return last.level;
}

// Only text without a usable level is replaced. A number above 255 counts as usable, and ReadEdits
// cuts it.
void LampDialog::RestoreEdit(int row) {
    if (!TypedEditLevel(row)) {
        RefuseTypedText(rows_[row].edit, std::to_string(g_lamp_panel.values[row]));
    }
}

void LampDialog::ReadSegmentBoxes() {
    uint8_t mask = 0;
    for (int box = 0; box < kSegmentBoxes; ++box) {
        // Boxes 0 and 3 checked give 0x09, the same bit order the constructor restores from.
        if (segments_[box]->isChecked()) mask |= static_cast<uint8_t>(1u << box);
    }
    UpdateSegmentMask(mask);
}

void LampDialog::OnApplyLux() {
    g_log << "Made it here\n";
    for (int row = 0; row < kLampParamRows; ++row) {
        const ParamRow& param = params_[row];
        // Left empty for a row without a limit edit or with refused text; ApplyLampParam then
        // keeps the limit bits of the parameter and changes only the light mode.
        std::optional<int> limit;
        if (param.limit != nullptr) {
            limit = TypedCurrentLimit(FromQt(param.limit->text()));
            // A refused text leaves the limit as it was; a limited one shows
            // the limit it became.
            if (!limit) RefuseTypedText(param.limit, std::to_string(last_limit_[row]));
            const int shown = limit ? *limit : last_limit_[row];
            last_limit_[row] = shown;
            ShowNumber(param.limit, shown);
            SetTextIfChanged(param.current, LampCurrentText(row, shown));
        }
        ApplyLampParam(row, limit, param.light_mode->isChecked());
    }
}

void LampDialog::OnTest() { ToggleLampTest(); }

// The box's state is stored only here. Lamp levels need no saving step, as the ticks have already
// sent and stored them.
void LampDialog::OnOk() {
    WriteSetting(setting::kLux140, ui_->checkLux140->isChecked() ? "1" : "0");
    accept();
}
